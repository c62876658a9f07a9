// Cross-reference rules: figures, tables, sections and equations are referred
// to through \label/\ref with the noun spelled out and tied to the number;
// numbered equations, captioned floats and listings carry a label that the
// text references; every float has a caption.
#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <set>
#include <unordered_set>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// ---------------------------------------------------------------- patterns

const Regex& fig_tab_number_re() {
  static const Regex FIG_TAB_NUMBER_RE(R"(\b(?:Figure|Fig\.|Figures|Table|Tab\.|Tables)\s+\d+[a-z]*)");
  return FIG_TAB_NUMBER_RE;
}

const Regex& cite_followers_re() {
  static const Regex CITE_FOLLOWERS_RE(R"(^\s*(?:in|of|from|on)\s*[`'(\[]?\s*\z)");
  return CITE_FOLLOWERS_RE;
}

const Regex& inside_author_year_paren_re() {
  static const Regex INSIDE_AUTHOR_YEAR_PAREN_RE(
      R"(\(\s*(?:[A-Z][A-Za-z\-']+(?:,\s*[A-Z][A-Za-z\-']+|\s+(?:and|&)\s+[A-Z][A-Za-z\-']+)*\s+)?(?:19|20)\d{2}[a-z]?(?:,\s*p\.?\s*\d+)?,\s*\z)");
  return INSIDE_AUTHOR_YEAR_PAREN_RE;
}

const Regex& anaphoric_paper_ref_re() {
  static const Regex ANAPHORIC_PAPER_REF_RE(
      R"((?i)^\s*(?:in|of|from|on)\s+(?:that|their|the\s+(?:cited|referenced))\s+(?:paper|article|study|work)\b)");
  return ANAPHORIC_PAPER_REF_RE;
}

const Regex& eq_abbrev_tail_re() {
  static const Regex EQ_ABBREV_TAIL_RE(R"(\b(Eqs?|Eqns?)\.?\s*~?\s*\z)");
  return EQ_ABBREV_TAIL_RE;
}

// ASCII-only word boundary, blanks and digits: "Subsection" preceded by a
// letter outside ASCII still starts a word here, and only ASCII digits count.
const Regex& subsection_re() {
  static const Regex SUBSECTION_RE(
      R"((?<![A-Za-z0-9_])Subsection[s]?[ \t\n\x0b\x0c\r]*~?[ \t\n\x0b\x0c\r]*[0-9])");
  return SUBSECTION_RE;
}

const Regex& figsectab_abbrev_tail_re() {
  static const Regex FIGSECTAB_ABBREV_TAIL_RE(R"((?i)\b(Figs?|Secs?|Tabs?)\.\s*~?\s*\z)");
  return FIGSECTAB_ABBREV_TAIL_RE;
}

// ---------------------------------------------------------------- name lists

bool is_non_equation_prefix(std::string_view prefix) {
  static constexpr std::array<std::string_view, 21> NON_EQUATION_PREFIXES = {
      "ch",    "sec",    "fig",    "tab",     "alg",     "app",      "mod",     "lst",      "ssec",      "chap",    "code",
      "table", "model", "subsec", "figure", "section", "chapter", "listing", "appendix", "subsubsec", "algorithm"};
  return among(NON_EQUATION_PREFIXES, prefix);
}

bool is_single_number_env(std::string_view name) { return name == "equation" || name == "multline"; }

bool is_multi_row_env(std::string_view name) { return name == "align" || name == "eqnarray" || name == "gather"; }

// ---------------------------------------------------------------- texts

constexpr std::string_view kEquationTail =
    " never referenced from the text. Either cite the equation via \\ref{} / \\eqref{} or suppress the number "
    "with \\nonumber.";

// The text a Chars or Specials node covers. Every read of node text in this
// family goes through here.
std::string_view text_of(const Node& node) { return node.text(); }

// The characters a node covers, for example `\ref{eq:model}` for a macro.
std::string source_of(const Node& node, const CodePoints& chars) {
  const size_t start = std::min<size_t>(node.pos, chars.size());
  const size_t end = std::min(node.end(), chars.size());
  return chars.utf8(start, end);
}

std::string join(const std::vector<std::string>& keys, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) out += sep;
    out += keys[i];
  }
  return out;
}

// The texts of the direct Chars children of the first Group argument (brace
// or bracket), as written: the label of \ref{...} or \eqref{...}.
std::string label_arg_text(Slots args) {
  for (const Node& arg : args) {
    if (arg.kind != NodeKind::Group) continue;
    std::string text;
    for (const Node& child : arg.nodes())
      if (child.kind == NodeKind::Chars) text += text_of(child);
    return text;
  }
  return {};
}

// Whether the label names something other than an equation (`fig:`,
// `sec:`, `tab:` ...); a label without a colon says nothing either way.
bool label_has_non_equation_prefix(Slots args) {
  const std::string label(py_strip(label_arg_text(args)));
  const size_t colon = label.find(':');
  if (colon == std::string::npos) return false;
  return is_non_equation_prefix(py_lower(py_strip(std::string_view(label).substr(0, colon))));
}

std::string missing_label_suggestion(const Node& environment, const CodePoints& chars) {
  const std::string name = equation_identifier(environment, chars);
  if (name.empty()) return "Add \\label{eq:<name>} inside the equation so it can be referenced from the text.";
  return "Add \\label{eq:<name>} inside the equation '" + name + "' so it can be referenced from the text.";
}

std::string xref_002_paren_suggestion(std::string_view label) {
  if (label.empty())
    return "Replace '(\\ref{...})' or '\\eqref{...}' with 'Equation~\\ref{...}' (capitalised, non-breaking space).";
  const std::string l(label);
  return "Replace '(\\ref{" + l + "})' with 'Equation~\\ref{" + l + "}' (capitalised, non-breaking space).";
}

// ---------------------------------------------------------------- body facts

struct LabelMark {
  size_t pos;  // of the \label macro
  std::string key;
};

// What the labelling rules ask about environment bodies: each \label key,
// \tag, \nonumber / \notag, caption and sub-float, with its position. The
// site lists never hold what environment arguments hold, so a listed node
// lies in an environment's body exactly when its position falls in the
// environment's span: every body question becomes a binary search, and
// nested environments are not walked once per level.
struct BodyMarks {
  // The \label macros and their positions; their keys are read only for the
  // spans asked about, since most labels sit outside any equation or float.
  std::vector<const Node*> label_macros;
  std::vector<size_t> label_positions;
  std::vector<size_t> tags, nonumbers, captions, subfloats;
};

// Positions of the macros with any of these names, ascending.
std::vector<size_t> macro_positions(const TexFacts& doc, std::initializer_list<std::string_view> names) {
  std::vector<size_t> out;
  for (const Site& site : macros_named_any(doc, names)) out.push_back(site.node().pos);
  return out;
}

BodyMarks collect_body_marks(const TexFacts& doc) {
  BodyMarks marks;
  for (const Site& site : doc.macros_named("label")) {
    marks.label_macros.push_back(&site.node());
    marks.label_positions.push_back(site.node().pos);
  }
  marks.tags = macro_positions(doc, {"tag", "tag*"});
  marks.nonumbers = macro_positions(doc, {"nonumber", "notag"});
  marks.captions = macro_positions(doc, {"caption", "captionof"});
  for (const Site& site : doc.environment_sites())
    if (is_subfloat_env(site.node().name())) marks.subfloats.push_back(site.node().pos);
  return marks;
}

struct Span {
  size_t start, end;
};

Span span_of(const Node& node) { return {node.pos, node.end()}; }

bool any_in(const std::vector<size_t>& positions, Span span) {
  auto it = std::lower_bound(positions.begin(), positions.end(), span.start);
  return it != positions.end() && *it < span.end;
}

// The label marks in the span: one for each Chars child of a Group argument
// of each \label there, in document order.
std::vector<LabelMark> labels_in(const BodyMarks& marks, Span span) {
  const auto& at = marks.label_positions;
  const size_t lo = size_t(std::lower_bound(at.begin(), at.end(), span.start) - at.begin());
  const size_t hi = size_t(std::lower_bound(at.begin() + lo, at.end(), span.end) - at.begin());
  std::vector<LabelMark> out;
  for (size_t k = lo; k < hi; ++k) {
    const Node& node = *marks.label_macros[k];
    for (const Node& arg : node.args()) {
      if (arg.kind != NodeKind::Group) continue;
      for (const Node& child : arg.nodes())
        if (child.kind == NodeKind::Chars)
          if (std::string key = norm_label_key(text_of(child)); !key.empty()) out.push_back({node.pos, std::move(key)});
    }
  }
  return out;
}

std::vector<std::string> label_keys_in(const BodyMarks& marks, Span span) {
  std::vector<std::string> keys;
  for (LabelMark& mark : labels_in(marks, span)) keys.push_back(std::move(mark.key));
  return keys;
}

bool any_referenced(const std::vector<std::string>& keys, const std::set<std::string>& referenced) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return referenced.count(k) > 0; });
}

// ---------------------------------------------------------------- tree helpers

// The sibling before a macro, looking past a tie (`Eq.~\ref{...}`).
const Node* node_before(Slots siblings, size_t index) {
  if (index == 0) return nullptr;
  size_t i = index - 1;
  if (siblings[i].kind == NodeKind::Specials && text_of(siblings[i]) == "~") {
    if (i == 0) return nullptr;
    --i;
  }
  return siblings[i].present() ? &siblings[i] : nullptr;
}

// The part of the text after a figure number that ANAPHORIC_PAPER_REF_RE
// can read: its match holds only white space and letters, so it ends before
// the first other ASCII character, which is kept for the closing word
// boundary. Without the cut every number would rescan the rest of a long line.
std::string_view anaphora_window(std::string_view after) {
  for (size_t i = 0; i < after.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(after[i]);
    if (c < 0x80 && !std::isalpha(c) && !std::isspace(c)) return after.substr(0, i + 1);
  }
  return after;
}

// The end of `text` that an abbreviation-before-\ref pattern (a word of at
// most `word_chars` letters, a full stop, blanks and a tie, then the end)
// can cover, with one character more in front for its word boundary. The
// trailing run it skips is widened to every full stop and every non-ASCII
// byte (a Unicode blank, a caseless look-alike letter), so the window never
// cuts a match; searching it instead of the whole text keeps a \ref after a
// long paragraph from costing a scan of that paragraph.
std::string_view abbrev_tail_window(std::string_view text, size_t word_chars) {
  size_t k = text.size();
  while (k > 0) {
    const unsigned char c = static_cast<unsigned char>(text[k - 1]);
    if (c < 0x80 && c != '~' && c != '.' && !std::isspace(c)) break;
    --k;
  }
  for (size_t back = 0; back <= word_chars && k > 0; ++back) {
    --k;
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
  }
  return text.substr(k);
}

bool is_citation_macro_node(const Node& n) { return n.kind == NodeKind::Macro && is_citation_command(n.name()); }

bool is_subequations(const Node& n) { return n.is_env("subequations"); }

}  // namespace

// ---------------------------------------------------------------- ZOP-XREF-001

void check_xref_001(TexContext& ctx) {
  std::optional<std::vector<size_t>> citations;  // positions, gathered at the first footnote question
  for (const ProseSite& site : ctx.facts().prose_chars()) {
    if (site.under_citation) continue;
    const Node& node = site.node();
    const Slots siblings = site.siblings();
    const size_t i = site.index;
    const std::string_view text = text_of(node);
    // Every noun the pattern knows starts with "Fig" or "Tab".
    if (text.find("Fig") == std::string_view::npos && text.find("Tab") == std::string_view::npos) continue;
    const std::vector<Match> matches = fig_tab_number_re().find_all(text);
    if (matches.empty()) continue;
    if (const Node* note = ctx.facts().footnote_of(site)) {
      // A footnote that cites a paper talks about that paper's figures.
      if (!citations) {
        citations.emplace();
        for (const CitationSite& c : ctx.facts().citations()) citations->push_back(c.macro->pos);
      }
      bool cites = false;
      for (const Node& arg : note->args())
        if (arg.present() && any_in(*citations, span_of(arg))) {
          cites = true;
          break;
        }
      if (cites) continue;
    }
    const bool citation_follows = i + 1 < siblings.size() && is_citation_macro_node(siblings[i + 1]);
    const ByteToCp to_cp(text);
    for (const Match& m : matches) {
      const std::string_view after = text.substr(m.end());
      if (citation_follows && cite_followers_re().contains(after)) continue;
      size_t from = m.start() < 60 ? 0 : m.start() - 60;
      while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
      if (inside_author_year_paren_re().contains(text.substr(from, m.start() - from))) continue;
      if (anaphoric_paper_ref_re().contains(anaphora_window(after))) continue;
      const std::string_view found = m.str(text);
      size_t noun_end = 0;
      for (size_t k = 0; k < found.size() && !is_py_space(utf8_next(found, k));) noun_end = k;
      const std::string_view noun = found.substr(0, noun_end);
      ctx.report(node.pos + to_cp(m.start()),
                 "Replace " + py_repr(found) + " with '" + std::string(noun) + "~\\ref{<label>}'.");
    }
  }
}

// ---------------------------------------------------------------- ZOP-XREF-002

void check_xref_002(TexContext& ctx) {
  auto report = [&](const Node& macro, std::string suggestion, Fix fix) {
    ctx.report(macro.pos, std::move(suggestion), std::move(fix));
  };
  for_each_site(macros_named_any(ctx.facts(), {"eqref", "ref"}), [&](Slots siblings, size_t i, const Node& node) {
    if (node.name() == "eqref") {
      const std::string label = label_arg_text(node.args());
      if (label.empty() || label_has_non_equation_prefix(node.args())) return;
      report(node,
             "Replace '\\eqref{" + label + "}' with 'Equation~\\ref{" + label +
                 "}' (capitalised, non-breaking space; \\eqref renders as parenthesised which reviewers discourage).",
             Fix{"Equation~\\ref{" + label + "}", "replace \\eqref{} with Equation~\\ref{}", node.pos, node.end()});
      return;
    }
    if (node.name() != "ref") return;
    const Node* before = node_before(siblings, i);
    if (!before) return;
    if (label_has_non_equation_prefix(node.args())) return;
    if (before->kind != NodeKind::Chars) return;
    const std::string label = label_arg_text(node.args());
    const std::string source = source_of(node, ctx.chars());
    const std::string_view text = text_of(*before);
    const std::string_view tail = abbrev_tail_window(text, 4);
    Match m;
    if (eq_abbrev_tail_re().search(tail, m)) {
      const std::string written(py_strip(m.str(tail)));
      const std::string lower = py_lower(m.str(tail));
      const std::string noun = lower.starts_with("eqs") || lower.starts_with("eqns") ? "Equations" : "Equation";
      const std::string ref = label.empty() ? "\\ref" : "\\ref{" + label + "}";
      const size_t start = before->pos + utf8_length(text.substr(0, text.size() - tail.size() + m.start()));
      report(node,
             "Replace " + py_repr(written) + " before " + ref + " with '" + noun +
                 "~' (capitalised, non-breaking space).",
             Fix{noun + "~" + source, "replace '" + written + "' with '" + noun + "~'", start, node.end()});
      return;
    }
    // The parenthesised form: ( \ref{eq:a} ).
    const std::string_view open = text.substr(0, text.find_last_not_of(" \t\n") + 1);
    if (open.empty() || open.back() != '(') return;
    if (i + 1 >= siblings.size() || siblings[i + 1].kind != NodeKind::Chars) return;
    const std::string_view next = text_of(siblings[i + 1]);
    const size_t blanks = std::min(next.find_first_not_of(" \t\n"), next.size());
    if (blanks == next.size() || next[blanks] != ')') return;
    report(node, xref_002_paren_suggestion(label),
           Fix{"Equation~" + source, "replace (\\ref{}) with Equation~\\ref{}", before->pos + utf8_length(open) - 1,
               siblings[i + 1].pos + blanks + 1});
  });
}

// ---------------------------------------------------------------- ZOP-XREF-003

void check_xref_003(TexContext& ctx) {
  for (const ProseSite& site : ctx.facts().prose_chars()) {
    const Node& node = site.node();
    const std::string_view text = text_of(node);
    if (text.find("Subsection") == std::string_view::npos) continue;
    const std::vector<Match> matches = subsection_re().find_all(text);
    if (matches.empty()) continue;
    const ByteToCp to_cp(text);
    for (const Match& m : matches)
      ctx.report(node.pos + to_cp(m.start()), "Use 'Section N.N' (or 'Section~\\ref{<label>}'), not 'Subsection N.N'.");
  }
}

// ---------------------------------------------------------------- ZOP-XREF-004

namespace {

void check_xref_004_fragment(DocsContext& ctx, const TexFacts& doc, const std::set<std::string>& referenced) {
  const BodyMarks marks = collect_body_marks(doc);
  const CodePoints& chars = doc.chars();
  auto report = [&](size_t pos, std::string suggestion) { ctx.report_in(doc, pos, std::move(suggestion)); };
  // The equation environments inside a subequations body, found by walking
  // only those bodies (a nested subequations is met inside the outer one).
  std::unordered_set<const Node*> inside_subequations;
  for (const Site& site : doc.environment_sites()) {
    const Node& sub = site.node();
    if (!is_subequations(sub) || inside_subequations.count(&sub)) continue;
    visit_seq(Slots(sub.nodes()), [&](Slots, size_t, const Node& n) {
      if (n.kind == NodeKind::Environment) inside_subequations.insert(&n);
    });
  }
  for_each_site(doc.environment_sites(), [&](Slots, size_t, const Node& env) {
    const bool single = is_single_number_env(env.name());
    if (!single && !is_multi_row_env(env.name())) return;
    if (any_in(marks.tags, span_of(env))) return;  // numbered by hand
    const bool in_subequations = inside_subequations.count(&env) > 0;

    if (single) {
      if (in_subequations) return;
      const std::vector<std::string> keys = label_keys_in(marks, span_of(env));
      if (!keys.empty()) {
        if (!any_referenced(keys, referenced))
          report(env.pos, "Equation label(s) " + py_repr(join(keys, ", ")) + " are" + std::string(kEquationTail));
      } else if (!any_in(marks.nonumbers, span_of(env))) {
        report(env.pos, missing_label_suggestion(env, chars));
      }
      return;
    }

    // Rows end at each `\\` of the body itself; a row with \nonumber or
    // \notag passes its labels on to the next numbered row.
    std::vector<std::vector<LabelMark>> rows;  // numbered rows only
    std::vector<LabelMark> held;
    auto close_row = [&](size_t first, size_t last) {  // body nodes [first, last)
      if (first < last) {
        const Span span{env.nodes()[first].pos, env.nodes()[last - 1].end()};
        for (LabelMark& mark : labels_in(marks, span)) held.push_back(std::move(mark));
        if (any_in(marks.nonumbers, span)) return;
      }
      rows.push_back(std::move(held));
      held.clear();
    };
    size_t first = 0;
    for (size_t k = 0; k < env.nodes().size(); ++k) {
      const Node& n = env.nodes()[k];
      const bool row_break = n.kind == NodeKind::Macro && n.pos + 1 < chars.size() && chars[n.pos] == U'\\' &&
                             chars[n.pos + 1] == U'\\';
      if (!row_break) continue;
      close_row(first, k);
      first = k + 1;
    }
    close_row(first, env.nodes().size());
    if (rows.empty()) return;

    bool some_referenced = false;
    for (const auto& row : rows)
      for (const LabelMark& l : row) some_referenced = some_referenced || referenced.count(l.key) > 0;
    // One finding per source line of the environment.
    std::set<uint32_t> lines;
    auto report_once = [&](size_t pos, std::string suggestion) {
      if (lines.insert(doc.lines().lineno_colno(pos).first).second) report(pos, std::move(suggestion));
    };
    auto report_unreferenced = [&](const std::vector<LabelMark>& row) {
      for (const LabelMark& l : row)
        if (!referenced.count(l.key))
          report_once(l.pos, "Equation label '" + l.key + "' is" + std::string(kEquationTail));
    };
    if (in_subequations) {
      for (const auto& row : rows) report_unreferenced(row);
    } else if (some_referenced) {
      bool unlabelled_reported = false;
      for (const auto& row : rows) {
        if (!row.empty()) {
          report_unreferenced(row);
        } else if (!unlabelled_reported) {
          unlabelled_reported = true;
          const std::string name = equation_identifier(env, chars);
          report_once(env.pos, name.empty()
                                   ? "A numbered equation row carries no \\label{} and can never be referenced. Add "
                                     "\\label{eq:<name>} to the row or suppress its number with \\nonumber."
                                   : "A numbered equation row of '" + name +
                                         "' carries no \\label{} and can never be referenced. Add \\label{eq:<name>} "
                                         "to the row or suppress its number with \\nonumber.");
        }
      }
    } else {
      std::vector<std::string> keys;
      for (const auto& row : rows)
        for (const LabelMark& l : row) keys.push_back(l.key);
      report_once(env.pos, keys.empty() ? missing_label_suggestion(env, chars)
                                        : "Equation label(s) " + py_repr(join(keys, ", ")) + " are" +
                                              std::string(kEquationTail));
    }
  });
}

}  // namespace

void check_xref_004(DocsContext& ctx) {
  for (const TexFacts* doc : ctx.docs()) check_xref_004_fragment(ctx, *doc, ctx.run().referenced_keys());
}

// ---------------------------------------------------------------- ZOP-XREF-005

namespace {

struct ListingOptions {
  bool captioned = false;
  std::vector<std::string> labels;
};

// The caption and label options of `\begin{lstlisting}[...]`, read from the
// environment's source; nothing when it has no option list.
std::optional<ListingOptions> lstlisting_caption_and_labels(const Node& env, const CodePoints& chars) {
  static constexpr std::u32string_view BEGIN = U"\\begin{lstlisting}";
  // The environment's source is [start, end).
  const size_t end = std::min(env.end(), chars.size());
  const size_t start = std::min<size_t>(env.pos, end);
  if (end - start < BEGIN.size() || !chars.has_at(start, BEGIN)) return std::nullopt;
  size_t i = start + BEGIN.size();
  while (i < end && (chars[i] == U' ' || chars[i] == U'\t')) ++i;
  if (i >= end || chars[i] != U'[') return std::nullopt;
  const size_t open = ++i;
  int depth = 0;
  std::vector<std::string> pieces;
  size_t piece_start = open;
  for (; i < end; ++i) {
    const char32_t c = chars[i];
    if (c == U'{') ++depth;
    else if (c == U'}') depth = std::max(depth - 1, 0);
    else if (depth == 0 && c == U',') {
      pieces.push_back(chars.utf8(piece_start, i));
      piece_start = i + 1;
    } else if (depth == 0 && c == U']') break;
  }
  if (i >= end) return std::nullopt;
  std::string last = chars.utf8(piece_start, i);
  if (!py_strip(last).empty()) pieces.push_back(std::move(last));

  ListingOptions options;
  for (std::string_view piece : pieces) {
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = py_lower(py_strip(piece.substr(0, eq)));
    if (key == "caption") {
      options.captioned = true;
    } else if (key == "label") {
      std::string_view v = py_strip(piece.substr(eq + 1));
      const size_t a = v.find_first_not_of("{}");
      v = a == std::string_view::npos ? std::string_view() : v.substr(a, v.find_last_not_of("{}") - a + 1);
      if (std::string label = norm_label_key(v); !label.empty()) options.labels.push_back(std::move(label));
    }
  }
  return options;
}

void check_xref_005_fragment(DocsContext& ctx, const TexFacts& doc, const std::set<std::string>& referenced) {
  std::optional<BodyMarks> marks;
  for_each_site(doc.environment_sites(), [&](Slots, size_t, const Node& env) {
    std::vector<std::string> keys;
    std::string_view missing, tail;
    if (is_float_env(env.name())) {
      if (!marks) marks = collect_body_marks(doc);
      if (!any_in(marks->captions, span_of(env))) return;  // an uncaptioned float is ZOP-XREF-006's
      keys = label_keys_in(*marks, span_of(env));
      missing = "Add \\label{fig:<name>} / \\label{tab:<name>} to the float so it can be referenced from the text.";
      tail = "are never referenced from the text. Add a Figure~\\ref{} / Table~\\ref{} callout in the prose.";
    } else if (env.is_env("lstlisting")) {
      std::optional<ListingOptions> options = lstlisting_caption_and_labels(env, doc.chars());
      if (!options || !options->captioned) return;
      keys = std::move(options->labels);
      missing = "Add label=lst:<name> to the lstlisting options so it can be referenced from the text.";
      tail = "are never referenced from the text. Add a Listing~\\ref{} callout in the prose.";
    } else {
      return;
    }
    if (!keys.empty() && any_referenced(keys, referenced)) return;
    ctx.report_in(doc, env.pos,
                  keys.empty() ? std::string(missing)
                               : "Float label(s) " + py_repr(join(keys, ", ")) + " " + std::string(tail));
  });
}

}  // namespace

void check_xref_005(DocsContext& ctx) {
  for (const TexFacts* doc : ctx.docs()) check_xref_005_fragment(ctx, *doc, ctx.run().referenced_keys());
}

// ---------------------------------------------------------------- ZOP-XREF-006

void check_xref_006(TexContext& ctx) {
  std::optional<BodyMarks> marks;
  for_each_site(ctx.facts().environment_sites(), [&](Slots, size_t, const Node& env) {
    if (!is_float_env(env.name())) return;
    if (!marks) marks = collect_body_marks(ctx.facts());
    if (any_in(marks->captions, span_of(env)) || any_in(marks->subfloats, span_of(env))) return;
    const std::string_view kind = env.name().starts_with("table") ? "table" : "figure";
    ctx.report(env.pos, "Add a \\caption{...} to the " + std::string(kind) +
                            " so it is numbered and can be referenced from the text.");
  });
}

// ---------------------------------------------------------------- ZOP-XREF-007

void check_xref_007(TexContext& ctx) {
  for_each_site(ctx.facts().macros_named("ref"), [&](Slots siblings, size_t i, const Node& node) {
    const Node* before = node_before(siblings, i);
    if (!before || before->kind != NodeKind::Chars) return;
    const std::string_view text = text_of(*before);
    const std::string_view tail = abbrev_tail_window(text, 4);
    Match m;
    if (!figsectab_abbrev_tail_re().search(tail, m)) return;
    const std::string written(m.str(tail, 1));
    const std::string lower = py_lower(written);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> NOUNS = {{
        {"fig", "Figure"}, {"figs", "Figures"}, {"sec", "Section"}, {"secs", "Sections"}, {"tab", "Table"},
        {"tabs", "Tables"}}};
    auto noun = std::find_if(NOUNS.begin(), NOUNS.end(), [&](const auto& p) { return p.first == lower; });
    // Caseless matching also admits look-alike letters (the long s, the
    // Kelvin sign) whose lower case names no noun: not an abbreviation here.
    if (noun == NOUNS.end()) return;
    const std::string spelled(noun->second);
    ctx.report(
        node.pos,
        "Spell out the cross-reference noun: '" + spelled + "~\\ref{...}', not '" + written + ".~\\ref{...}'.",
        Fix{spelled + "~" + source_of(node, ctx.chars()), "replace '" + written + ".' with '" + spelled + "~'",
            before->pos + utf8_length(text.substr(0, text.size() - tail.size() + m.start())), node.end()});
  });
}

}  // namespace zop
