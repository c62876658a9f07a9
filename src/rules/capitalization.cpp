// Capitalisation rules: title style for the article title, sentence style
// for section headings, sentence case for the keyword list. The case test
// itself is simple; the work is in the exemptions (proper names, language and
// package names, abbreviations, code identifiers, hyphenated compounds, list
// numbering and the first word after a colon), all judged on the plain text
// of the argument with its markup dropped.
#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "terms/terms.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

using WordSet = std::set<std::string, std::less<>>;

bool is_minor_word(std::string_view lower) {
  static constexpr std::array<std::string_view, 22> MINOR_WORDS = {
      "a",   "an",  "as",  "at",  "by",  "in",  "is",  "of",  "on",  "or",  "so",
      "to",  "up",  "vs",  "and", "but", "for", "nor", "the", "via", "yet", "with"};
  return among(MINOR_WORDS, lower);
}

// The groups after these macros hold code or package names, which the plain
// text leaves out.
bool is_plain_text_skip(std::string_view name) {
  static constexpr std::array<std::string_view, 29> SKIPPED = {
      "pkg",      "proglang",  "code",      "verb",    "url",     "email",   "fct",     "Rcmd",
      "Rpackage", "Rclass",    "Rfun",      "Rfunction", "Rargument", "Rstring", "Robject", "script",
      "Com",      "Comt",      "hlstd",     "hlkwa",   "hlopt",   "hlkwd",   "hlstr",   "hlcom",
      "hlnum",    "hlsng",     "hlslc",     "hlppc",   "hlpps"};
  return among(SKIPPED, name);
}

const WordSet& proper_nouns() {
  static const WordSet PROPER_NOUNS = [] {
    static constexpr std::array<std::string_view, 92> WORDS = {
        // nationalities and languages
        "American", "Asian", "Australian", "Austrian", "Belgian", "British", "Canadian", "Chinese", "Czech",
        "Dutch", "English", "European", "Finnish", "French", "German", "Greek", "Indian", "Iranian", "Irish",
        "Italian", "Japanese", "Korean", "Latin", "Mexican", "Norwegian", "Polish", "Portuguese", "Russian",
        "Scottish", "Spanish", "Swedish", "Swiss", "Turkish", "Welsh",
        // names used in statistics
        "Bayes", "Bayesian", "Bernoulli", "Boole", "Boolean", "Cauchy", "Cholesky", "Clayton", "Cox", "Dirichlet",
        "Euclidean", "Fisher", "Frank", "Gauss", "Gaussian", "Gumbel", "Lagrange", "Laplace", "Markov", "Maxwell",
        "Monte", "Carlo", "Newton", "Pareto", "Pearson", "Poisson", "Riemann", "Shannon", "Wald", "Weibull",
        "Wishart",
        // companies and systems
        "Apple", "Google", "Linux", "Microsoft", "Oracle", "Unix", "Windows",
        // places
        "Beijing", "Berlin", "Bavaria", "Boston", "China", "Germany", "Ireland", "Spain", "Innsbruck", "Vienna",
        "Wien",
        // names from data sets and diseases
        "Alzheimer", "Campylobacter", "Faithful", "Indians", "Listeria", "Moby", "Newport", "Pima", "Salmonella"};
    WordSet set(WORDS.begin(), WORDS.end());
    set.insert(TERMS->languages.begin(), TERMS->languages.end());
    set.insert(TERMS->r_packages.begin(), TERMS->r_packages.end());
    return set;
  }();
  return PROPER_NOUNS;
}

const WordSet& proper_nouns_lower() {
  static const WordSet PROPER_NOUNS_LOWER = [] {
    WordSet set;
    for (const std::string& w : proper_nouns()) set.insert(py_lower(w));
    return set;
  }();
  return PROPER_NOUNS_LOWER;
}

std::string pkg_token(std::string_view w);

// Language and package names that are written in lower case: after a
// colon they stay as they are.
const WordSet& lowercase_canonical_terms() {
  static const WordSet LOWERCASE_CANONICAL_TERMS = [] {
    WordSet set;
    auto add = [&](const std::string& term) {
      size_t i = 0;
      const char32_t first = utf8_next(term, i);
      const bool lower_letter = (first >= 'a' && first <= 'z') ||
                                (first > 0x7f && unicode_lower(first) == first && unicode_upper(first) != first);
      if (!lower_letter) return;
      std::string token = pkg_token(term);
      if (!token.empty()) set.insert(std::move(token));
    };
    for (const std::string& t : TERMS->languages) add(t);
    for (const std::string& t : TERMS->r_packages) add(t);
    return set;
  }();
  return LOWERCASE_CANONICAL_TERMS;
}

#define ZOP_LIST_NUMBERING R"((?:[(\[]\d+[)\]]|\d+[).]|[(\[][a-z][)\]]|[(\[][ivx]{1,4}[)\]]))"

const Regex& sentence_boundary_re() {
  static const Regex SENTENCE_BOUNDARY_RE(R"([.:?!]\s+(?:)" ZOP_LIST_NUMBERING R"(\s+)?(\S))");
  return SENTENCE_BOUNDARY_RE;
}

const Regex& caption_leading_label_re() {
  static const Regex CAPTION_LEADING_LABEL_RE(R"(^\s*)" ZOP_LIST_NUMBERING R"(\s+(\S))");
  return CAPTION_LEADING_LABEL_RE;
}

#undef ZOP_LIST_NUMBERING

const Regex& non_space_re() {
  static const Regex NON_SPACE_RE(R"(\S+)");
  return NON_SPACE_RE;
}

const Regex& words_split_re() {
  static const Regex SPLIT_RE(R"([\s\-]+)");
  return SPLIT_RE;
}

const Regex& function_call_re() {
  static const Regex FUNCTION_CALL_RE(R"(^[A-Za-z][A-Za-z0-9_.]*\(\)?$)");
  return FUNCTION_CALL_RE;
}

const Regex& title_leading_markup_re() {
  static const Regex TITLE_LEADING_MARKUP_RE(R"(^\{?\s*\\(pkg|proglang|code|fct|verb)\b)");
  return TITLE_LEADING_MARKUP_RE;
}

const Regex& after_colon_token_re() {
  static const Regex AFTER_COLON_TOKEN_RE(R"(:\s*(\S+))");
  return AFTER_COLON_TOKEN_RE;
}

const Regex& after_colon_rest_re() {
  static const Regex AFTER_COLON_REST_RE(R"((?s):\s*(.+))");
  return AFTER_COLON_REST_RE;
}

const Regex& colon_markup_re() {
  static const Regex COLON_MARKUP_RE(R"(^\\(?:pkg|proglang|code|fct|verb|class|texttt|ttfamily|tt)\b)");
  return COLON_MARKUP_RE;
}

const Regex& letter_start_re() {
  static const Regex LETTER_START_RE(R"(^\p{L})");
  return LETTER_START_RE;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) { return is_upper(c) || is_lower(c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letters are the ASCII letters; every word test below reads only them.
std::string letters(std::string_view w) {
  std::string out;
  for (char c : w)
    if (is_letter(c)) out.push_back(c);
  return out;
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (is_upper(c)) c = char(c - 'A' + 'a');
  return s;
}

std::string word_letters_lower(std::string_view w) { return ascii_lower(letters(w)); }

std::string pkg_token(std::string_view w) {
  std::string kept;
  for (char c : w)
    if (is_letter(c) || is_digit(c) || c == '.') kept.push_back(c);
  const size_t first = kept.find_first_not_of('.');
  if (first == std::string::npos) return {};
  return ascii_lower(kept.substr(first, kept.find_last_not_of('.') - first + 1));
}

// The word tests below read only the ASCII letters of a word, in order; they
// walk the word itself rather than a copy of its letters, since the sentence
// check asks them about every word of every heading.
bool is_capitalised_word(std::string_view w) {
  for (char c : w)
    if (is_letter(c)) return is_upper(c);
  return true;
}

bool is_code_identifier(std::string_view w) {
  if (std::any_of(w.begin(), w.end(), is_digit)) return true;
  bool seen_letter = false;
  for (char c : w) {
    if (!is_letter(c)) continue;
    if (seen_letter && is_upper(c)) return true;
    seen_letter = true;
  }
  return false;
}

bool looks_like_abbrev(std::string_view w) {
  size_t n = 0, upper = 0;
  char last = 0;
  bool lower_then_upper = false;  // iPhone
  for (char c : w) {
    if (!is_letter(c)) continue;
    if (n > 0 && is_lower(last) && is_upper(c)) lower_then_upper = true;
    upper += is_upper(c);
    last = c;
    ++n;
  }
  if (n <= 1) return false;
  if (n <= 6 && upper == n) return true;                              // GLM, ANOVA
  if (n >= 3 && n <= 7 && is_lower(last) && upper == n - 1) return true;  // GLMs
  return lower_then_upper;
}

bool is_run_eligible(std::string_view w) {
  size_t n = 0;
  char first = 0;
  for (char c : w) {
    if (!is_letter(c)) continue;
    if (n++ == 0) first = c;
    if (n >= 2) break;
  }
  return n >= 2 && is_upper(first) && !is_code_identifier(w);
}

// is_minor_word(py_lower(w)) without building the lower-case copy: the minor
// words are ASCII, and no other character lowers to ASCII except the Kelvin
// sign, which lowers to a "k" that no minor word holds.
bool is_minor_word_any_case(std::string_view w) {
  if (w.empty() || w.size() > 4) return false;
  char buf[4];
  for (size_t i = 0; i < w.size(); ++i) {
    const char c = w[i];
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    buf[i] = is_upper(c) ? char(c - 'A' + 'a') : c;
  }
  return is_minor_word(std::string_view(buf, w.size()));
}

bool equals_own_lower(std::string_view w) { return py_lower(w) == w; }

// The group's text without markup: macros and their arguments disappear,
// and so does a group written right after a code or package macro.
std::string group_plain_text(const Node& group) {
  struct Frame {
    Slots nodes;
    size_t next;
    bool after_skipped;  // the last macro seen names code or a package
  };
  std::string out;
  std::vector<Frame> stack{{Slots(group.nodes()), 0, false}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.nodes.size()) {
      stack.pop_back();
      continue;
    }
    const Node& n = f.nodes[f.next++];
    if (n.kind == NodeKind::Chars) {
      out += n.text();
      f.after_skipped = false;
    } else if (n.kind == NodeKind::Group) {
      const bool dropped = f.after_skipped;
      f.after_skipped = false;
      if (!dropped) stack.push_back({Slots(n.nodes()), 0, false});
    } else if (n.kind == NodeKind::Macro && n.name() != "label") {
      f.after_skipped = is_plain_text_skip(n.name());
    }
  }
  return out;
}

// The start of the group's source up to its first significant item: text
// that is not blank, a macro's name, or the start of a nested group.
std::string title_source(const Node& group) {
  std::string out;
  Slots nodes(group.nodes());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (n.kind == NodeKind::Chars) {
      out += n.text();
      if (!py_strip(n.text()).empty()) return out;
    } else if (n.kind == NodeKind::Macro) {
      return out + "\\" + std::string(n.name());
    } else if (n.kind == NodeKind::Group) {
      out += "{";
      nodes = Slots(n.nodes());
      i = size_t(-1);  // the walk goes on inside the group and ends with it
    }
  }
  return out;
}

// The group's text with its markup sketched: macro names, group braces and
// a "$" for mathematics, so the text after a colon shows what starts it.
std::string markup_source(const Node& group) {
  struct Frame {
    Slots nodes;
    size_t next;
  };
  std::string out;
  std::vector<Frame> stack{{Slots(group.nodes()), 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.nodes.size()) {
      stack.pop_back();
      if (!stack.empty()) out += "}";
      continue;
    }
    const Node& n = f.nodes[f.next++];
    if (n.kind == NodeKind::Chars) {
      out += n.text();
    } else if (n.kind == NodeKind::Macro) {
      if (n.name() != "label") {
        out += '\\';
        out += n.name();
        out += ' ';
      }
    } else if (n.kind == NodeKind::Group) {
      out += "{";
      stack.push_back({Slots(n.nodes()), 0});
    } else if (n.kind == NodeKind::Math) {
      out += "$";
    }
  }
  return out;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view piece : words_split_re().split(py_strip(text)))
    if (!piece.empty()) out.push_back(piece);
  return out;
}

// A lower-case first word after a colon that is neither a lower-case
// package or language name nor code, package or mathematics markup.
bool lowercase_after_colon_offender(const Node& group, const std::string& plain) {
  if (plain.find(':') == std::string::npos) return false;  // most headings, without a regex call
  Match m;
  if (!after_colon_token_re().search(plain, m)) return false;
  const std::string_view token = m.str(plain, 1);
  if (!letter_start_re().contains(token)) return false;
  if (lowercase_canonical_terms().count(pkg_token(token))) return false;
  const std::string markup = markup_source(group);
  Match rest_match;
  if (after_colon_rest_re().search(markup, rest_match)) {
    const std::string_view rest = rest_match.str(markup, 1);
    size_t i = 0;
    while (i < rest.size()) {
      size_t next = i;
      const char32_t c = utf8_next(rest, next);
      if (c != '{' && !is_py_space(c)) break;
      i = next;
    }
    const std::string_view from = rest.substr(i);
    if (!from.empty() && from.front() == '$') return false;
    if (colon_markup_re().contains(from)) return false;
  }
  for (char c : token)
    if (is_letter(c)) return is_lower(c);
  return false;
}

// One word of a heading as the sentence-style check sees it: a view into
// the heading's plain text.
struct WordRecord {
  std::string_view text;
  bool sentence_start;
  bool hyphen_continuation;
};

bool is_ascii_alnum(char c) { return is_letter(c) || is_digit(c); }

// The word with the non-alphanumeric characters at either end removed: what
// ^[^A-Za-z0-9]+|[^A-Za-z0-9]+$ leaves. A byte of a multi-byte character is
// never alphanumeric, so trimming bytes trims whole characters.
std::string_view trim_to_alnum(std::string_view w) {
  size_t b = 0, e = w.size();
  while (b < e && !is_ascii_alnum(w[b])) ++b;
  while (e > b && !is_ascii_alnum(w[e - 1])) --e;
  return w.substr(b, e - b);
}

// The blank runs of \S+ in an ASCII text: \s reads the same six characters
// there with or without Unicode rules.
bool is_ascii_regex_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Each run of non-blank characters of a text, as f(start, end) in bytes:
// what \S+ finds. An ASCII text is split by hand, any other by the pattern.
template <class F>
void for_each_non_space_run(std::string_view text, F&& f) {
  if (!utf8_is_ascii(text)) {
    non_space_re().for_each(text, [&](const Match& m) { f(m.start(), m.end()); });
    return;
  }
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (is_ascii_regex_space(text[i])) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < n && !is_ascii_regex_space(text[j])) ++j;
    f(i, j);
    i = j;
  }
}

// The pieces of a token between its runs of "-", empty ones at either end
// included, as f(piece, index): Python's re.split("-+", token).
template <class F>
void for_each_hyphen_piece(std::string_view token, F&& f) {
  size_t part = 0, i = 0;
  while (true) {
    const size_t dash = token.find('-', i);
    if (dash == std::string_view::npos) {
      f(token.substr(i), part);
      return;
    }
    f(token.substr(i, dash - i), part++);
    i = dash;
    while (i < token.size() && token[i] == '-') ++i;
  }
}

// Where sentences start in a heading's plain text, in increasing order.
std::vector<size_t> sentence_starts(std::string_view plain) {
  std::vector<size_t> starts;
  // A boundary needs one of these characters; most headings hold none.
  if (plain.find_first_of(".:?!") != std::string_view::npos)
    sentence_boundary_re().for_each(plain, [&](const Match& m) { starts.push_back(m.start(1)); });
  // A leading list label starts with a bracket or a digit, which may be any
  // Unicode digit.
  const bool may_hold_label = std::any_of(plain.begin(), plain.end(), [](char c) {
    return c == '(' || c == '[' || is_digit(c) || static_cast<unsigned char>(c) >= 0x80;
  });
  Match label;
  if (may_hold_label && caption_leading_label_re().search(plain, label))
    starts.insert(std::lower_bound(starts.begin(), starts.end(), label.start(1)), label.start(1));
  return starts;
}

const ShapeFiltered<WordSet>& proper_nouns_filtered() {
  static const ShapeFiltered<WordSet> FILTERED(proper_nouns());
  return FILTERED;
}

// Sentence style: besides a sentence's first word, only proper names,
// abbreviations and code may be capitalised. At most one finding, whose
// suggestion is built only then.
template <class Suggestion>
void check_sentence_style(TexContext& ctx, size_t position, const std::string& plain, Suggestion&& suggestion) {
  const std::vector<size_t> starts = sentence_starts(plain);
  std::vector<WordRecord> records;
  for_each_non_space_run(plain, [&](size_t start, size_t end) {
    const bool starts_sentence = std::binary_search(starts.begin(), starts.end(), start);
    for_each_hyphen_piece(std::string_view(plain).substr(start, end - start), [&](std::string_view piece, size_t part) {
      const std::string_view stripped = trim_to_alnum(piece);
      if (!stripped.empty()) records.push_back({stripped, part == 0 && starts_sentence, part > 0});
    });
  });

  const ShapeFiltered<WordSet>& nouns = proper_nouns_filtered();
  WordSet offenders;
  size_t counted = 0;
  for (size_t i = 0; i < records.size();) {
    const bool first = i == 0 || records[i].sentence_start;
    if (!is_run_eligible(records[i].text)) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < records.size() && !records[end].sentence_start && is_run_eligible(records[end].text)) ++end;
    bool joined = true, special = false, has_minor = false;
    for (size_t k = i; k < end; ++k) {
      const std::string_view t = records[k].text;
      if (k > i && !records[k].hyphen_continuation) joined = false;
      special = special || nouns.contains(t) || looks_like_abbrev(t);
      has_minor = has_minor || is_minor_word_any_case(t);
    }
    const size_t length = end - i;
    if (joined && length >= 2 && length <= 3 && !has_minor) {
      // A hyphenated compound such as Two-Stage counts as one phrase.
      if (!special && !first) {
        std::string phrase(records[i].text);
        for (size_t k = i + 1; k < end; ++k) (phrase += " ") += records[k].text;
        if (offenders.insert(std::move(phrase)).second) ++counted;
      }
    } else {
      for (size_t k = i; k < end; ++k) {
        if (k == i && first) continue;
        if (k > i && records[k].hyphen_continuation) continue;
        const std::string_view t = records[k].text;
        const std::string l = letters(t);
        if (l.size() <= 1 || !is_upper(l.front()) || is_code_identifier(t) || nouns.contains(l) ||
            is_minor_word(ascii_lower(l)) || looks_like_abbrev(l))
          continue;
        if (offenders.insert(py_lower(t)).second) ++counted;
      }
    }
    i = end;
  }
  if (counted > 0) ctx.report(position, suggestion());
}

// The `\pkg{}` names of the run, as package tokens.
void doc_pkg_names_lower(const TexFacts& doc, WordSet& names) {
  for_each_site(doc.macros_named("pkg"), [&](Slots siblings, size_t index, const Node& node) {
    const std::string name = macro_args_text(node, siblings, index);
    if (name.empty()) return;
    std::string token = pkg_token(name);
    if (!token.empty()) names.insert(std::move(token));
  });
}

// The title-style verdict on one \title, as the suggestion to report.
std::optional<std::string> title_style_problem(const Node& group, const WordSet& packages) {
  const std::string plain = group_plain_text(group);
  const std::vector<std::string_view> ws = words(plain);
  if (ws.empty()) return std::nullopt;
  // A title that starts with a package or code name, dropped from the plain text.
  const std::string_view lead = py_strip(plain);
  if (!lead.empty() && lead.front() == '-' && title_leading_markup_re().contains(title_source(group)))
    return std::nullopt;
  if (std::all_of(ws.begin(), ws.end(), [](std::string_view w) {
        const std::string l = word_letters_lower(w);
        return l.empty() || is_minor_word(l);
      }))
    return std::nullopt;

  const std::string_view f = ws.front();
  if (!proper_nouns_lower().count(word_letters_lower(f)) && !packages.count(pkg_token(f)) &&
      !function_call_re().contains(f) &&
      (!is_capitalised_word(f) || std::all_of(ws.begin(), ws.end(), equals_own_lower)))
    return "Use title style: capitalise principal words in the title.";
  if (lowercase_after_colon_offender(group, plain))
    return "Use title style: capitalise the first word after ':' (or wrap it in \\code{}/\\pkg{} if it is a code "
           "identifier or package name).";
  for (size_t k = 1; k < ws.size(); ++k) {
    const std::string l = word_letters_lower(ws[k]);
    if (l.size() > 3 && equals_own_lower(ws[k]) && !is_minor_word(l) && !proper_nouns_lower().count(l) &&
        !packages.count(l))
      return "Use title style: capitalise principal words in the title (found lowercase " + py_repr(ws[k]) + ").";
  }
  return std::nullopt;
}

}  // namespace

void check_cap_001(DocsContext& ctx) {
  // Package names written with \pkg anywhere in the run may stay lower case.
  WordSet packages;
  for (const TexFacts* doc : ctx.docs()) doc_pkg_names_lower(*doc, packages);
  for (const TexFacts* doc : ctx.docs()) {
    for_each_site(doc->macros_named("title"), [&](Slots siblings, size_t index, const Node& node) {
      const Node* group = brace_argument_group(node, siblings, index);
      if (!group) return;
      if (std::optional<std::string> problem = title_style_problem(*group, packages))
        ctx.report_in(*doc, node.pos, std::move(*problem));
    });
  }
}

void check_cap_002(TexContext& ctx) {
  for_each_site(macros_named_any(ctx.facts(), {"section", "subsection", "subsubsection"}),
                [&](Slots siblings, size_t index, const Node& node) {
    const Node* group = brace_argument_group(node, siblings, index);
    if (!group) return;
    const std::string plain = group_plain_text(*group);
    // The excerpt is needed only for a finding, which few headings have.
    std::optional<std::string> id;
    auto excerpt = [&]() -> const std::string& {
      if (!id) id = identifier(plain, 60);
      return *id;
    };
    check_sentence_style(ctx, node.pos, plain, [&] {
      return "Use sentence style: capitalise only the first word (proper names remain capitalised) in '" + excerpt() +
             "'.";
    });
    if (lowercase_after_colon_offender(*group, plain))
      ctx.report(node.pos,
                 "Use sentence style: capitalise the first word after ':' (or wrap it in \\code{}/\\pkg{} if it is a "
                 "code identifier or package name) in '" +
                     excerpt() + "'.");
  });
}

void check_cap_004(TexContext& ctx) {
  for_each_site(ctx.facts().macros_named("Keywords"), [&](Slots siblings, size_t index, const Node& node) {
    const Node* group = brace_argument_group(node, siblings, index);
    if (!group) return;
    for (const std::string& entry : split_trimmed(group_plain_text(*group), ',')) {
      std::vector<std::string_view> ws;
      non_space_re().for_each(entry, [&](const Match& m) { ws.push_back(m.str(entry)); });
      const bool offends = ws.size() >= 2 && std::any_of(ws.begin() + 1, ws.end(), [](std::string_view w) {
        const std::string l = letters(w);
        return !l.empty() && is_upper(l.front()) && !proper_nouns().count(l) && !is_minor_word(ascii_lower(l)) &&
               !looks_like_abbrev(l);
      });
      if (!offends) continue;
      ctx.report(node.pos,
                 "Use sentence case for keywords: do not capitalise words after the first in an entry (proper names "
                 "and abbreviations excepted).");
      break;
    }
  });
}

}  // namespace zop
