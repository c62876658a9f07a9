// Preamble rules: the journal class and its options, the address block, the
// abstract and keywords, and the plain-text companions written into the PDF
// metadata (\Plaintitle, \Plainauthor, \Plainkeywords).
#include <algorithm>
#include <array>

#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

constexpr std::array<std::string_view, 10> KNOWN_CLASS_OPTIONS = {
    "article", "codesnippet", "bookreview", "softwarereview", "shortnames",
    "nozop",   "a4paper",     "letterpaper", "nofooter",      "noheadings"};

// Macros that produce text (accents, escaped characters, special letters,
// separators and breaks) and so do not make a title or author list "markup".
bool is_text_macro(std::string_view name) {
  static constexpr std::array<std::string_view, 47> TEXT_MACROS = {
      "'",  "`",  "\"", "^",  "~",  "=",  ".",                                // accents and punctuation
      "u",  "v",  "H",  "t",  "c",  "d",  "b",  "r", "k",                     // accent words
      " ",                                                                    // control space
      ",",  ";",  ":",  "!",  "&",  "_",  "$",  "#", "%", "{", "}",           // spacing and escapes
      "ss", "aa", "AA", "ae", "AE", "oe", "OE", "o", "O", "l", "L", "i", "j", "S", "P",  // special letters
      "and", "\\", "newline", "linebreak"};                                   // separators and breaks
  return among(TEXT_MACROS, name);
}

// The plain text a \Plain* fix writes: group_plain_text, except that a tie
// gives the space it prints as (`Jeffrey S.~Racine` -> `Jeffrey S. Racine`)
// instead of gluing the words together.
std::string group_fix_text(Slots nodes) {
  std::string text;
  walk(nodes, [&](const Node& node, const Ancestors&) {
    if (node.kind == NodeKind::Chars) text += node.name();
    else if (node.kind == NodeKind::Specials && node.name() == "~") text += ' ';
  });
  return std::string(py_strip(text));
}

bool group_contains_markup(Slots nodes) {
  bool markup = false;
  walk(nodes, [&](const Node& node, const Ancestors&) {
    markup = node.kind == NodeKind::Math || node.kind == NodeKind::Specials ||
             (node.kind == NodeKind::Macro && !is_text_macro(node.text()));
    return !markup;
  });
  return markup;
}

bool is_zop(const TexContext& ctx) {
  const auto& decl = ctx.facts().class_decl();
  return decl && decl->is_zop();
}

bool is_strict_zop(const TexContext& ctx) {
  const auto& decl = ctx.facts().class_decl();
  return decl && decl->is_strict_zop();
}

bool has_macro(const TexContext& ctx, std::string_view name) { return !ctx.facts().macros_named(name).empty(); }


// Splits at Python white space and joins the words with single blanks.
std::string collapse_words(std::string_view text) { return identifier(text); }

// Emits the plain-text pieces of a node list in document order. `piece` gets
// each node and returns what it contributes; `descend` says whether the node's
// Group arguments (macros) or children (groups) are projected after it.
template <class Piece>
std::string project(Slots nodes, Piece&& piece) {
  std::string out;
  struct Frame {
    Slots slots;
    size_t next;
    bool groups_only;  // a macro's args: only its Group arguments are projected
  };
  std::vector<Frame> stack{{Slots(nodes), 0, false}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.slots.size()) {
      stack.pop_back();
      continue;
    }
    const Node& node = top.slots[top.next++];
    if (top.groups_only) {
      if (node.kind == NodeKind::Group) stack.push_back({Slots(node.nodes()), 0, false});
      continue;
    }
    bool descend = piece(node, out);
    if (!descend) continue;
    if (node.kind == NodeKind::Macro) stack.push_back({Slots(node.args()), 0, true});
    else if (node.kind == NodeKind::Group) stack.push_back({Slots(node.nodes()), 0, false});
  }
  return out;
}

// The title without markup: text kept, macro names dropped, math kept
// without its dollars.
std::string project_nodelist_to_plain(const CodePoints& chars, Slots nodes) {
  std::string text = project(nodes, [&](const Node& node, std::string& out) {
    switch (node.kind) {
      case NodeKind::Chars: out += node.text(); return false;
      case NodeKind::Macro:
      case NodeKind::Group: return true;
      case NodeKind::Math: {
        size_t a = std::min<size_t>(node.pos, chars.size());
        size_t b = std::min(node.end(), chars.size());
        while (a < b && chars[a] == U'$') ++a;
        while (b > a && chars[b - 1] == U'$') --b;
        out += chars.utf8(a, b);
        return false;
      }
      default: return false;
    }
  });
  return collapse_words(text);
}

// The author list without markup: separator macros become ", ".
std::string project_nodes(Slots nodes) {
  std::string text = project(nodes, [&](const Node& node, std::string& out) {
    switch (node.kind) {
      case NodeKind::Chars: out += node.text(); return false;
      case NodeKind::Macro:
        if (node.text() == "and" || node.text() == "And" || node.text() == "AND") {
          out += ", ";
          return false;
        }
        return true;
      case NodeKind::Group: return true;
      default: return false;
    }
  });
  std::string words = collapse_words(text);
  // Words are single-blank separated, so " ," can only be one blank before a
  // comma: drop those blanks, then collapse runs of commas.
  std::string tidy;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == ' ' && i + 1 < words.size() && words[i + 1] == ',') continue;
    if (words[i] == ',' && !tidy.empty() && tidy.back() == ',') continue;
    tidy.push_back(words[i]);
  }
  std::string_view v = py_strip(tidy);
  while (!v.empty() && v.front() == ',') v.remove_prefix(1);
  while (!v.empty() && v.back() == ',') v.remove_suffix(1);
  return std::string(py_strip(v));
}

std::string py_repr_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += py_repr(items[i]);
  }
  return out + "]";
}

// ZOP-PRE-004 / ZOP-PRE-005: the macro must exist and must not keep the
// class's placeholder sentence.
void check_required_macro(TexContext& ctx, std::string_view macro, std::string_view placeholder,
                                            const char* missing, const char* placeholder_suggestion) {
  if (!is_zop(ctx)) return;
  const Site* site = ctx.facts().first_macro_named(macro);
  if (!site) return ctx.report_line(1, 1, std::string(missing));
  const Node* group = argument_group(site->node(), site->siblings(), site->index);
  std::string text = group ? utf8_lower(group_plain_text(group->nodes())) : std::string();
  if (text.find(placeholder) == std::string::npos) return;
  return ctx.report(site->node().pos, std::string(placeholder_suggestion));
}

// ZOP-PRE-007 / ZOP-PRE-008: markup in the main macro needs a plain companion.
void check_markup_plain_pair(TexContext& ctx, std::string_view main, std::string_view companion,
                                               const char* suggestion, bool author_projection) {
  if (!is_strict_zop(ctx)) return;
  const Site* site = ctx.facts().first_macro_named(main);
  if (!site) return;
  const Node* group = argument_group(site->node(), site->siblings(), site->index);
  if (!group) return;
  if (!group_contains_markup(group->nodes()) || has_macro(ctx, companion)) return;
  const std::string plain = author_projection ? project_nodes(group->nodes()) : group_plain_text(group->nodes());
  if (plain.empty()) return ctx.report(site->node().pos, std::string(suggestion));
  std::string insertion = "\\";
  insertion.append(companion).append("{").append(plain).append("}");
  Fix fix{"\n" + insertion, "Insert " + insertion + " after \\" + std::string(main) + "{}.", group->end(),
          group->end()};
  return ctx.report(site->node().pos, std::string(suggestion), std::move(fix));
}

}  // namespace

void check_pre_001(TexContext& ctx) {
  const auto& decl = ctx.facts().class_decl();
  if (!decl) return;
  if (!decl->cls || *decl->cls != "zop")
    return ctx.report(decl->macro->pos,
                      "Use \\documentclass[article]{zop} (or codesnippet / bookreview / softwarereview).");
  std::vector<std::string> unknown;
  for (const std::string& opt : decl->options)
    if (std::find(KNOWN_CLASS_OPTIONS.begin(), KNOWN_CLASS_OPTIONS.end(), opt) == KNOWN_CLASS_OPTIONS.end())
      unknown.push_back(opt);
  if (unknown.empty()) return;
  return ctx.report(decl->macro->pos, "Unknown zop class option(s): " + py_repr_list(unknown) +
                                          ". Allowed: article, codesnippet, bookreview, softwarereview (optionally "
                                          "with shortnames, nozop).");
}

void check_pre_002(TexContext& ctx) {
  if (!is_strict_zop(ctx) || has_macro(ctx, "Address")) return;
  return ctx.report_line(1, 1, std::string("Add \\Address{...} in the preamble with author affiliation and e-mail."));
}

void check_pre_003(TexContext& ctx) {
  if (!is_strict_zop(ctx)) return;
  const Site* site = ctx.facts().first_macro_named("title");
  if (!site) return;
  const Node* group = argument_group(site->node(), site->siblings(), site->index);
  if (!group) return;
  if (!group_contains_markup(group->nodes()) || has_macro(ctx, "Plaintitle")) return;
  const std::string suggestion =
      "\\title{} contains LaTeX markup; add a \\Plaintitle{} with the markup-free form for PDF metadata.";
  const std::string plain = project_nodelist_to_plain(ctx.chars(), group->nodes());
  const Node& title = site->node();
  if (plain.empty()) return ctx.report(title.pos, suggestion);
  const std::string insertion = "\\Plaintitle{" + plain + "}";
  Fix fix{"\n" + insertion, "insert " + insertion, title.end(), title.end()};
  return ctx.report(title.pos, suggestion, std::move(fix));
}

void check_pre_004(TexContext& ctx) {
  return check_required_macro(ctx, "Abstract", "an abstract is required",
                              "Add \\Abstract{...} in the preamble with the paper's abstract.",
                              "Replace the zop.cls placeholder text with the actual abstract.");
}

void check_pre_005(TexContext& ctx) {
  return check_required_macro(ctx, "Keywords", "at least one keyword is required",
                              "Add \\Keywords{...} in the preamble with comma-separated keywords.",
                              "Replace the zop.cls placeholder text with the actual keywords.");
}

void check_pre_006(TexContext& ctx) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 3> COMPANIONS = {{
      {"Plaintitle", "Strip LaTeX macros from \\Plaintitle{}: PDF metadata must be plain text."},
      {"Plainauthor", "Strip LaTeX macros from \\Plainauthor{}: PDF metadata must be plain text."},
      {"Plainkeywords", "Strip LaTeX macros from \\Plainkeywords{}: PDF metadata must be plain text."},
  }};
  // A companion nested in another companion's argument is left to the outer
  // finding, whose fix already replaces it; judging every level again would
  // repeat the findings and the work once per level of nesting.
  std::vector<Site> companions;
  for (const auto& [name, suggestion] : COMPANIONS) {
    const SiteSelection named = ctx.facts().macros_named(name);
    companions.insert(companions.end(), named.begin(), named.end());
  }
  if (companions.empty()) return;
  const std::vector<Site> sites = outermost_macro_sites(std::move(companions));
  for (const auto& [name, suggestion] : COMPANIONS) {
    for (const Site& site : sites) {
      const Node& macro = site.node();
      if (macro.text() != name) continue;
      const Node* group = argument_group(macro, site.siblings(), site.index);
      if (!group || !group_contains_markup(group->nodes())) continue;
      const std::string plain = group_plain_text(group->nodes());
      if (plain.empty()) {
        ctx.report(macro.pos, std::string(suggestion));
        continue;
      }
      // Everything between the group's delimiters. An unclosed group runs to
      // the end of the text and has no closing delimiter to keep: its last
      // character then belongs to its last child.
      const bool closed = group->len >= 2 && group->end() <= ctx.chars().size() &&
                          ctx.chars()[group->end() - 1] == (group->bracketed() ? U']' : U'}') &&
                          (group->nodes().empty() || group->nodes().back().end() < group->end());
      Fix fix{group_fix_text(group->nodes()), "strip markup from \\Plain*{}", group->pos + 1,
              closed ? group->end() - 1 : group->end()};
      ctx.report(macro.pos, std::string(suggestion), std::move(fix));
    }
  }
}

void check_pre_007(TexContext& ctx) {
  return check_markup_plain_pair(
      ctx, "author", "Plainauthor",
      "\\author{} contains LaTeX markup; add a \\Plainauthor{} with the markup-free form for PDF metadata.", true);
}

void check_pre_008(TexContext& ctx) {
  return check_markup_plain_pair(
      ctx, "Keywords", "Plainkeywords",
      "\\Keywords{} contains LaTeX markup; add a \\Plainkeywords{} with the markup-free form for PDF metadata.",
      false);
}

}  // namespace zop
