// Mathematical notation: symbol-plus-noun forms ($p$~value, not p-value), the
// transpose written with \top, display equations that do not open or close a
// paragraph by accident, and the class's operator shortcuts \E, \VAR, \COV
// and \Prob instead of hand-made glyphs. Whether a manuscript "uses \Prob"
// and which private macros stand for an operator are decided over all of a
// run's documents together.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <map>
#include <vector>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "tex/walk.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

const Regex& symbol_noun_re() {
  static const Regex SYMBOL_NOUN_RE(R"(\b([a-z])-(value|statistic|values|statistics)\b)");
  return SYMBOL_NOUN_RE;
}

const Regex& caret_t_re() {
  static const Regex CARET_T_RE(R"(\^\s*T)");
  return CARET_T_RE;
}

const Regex& subscript_tail_re() {
  static const Regex SUBSCRIPT_TAIL_RE(R"(_(?:\{[^{}]*\}|[A-Za-z0-9])\s*$)");
  return SUBSCRIPT_TAIL_RE;
}

const Regex& subscript_token_re() {
  static const Regex SUBSCRIPT_TOKEN_RE(R"(^_[A-Za-z0-9]$)");
  return SUBSCRIPT_TOKEN_RE;
}

// Possessive repeats: the text searched is white space only, so nothing
// after a run could make giving back part of it succeed, and a gap of
// 100 000 empty lines costs no backtracking frame per line.
const Regex& chunk_collapse_re() {
  static const Regex CHUNK_COLLAPSE_RE(R"(\n[ \t]*+(?:\n[ \t]*+){2,}+)");
  return CHUNK_COLLAPSE_RE;
}

const Regex& blank_line_re() {
  static const Regex BLANK_LINE_RE(R"(\n\s*\n)");
  return BLANK_LINE_RE;
}

const Regex& literal_varcov_re() {
  static const Regex LITERAL_VARCOV_RE(R"((var|cov|Var|Cov)(?:[(\[]))");
  return LITERAL_VARCOV_RE;
}

const Regex& literal_prob_re() {
  static const Regex LITERAL_PROB_RE(R"(P(?:[(\[]))");
  return LITERAL_PROB_RE;
}

template <size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return among(names, name);
}

bool is_big_operator(std::string_view name) {
  static constexpr std::array<std::string_view, 16> BIG_OPERATORS = {
      "sum",     "int",    "prod",     "iint",     "oint",      "iiint",    "coprod",   "bigcap",
      "bigcup",  "bigvee", "bigodot",  "bigwedge", "bigoplus",  "biguplus", "bigsqcup", "bigotimes"};
  return one_of(BIG_OPERATORS, name);
}

bool is_end_of_display_skip(std::string_view name) {
  static constexpr std::array<std::string_view, 8> SKIP = {
      "tag", "tag*", "label", "notag", "nonumber", "leavevmode", "ignorespaces", "ignorespacesafterend"};
  return one_of(SKIP, name);
}

bool is_math_environment(std::string_view name) {
  static constexpr std::array<std::string_view, 10> MATH_ENVS = {
      "equation", "equation*", "align", "align*", "gather", "gather*", "eqnarray", "eqnarray*", "multline",
      "multline*"};
  return one_of(MATH_ENVS, name);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---- transpose --------------------------------------------------------------

// The last few bytes of `text` that a match of the subscript-tail pattern
// can cover: it ends at the end of the (right-trimmed) text and spans either
// one "_x" or one brace group without inner braces. Searching only those
// keeps a long formula with many carets linear.
std::string_view subscript_tail_window(std::string_view text) {
  // The pattern's trailing \s also takes U+180E, which trimming keeps.
  std::string_view core = text;
  while (core.size() >= 3 && core.substr(core.size() - 3) == "\xE1\xA0\x8E") core.remove_suffix(3);
  size_t from = core.size() > 2 ? core.size() - 2 : 0;
  if (!core.empty() && core.back() == '}') {
    const size_t brace = core.find_last_of("{}", core.size() - 2);
    if (brace != std::string_view::npos && text[brace] == '{' && brace > 0) from = std::min(from, brace - 1);
  }
  while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  return text.substr(from);
}

// Whether a caret whose own node holds nothing in front of it is an upper
// limit (`\sum_{t=1}^T`) rather than a transpose: look back over at most one
// subscript token and one group for a big operator.
bool is_upper_limit(Slots siblings, size_t index) {
  bool token_seen = false;
  bool group_seen = false;
  for (size_t k = index; k-- > 0;) {
    const Node& prev = siblings[k];
    switch (prev.kind) {
      case NodeKind::Absent: return false;
      case NodeKind::Chars: {
        const std::string_view t = py_strip(prev.text());
        if (t.empty() || t == "_") continue;
        if (token_seen) return false;
        if (t.back() == '_' || subscript_token_re().contains(t)) {
          token_seen = true;
          continue;
        }
        return false;
      }
      case NodeKind::Group:
        if (group_seen) return false;
        group_seen = true;
        continue;
      case NodeKind::Macro: return is_big_operator(prev.text());
      default: return false;
    }
  }
  return false;
}

// Whether the caret at byte `caret` of a math Chars node reads as a transpose.
bool is_transpose(std::string_view text, size_t caret, Slots siblings, size_t index) {
  const std::string_view before = py_rstrip(text.substr(0, caret));
  const std::string_view window = subscript_tail_window(before);
  Match m;
  std::string_view base;
  if (subscript_tail_re().search(window, m)) {
    base = py_rstrip(before.substr(0, before.size() - window.size() + m.start()));
  } else if (!before.empty() && before.back() == '_') {
    base = py_rstrip(before.substr(0, before.size() - 1));
  } else {
    base = before;
  }
  if (!base.empty()) return true;  // the base is in this node: x_t^T, X^T
  return !is_upper_limit(siblings, index);
}

// ---- blank lines around displays --------------------------------------------

// Whether the display's body ends without a full stop, looking past labels,
// tags and blank text, and into a trailing inner environment (split, aligned).
bool lacks_period(const Node& env) {
  Slots list = env.nodes();
  size_t i = list.size();
  while (i > 0) {
    const Node& node = list[i - 1];
    if (node.kind == NodeKind::Chars) {
      const std::string_view t = py_rstrip(node.text());
      if (!t.empty()) return t.back() != '.';
      if (i == 1) return true;
      --i;
    } else if (node.kind == NodeKind::Macro && is_end_of_display_skip(node.text())) {
      if (i == 1) return true;
      --i;
    } else if (node.kind == NodeKind::Environment) {
      if (node.nodes().empty()) return true;
      list = node.nodes();
      i = list.size();
    } else {
      return true;
    }
  }
  return true;
}

// Whether a run of white space holds a paragraph break. A run of three or
// more line feeds (two or more empty lines, such as a removed code chunk
// leaves) collapses to one and does not count.
bool holds_blank_line(std::string_view run) {
  return blank_line_re().contains(chunk_collapse_re().replace_all(run, "\n"));
}

bool blank_before(Slots siblings, size_t index) {
  if (index == 0) return false;
  const Node& prev = siblings[index - 1];
  if (prev.kind != NodeKind::Chars || prev.text().empty()) return false;
  const std::string_view text = prev.text();
  return holds_blank_line(text.substr(py_rstrip(text).size()));
}

bool blank_after(Slots siblings, size_t index) {
  if (index + 1 >= siblings.size()) return false;
  const Node& next = siblings[index + 1];
  if (next.kind != NodeKind::Chars || next.text().empty()) return false;
  const std::string_view text = next.text();
  return holds_blank_line(text.substr(0, text.size() - py_lstrip(text).size()));
}

// ---- operator shortcuts -----------------------------------------------------

// One private macro found to stand for an operator.
struct ProbAlias {
  std::string name;    // without backslash
  std::string target;  // "Prob" or "E"
  size_t doc_index;
  size_t pos;  // of the defining macro
};

using AliasMap = std::map<std::string, std::string, std::less<>>;

std::string_view shortcut_of(std::string_view target) { return target == "E" ? "\\E" : "\\Prob"; }

// Whether some document uses \Prob, or defines a macro with \Pr in it.
bool doc_uses_prob_macro(const std::vector<const TexFacts*>& docs) {
  for (const TexFacts* doc : docs) {
    if (!doc->macros_named("Prob").empty()) return true;
    for (std::string_view name : {"newcommand", "renewcommand", "providecommand"})
      for (const Site& site : doc->macros_named(name)) {
        bool found = false;
        visit_seq(site.node().args(), [&](Slots, size_t, const Node& inner) {
          found = inner.is_macro("Pr");
          return !found;
        });
        if (found) return true;
      }
  }
  return false;
}

// The present Group arguments of a definition macro, in order.
std::vector<const Node*> def_groups(const Node& macro) {
  std::vector<const Node*> out;
  for (const Node& arg : macro.args())
    if (arg.kind == NodeKind::Group) out.push_back(&arg);
  return out;
}

// The operator a definition's body stands for: "Prob", "E" or "".
std::string resolve_prob_body(const Node& body) {
  std::string target;
  walk(body.nodes(), [&](const Node& node, const Ancestors&) {
    if (node.kind == NodeKind::Chars && node.text().find("Pr(") != std::string::npos) {
      target = "Prob";
    } else if (node.is_macro("mathbb") || node.is_macro("mathsf")) {
      for (const Node& arg : node.args()) {
        if (arg.kind != NodeKind::Group) continue;
        const std::string letter = group_text(arg);
        if (letter == "P") target = "Prob";
        else if (letter == "E") target = "E";
        break;
      }
    }
    return target.empty();
  });
  return target;
}

void collect_prob_aliases(const std::vector<const TexFacts*>& docs, AliasMap& map, std::vector<ProbAlias>& aliases) {
  for (size_t d = 0; d < docs.size(); ++d) {
    for (const Site& site : macros_named_any(*docs[d], {"def", "newcommand", "renewcommand", "providecommand"})) {
      const Node& node = site.node();
      const Slots siblings = site.siblings();
      const size_t index = site.index;
      std::string name;
      const Node* body = nullptr;
      const std::vector<const Node*> groups = def_groups(node);
      if (groups.size() >= 2) {
        for (const Node& child : groups.front()->nodes()) {
          if (child.kind != NodeKind::Macro) continue;
          name = child.text();
          break;
        }
        body = groups.back();
      } else {
        // \def\PP{...}: name and body follow as siblings.
        for (size_t k = index + 1; k < siblings.size() && k <= index + 3; ++k) {
          const Node& next = siblings[k];
          if (next.kind == NodeKind::Macro && name.empty()) name = next.text();
          if (next.kind == NodeKind::Group) {
            body = &next;
            break;
          }
        }
      }
      if (!body || name.empty() || name == "Pr") continue;
      std::string target = resolve_prob_body(*body);
      if (target.empty()) continue;
      map[name] = target;
      aliases.push_back({std::move(name), std::move(target), d, node.pos});
    }
  }
}

bool is_operator_word(std::string_view word) {
  static constexpr std::array<std::string_view, 9> WORDS = {"Prob", "Var", "VAR", "var", "Cov",
                                                            "COV",  "cov", "E",   "P"};
  return one_of(WORDS, word);
}

bool is_font_or_text_macro(std::string_view name) {
  static constexpr std::array<std::string_view, 6> NAMES = {"text",   "mathbb", "mathsf",
                                                            "mathrm", "mathbf", "operatorname"};
  return one_of(NAMES, name);
}

bool is_relation_word(std::string_view word) {
  static constexpr std::array<std::string_view, 11> RELATIONS = {"le", "leq", "ge",  "geq", "in",       "mid",
                                                                 "vert", "neq", "ne", "leqslant", "geqslant"};
  return one_of(RELATIONS, word);
}

// What the bracket pairs of one math text hold, worked out once for the
// text so that each "P(" asks in constant time: the partner of every
// opening bracket (nesting counted per bracket kind) and a running count of
// relations ("=", "<", ">", "|" or a relation control word).
class BracketFacts {
 public:
  explicit BracketFacts(std::string_view s) : partner_(s.size(), NONE), relations_(s.size() + 1, 0) {
    std::vector<size_t> open_round, open_square;
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      bool relation = c == '=' || c == '<' || c == '>' || c == '|';
      if (c == '\\') {
        size_t j = i + 1;
        while (j < s.size() && is_ascii_letter(s[j])) ++j;
        relation = is_relation_word(s.substr(i + 1, j - i - 1));
      }
      relations_[i + 1] = relations_[i] + (relation ? 1 : 0);
      if (c == '(') open_round.push_back(i);
      else if (c == '[') open_square.push_back(i);
      else if (c == ')' && !open_round.empty()) partner_[open_round.back()] = i, open_round.pop_back();
      else if (c == ']' && !open_square.empty()) partner_[open_square.back()] = i, open_square.pop_back();
    }
  }

  // Whether the argument opened at `open` reads as a probability statement:
  // it never closes, or a relation stands strictly inside it.
  bool probability_argument(size_t open) const {
    const size_t close = partner_[open];
    if (close == NONE) return true;
    return relations_[close] - relations_[open + 1] > 0;
  }

 private:
  static constexpr size_t NONE = size_t(-1);
  std::vector<size_t> partner_;
  std::vector<uint32_t> relations_;
};

void check_oper_004_fragment(DocsContext& ctx, const TexFacts& doc, const AliasMap& aliases, bool uses_prob) {
  auto report = [&](size_t pos, std::string suggestion) { ctx.report_in(doc, pos, std::move(suggestion)); };
  for (const Site& site : doc.math_sites()) {
    const Node& node = site.node();
    const Slots siblings = site.siblings();
    const size_t index = site.index;
    if (node.kind == NodeKind::Macro) {
      const std::string_view x = node.text();
      if (const auto alias = aliases.find(x); alias != aliases.end()) {
        if (x == "Prob" || x == "VAR" || x == "COV" || x == "E") continue;
        report(node.pos, "'\\" + std::string(x) +
                             "' aliases a probability/expectation operator; use zop.cls " +
                             std::string(shortcut_of(alias->second)) + ".");
      } else if (x == "Pr") {
        if (uses_prob) report(node.pos, "Use \\Prob from zop.cls instead of \\Pr.");
      } else if (is_font_or_text_macro(x)) {
        const Node* group = argument_group(node, siblings, index);
        const std::string a = group ? group_text(*group) : std::string();
        if (is_operator_word(a))
          report(node.pos, "Use the zop.cls shortcut (\\E / \\VAR / \\COV / \\Prob) instead of \\" +
                               std::string(x) + "{" + a + "}.");
      }
      continue;
    }
    const std::string_view s = node.text();
    // Both patterns need a "P" or a var/cov word: most math text has neither.
    const bool may_varcov = s.find("ar") != std::string_view::npos || s.find("ov") != std::string_view::npos;
    const bool may_prob = s.find('P') != std::string_view::npos;
    if (!may_varcov && !may_prob) continue;
    std::optional<ByteToCp> to_cp;
    auto at = [&](size_t byte) {
      if (!to_cp) to_cp.emplace(s);
      return node.pos + (*to_cp)(byte);
    };
    if (may_varcov) literal_varcov_re().for_each(s, [&](const Match& m) {
      if (m.start() > 0 && (s[m.start() - 1] == '\\' || is_ascii_letter(s[m.start() - 1]))) return;
      const std::string_view w = m.str(s, 1);
      const char* shortcut = (w[0] == 'V' || w[0] == 'v') ? "\\VAR" : "\\COV";
      report(at(m.start()), "Use the zop.cls shortcut " + std::string(shortcut) +
                                " instead of a bare '" + std::string(w) + "(' operator.");
    });
    std::optional<BracketFacts> brackets;
    if (may_prob) literal_prob_re().for_each(s, [&](const Match& m) {
      if (m.start() > 0) {
        const char c = s[m.start() - 1];
        if (is_ascii_letter(c) || c == '\\' || c == '_') return;
      }
      if (uses_prob) {
        if (!brackets) brackets.emplace(s);
        if (!brackets->probability_argument(m.end() - 1)) return;
      }
      report(at(m.start()), "Use the zop.cls shortcut \\Prob instead of a bare 'P(' probability operator.");
    });
  }
}

}  // namespace

void check_oper_001(TexContext& ctx) {
  for (const ProseSite& site : ctx.facts().prose_chars()) {
    const Node& node = site.node();
    const std::string_view text = node.text();
    // Every noun the pattern knows starts "-value" or "-statistic".
    if (text.find("-value") == std::string_view::npos && text.find("-statistic") == std::string_view::npos) continue;
    std::optional<ByteToCp> to_cp;
    symbol_noun_re().for_each(text, [&](const Match& m) {
      if (m.start() > 0 && text[m.start() - 1] == '[') return;
      const std::string found(m.str(text));
      const std::string replacement = "$" + std::string(m.str(text, 1)) + "$~" + std::string(m.str(text, 2));
      if (!to_cp) to_cp.emplace(text);
      const size_t start = node.pos + (*to_cp)(m.start());
      ctx.report(start, "Replace " + py_repr(found) + " with '" + replacement + "' (italicized symbol, tie).",
                 Fix{replacement, "rewrite " + found + " as " + replacement, start, start + utf8_length(found)});
    });
  }
}

void check_oper_002(TexContext& ctx) {
  for (const Site& site : ctx.facts().math_sites()) {
    const Node& node = site.node();
    if (node.kind != NodeKind::Chars) continue;
    const Slots siblings = site.siblings();
    const size_t i = site.index;
    const std::string_view text = node.text();
    if (text.find('^') == std::string_view::npos) continue;
    std::optional<ByteToCp> to_cp;
    caret_t_re().for_each(text, [&](const Match& m) {
      if (m.end() < text.size() && is_ascii_letter(text[m.end()])) return;  // X^TX
      if (!is_transpose(text, m.start(), siblings, i)) return;
      if (!to_cp) to_cp.emplace(text);
      ctx.report(node.pos + (*to_cp)(m.start()), "Use '\\top' for transpose: e.g., 'X^\\top X'.");
    });
  }
}

void check_oper_003(TexContext& ctx) {
  for_each_site(ctx.facts().environment_sites(), [&](Slots siblings, size_t i, const Node& node) {
    if (!is_math_environment(node.text())) return;
    const bool before = blank_before(siblings, i);
    if (!before && !(blank_after(siblings, i) && lacks_period(node))) return;
    const std::string id = equation_identifier(node, ctx.chars());
    ctx.report(node.pos, "Remove the blank line(s) around the display equation (add '%' after/before to suppress the "
                         "paragraph break)" +
                             (id.empty() ? std::string(".") : ": '" + id + "'."));
  });
}

void check_oper_004(DocsContext& ctx) {
  const std::vector<const TexFacts*>& docs = ctx.docs();
  const bool uses_prob = doc_uses_prob_macro(docs);
  AliasMap aliases;
  std::vector<ProbAlias> definitions;
  collect_prob_aliases(docs, aliases, definitions);
  for (const ProbAlias& a : definitions)
    ctx.report_in(*docs[a.doc_index], a.pos,
                  "'\\" + a.name + "' redefines a probability/expectation operator as a raw glyph; use zop.cls " +
                      std::string(shortcut_of(a.target)) + ".");
  for (const TexFacts* doc : docs) check_oper_004_fragment(ctx, *doc, aliases, uses_prob);
}

}  // namespace zop
