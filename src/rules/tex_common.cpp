/*
 * Shared helpers for the TeX rules: they classify macro and environment names, find a macro's
 * argument group, fold label and citation keys, and collect macros or plain text under a node
 * sequence. Cited keys flow from collect_cited_keys over every document into referenced_entries,
 * which lower-cases them so that entries_cited matches library keys without regard to case.
 * Enclosing is passed by value through a walk, and each environment entered adds its flags.
 */
#include "rules/tex_common.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "util/utf8.hpp"

namespace zop {

bool is_citation_command(std::string_view name) { return is_citation_macro(name); }

bool is_float_env(std::string_view name) {
  static constexpr std::array<std::string_view, 4> FLOAT_ENVS = {"figure", "figure*", "table", "table*"};
  return among(FLOAT_ENVS, name);
}

bool is_subfloat_env(std::string_view name) {
  static constexpr std::array<std::string_view, 8> SUBFLOAT_ENVS = {
      "subtable", "subfloat", "minipage", "subfigure", "wraptable", "wrapfigure", "sidewaystable", "sidewaysfigure"};
  return among(SUBFLOAT_ENVS, name);
}

// Only the brace group is taken, so \citep{a,b} yields "a,b"; a macro with no group yields an
// empty string, which splits into no keys.
std::string citation_key_text(const Node& macro, Slots siblings, size_t index) {
  // The bracketed notes of \citep[see][p.~5]{key} are never keys.
  const Node* keys = brace_argument_group(macro, siblings, index);
  return keys ? group_text(*keys) : std::string();
}

bool is_reference_command(std::string_view name) {
  static constexpr std::array<std::string_view, 10> REFERENCE_MACROS = {
      "ref", "Ref", "vref", "cref", "Cref", "eqref", "subref", "pageref", "nameref", "autoref"};
  return among(REFERENCE_MACROS, name);
}

std::string norm_label_key(std::string_view text) {
  static const Regex WS_RUN_RE(R"(\s+)");
  // Most keys are plain ASCII without blanks: nothing to fold.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f;
  });
  // A key such as "fig:a" is returned as it stands; "fig:  a" with a tab has each blank run folded
  // to one space and its ends stripped.
  if (plain) return std::string(text);
  return std::string(py_strip(WS_RUN_RE.replace_all(text, " ")));
}

// Pieces are trimmed and empty ones dropped, so "a, b,,c," gives a, b and c. Looping while from <=
// size still reads the piece after the last separator; from = at + 1 then passes the end and stops
// the loop.
std::vector<std::string> split_trimmed(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= text.size()) {
    size_t at = text.find(sep, from);
    if (at == std::string_view::npos) at = text.size();
    std::string_view piece = py_strip(text.substr(from, at - from));
    if (!piece.empty()) out.emplace_back(piece);
    from = at + 1;
  }
  return out;
}

void collect_cited_keys(Slots nodes, std::set<std::string>& keys, bool& cite_all) {
  iter_with_parent_visit(nodes, [&](Slots siblings, size_t index, const Node& node) {
    if (node.kind != NodeKind::Macro || !is_citation_command(node.text())) return;
    for (std::string& key : split_trimmed(citation_key_text(node, siblings, index), ',')) {
      // The key "*" is not stored: it marks every entry as cited.
      if (key == "*") cite_all = true;
      else keys.insert(std::move(key));
    }
  });
}

// A key already in lower-case ASCII is looked up as it stands, so a large
// library costs no copy per entry.
std::vector<const bib::Entry*> entries_cited(const bib::Library& library, bool any_document,
                                             const std::unordered_set<std::string>& lowered, bool cite_all) {
  std::vector<const bib::Entry*> out;
  // With no documents, or with a \cite{*}, every library entry is returned in library order.
  if (!any_document || cite_all) {
    out.reserve(library.entries.size());
    for (const bib::Entry& e : library.entries) out.push_back(&e);
    return out;
  }
  if (lowered.empty()) return out;
  std::string folded;
  for (const bib::Entry& e : library.entries) {
    // A key that is ASCII with no upper-case letter already equals its lower-case form, so folded
    // is refilled only for the other keys.
    const bool plain = std::all_of(e.key.begin(), e.key.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x80 && !(ch >= 'A' && ch <= 'Z');
    });
    if (!plain) folded = utf8_lower(e.key);
    if (lowered.count(plain ? e.key : folded)) out.push_back(&e);
  }
  return out;
}

std::vector<const bib::Entry*> referenced_entries(const bib::Library& library,
                                                  const std::vector<Slots>& documents) {
  std::set<std::string> keys;
  bool cite_all = false;
  for (Slots nodes : documents) collect_cited_keys(nodes, keys, cite_all);
  std::unordered_set<std::string> lowered;
  // Both sides are compared lower-cased, so \cite{Smith} finds an entry keyed smith. The set has
  // already merged duplicates across documents.
  for (const std::string& k : keys) lowered.insert(utf8_lower(k));
  return entries_cited(library, !documents.empty(), lowered, cite_all);
}

const std::vector<const bib::Entry*>& referenced_entries(const bib::Library& library, const RunFacts& run) {
  return run.cited_entries(library);
}

std::string equation_identifier(const Node& environment, const CodePoints& chars) {
  std::string label;
  walk(environment.nodes(), [&](const Node& node, const Ancestors&) {
    // Other nodes keep the walk going; the false return after a non-empty label stops it.
    if (!node.is_macro("label")) return true;
    for (const Node& arg : node.args()) {
      if (arg.kind != NodeKind::Group) continue;
      label = identifier(group_text(arg));
      break;
    }
    return label.empty();  // the first non-empty label wins
  });
  if (!label.empty()) return label;
  if (environment.nodes().empty()) return {};
  const size_t s = environment.nodes().front().pos;
  const size_t e = std::min(environment.nodes().back().end(), chars.size());
  if (s >= e) return {};
  size_t cut = s;  // the body ends at its first `\\`
  while (cut + 1 < e && !(chars[cut] == U'\\' && chars[cut + 1] == U'\\')) ++cut;
  return identifier(chars.utf8(s, cut + 1 < e ? cut : e), 40);
}

std::string group_plain_text(Slots nodes) {
  std::string text;
  walk(nodes, [&](const Node& node, const Ancestors&) {
    // Only character nodes add text, so macro names are dropped; the joined text is stripped at
    // its two ends only.
    if (node.kind == NodeKind::Chars) text += node.text();
  });
  return std::string(py_strip(text));
}

bool is_table_env(std::string_view name) { return name == "table" || name == "table*"; }

// outer is a copy, so leaving an environment needs no undo. Entering can only set flags, and a
// table sets both float_env and in_table.
Enclosing enter_enclosing(Enclosing outer, const Node& a) {
  if (a.kind == NodeKind::Environment) {
    if (is_float_env(a.name())) outer.float_env = &a;
    if (is_subfloat_env(a.name())) outer.in_subfloat = true;
    if (is_table_env(a.name())) outer.in_table = true;
  }
  return outer;
}

// The macro's first group argument is taken, whether bracketed or not. Only when it has none is a
// group directly after it among its siblings used.
const Node* argument_group(const Node& macro, Slots siblings, size_t index) {
  for (const Node& arg : macro.args())
    if (arg.kind == NodeKind::Group) return &arg;
  if (index + 1 < siblings.size() && siblings[index + 1].kind == NodeKind::Group) return &siblings[index + 1];
  return nullptr;
}

const Node* brace_argument_group(const Node& macro, Slots siblings, size_t index) {
  for (const Node& arg : macro.args())
    if (arg.kind == NodeKind::Group && !arg.bracketed()) return &arg;
  if (index + 1 < siblings.size() && siblings[index + 1].kind == NodeKind::Group) return &siblings[index + 1];
  return nullptr;
}

std::vector<MacroSite> iter_macros(Slots nodes, std::string_view name) {
  std::vector<MacroSite> out;
  iter_with_parent_visit(nodes, [&](Slots siblings, size_t index, const Node& node) {
    if (node.is_macro(name)) out.push_back({&node, siblings, index});
  });
  return out;
}

// Returning false ends the visit at the first match, so only the earliest macro in visit order is
// kept.
std::optional<MacroSite> first_macro(Slots nodes, std::string_view name) {
  std::optional<MacroSite> found;
  iter_with_parent_visit(nodes, [&](Slots siblings, size_t index, const Node& node) {
    if (!node.is_macro(name)) return true;
    found = MacroSite{&node, siblings, index};
    return false;
  });
  return found;
}

}  // namespace zop
