// Reference rules: the cited BibTeX entries carry a year and, where one
// exists, a DOI; their titles mark up language and package names and are in
// title style; journal names are written out in full and in title case.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.hpp"
#include "rules/context.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "rules/toolkit.hpp"
#include "terms/terms.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

const Regex& macro_strip_re() {
  static const Regex MACRO_STRIP_RE(R"(\\[A-Za-z]+\s*)");
  return MACRO_STRIP_RE;
}
const Regex& markup_title_re() {
  static const Regex MARKUP_TITLE_RE(R"(^\\(pkg|proglang|code|fct|verb)\{)");
  return MARKUP_TITLE_RE;
}
const Regex& abbrev_re() {
  static const Regex ABBREV_RE(
      R"(\b(?:J|Jnl|Proc|Trans|Conf|Rev|Stat|Sci|Appl|Math|Comp|Comput|Softw|Bull|Ann|Lett|Res|Assoc|Theor|Commun|Med)\.)");
  return ABBREV_RE;
}

bool is_stop_word(std::string_view lowered) {
  static const TermSet STOP_WORDS = {"a",    "an",   "the",  "and",  "or",   "but",   "nor",    "for",  "yet",
                                     "so",   "if",   "as",   "at",   "by",   "in",    "of",     "on",   "to",
                                     "up",   "via",  "vs",   "with", "from", "into",  "onto",   "than", "per",
                                     "off",  "about", "around", "et", "al",  "is",    "be",     "do"};
  return STOP_WORDS.count(lowered) > 0;
}

bool is_journal_minor_word(std::string_view lowered) {
  static const TermSet JOURNAL_MINOR_WORDS = {"a",   "an",  "or",  "so",  "at",  "by",  "in",  "of",
                                              "on",  "to",  "up",  "as",  "is",  "vs",  "the", "and",
                                              "but", "nor", "for", "yet", "via", "per", "with"};
  return JOURNAL_MINOR_WORDS.count(lowered) > 0;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// str.islower(): at least one cased character, and none upper or title case.
bool is_all_lower(std::string_view text) {
  static const Regex UPPER_OR_TITLE_RE(R"([\p{Uppercase}\p{Lt}])");
  static const Regex LOWER_RE(R"(\p{Lowercase})");
  return LOWER_RE.contains(text) && !UPPER_OR_TITLE_RE.contains(text);
}

// The number a run of decimal digits spells, as int() reads it: Unicode
// lays out every script's digits as runs of ten from zero, so a digit's
// value is its distance from the start of its run of digits, modulo ten.
unsigned decimal_value(std::string_view digits) {
  static const Regex DIGIT_RE(R"(^\p{Nd}$)");
  auto is_digit = [](char32_t c) { return DIGIT_RE.contains(utf8_encode(std::u32string(1, c))); };
  unsigned value = 0;
  for (char32_t c : utf8_decode(digits)) {
    unsigned d = 0;
    if (c >= U'0' && c <= U'9') {
      d = unsigned(c - U'0');
    } else {
      char32_t zero = c;
      while (zero > 0 && is_digit(zero - 1)) --zero;
      d = unsigned(c - zero) % 10;
    }
    value = value * 10 + d;
  }
  return value;
}

// The key as suggestions name it.
std::string entry_name(const bib::Entry& entry) { return py_repr(entry.key.empty() ? "<unknown>" : entry.key); }

// The value of a field that is present and not empty.
const std::string* non_empty(const bib::Entry& entry, std::string_view name) {
  const bib::Field* f = entry.field(name);
  return f && !f->value.empty() ? &f->value : nullptr;
}

// Macro names (with the blanks after them) and braces removed.
std::string strip_latex(std::string_view text) {
  std::string out = macro_strip_re().replace_all(text, "");
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '{' || c == '}'; }), out.end());
  return out;
}

// The pieces between blanks, hyphens and slashes that hold an ASCII letter.
std::vector<std::string_view> visible_words(std::string_view text) {
  static const Regex WORD_SPLIT_RE(R"([\s\-/]+)");
  std::vector<std::string_view> words;
  size_t from = 0;
  auto keep = [&](size_t end) {
    const std::string_view piece = text.substr(from, end - from);
    if (std::any_of(piece.begin(), piece.end(), is_ascii_letter)) words.push_back(piece);
  };
  WORD_SPLIT_RE.for_each(text, [&](const Match& m) {
    keep(m.start());
    from = m.end();
  });
  keep(text.size());
  return words;
}

// Whether the first ASCII letter is upper case (true without any).
bool word_is_uppercase_start(std::string_view word) {
  auto first = std::find_if(word.begin(), word.end(), is_ascii_letter);
  return first == word.end() || (*first >= 'A' && *first <= 'Z');
}

// The text after leading blanks and one opening brace (and, with
// `blanks_after_brace`, the blanks after it).
std::string_view after_opening_brace(std::string_view text, bool blanks_after_brace) {
  text = py_lstrip(text);
  if (!text.empty() && text.front() == '{') {
    text.remove_prefix(1);
    if (blanks_after_brace) text = py_lstrip(text);
  }
  return text;
}

bool starts_with_markup(std::string_view text) {
  Match m;
  return markup_title_re().match_at(after_opening_brace(text, true), m);
}

// One pattern per term set: every term between word boundaries, the terms in
// byte order. The leftmost match is the earliest mention, and of the terms
// that match there the alternation takes the first, the smallest in byte order.
std::string term_alternation(const TermSet& terms) {
  std::string pattern = R"(\b(?:)";
  bool first = true;
  for (const std::string& term : terms) {  // a std::set iterates in byte order
    if (!first) pattern += '|';
    first = false;
    for (char c : term) {
      const bool plain = (c >= '0' && c <= '9') || is_ascii_letter(c) || c == '_' || (c & 0x80);
      if (!plain) pattern += '\\';
      pattern += c;
    }
  }
  return pattern + R"()\b)";
}

// The term of `terms` mentioned earliest in the text outside markup, if any.
std::optional<std::string> title_mentions_unwrapped(std::string_view text, const Regex& terms_re) {
  static const Regex UNWRAP_MACRO_ARG_RE(R"(\\[A-Za-z]+\s*\{[^{}]*\})");
  static const Regex UNWRAP_BRACE_RE(R"(\{([^{}\\]*)\})");
  static const Regex UNWRAP_BARE_MACRO_RE(R"(\\[A-Za-z]+)");
  const std::string without_args = UNWRAP_MACRO_ARG_RE.replace_all(text, "");
  std::string unbraced;
  size_t copied = 0;
  UNWRAP_BRACE_RE.for_each(without_args, [&](const Match& m) {
    unbraced.append(without_args, copied, m.start() - copied);
    unbraced += m.str(without_args, 1);
    copied = m.end();
  });
  unbraced.append(without_args, copied);
  const std::string plain = UNWRAP_BARE_MACRO_RE.replace_all(unbraced, " ");
  Match m;
  if (!terms_re.search(plain, m)) return std::nullopt;
  return std::string(m.str(plain));
}

const Regex& languages_re() {
  static const Regex LANGUAGES_RE(term_alternation(TERMS->languages));
  return LANGUAGES_RE;
}
const Regex& r_packages_re() {
  static const Regex R_PACKAGES_RE(term_alternation(TERMS->r_packages));
  return R_PACKAGES_RE;
}

// The title with markup macros and their braced arguments replaced by a
// blank, innermost first, until none is left. The rewrites never overlap and
// a rewrite only ever completes a macro to its left, so one pass over the
// text with the result kept as a stack gives the same text as rewriting the
// first match again and again, in linear time.
std::string without_markup(std::string_view text) {
  const std::u32string in = utf8_decode(text);
  std::u32string out;
  out.reserve(in.size());
  std::vector<size_t> braces;  // positions in `out` of the braces it holds
  auto is_letter = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); };
  for (char32_t c : in) {
    out.push_back(c);
    if (c == U'{') braces.push_back(out.size() - 1);
    if (c != U'}') continue;
    // `\name*  {content}`: the brace before this one must open it.
    if (braces.empty() || out[braces.back()] != U'{') {
      braces.push_back(out.size() - 1);
      continue;
    }
    size_t p = braces.back();
    while (p > 0 && is_py_space(out[p - 1])) --p;
    if (p > 0 && out[p - 1] == U'*') --p;
    const size_t name_end = p;
    while (p > 0 && is_letter(out[p - 1])) --p;
    if (p == name_end || p == 0 || out[p - 1] != U'\\') {
      braces.push_back(out.size() - 1);
      continue;
    }
    braces.pop_back();
    out.resize(p - 1);
    out.push_back(U' ');
  }
  return utf8_encode(out);
}

}  // namespace

void check_refs_001(BibContext& ctx) {
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run()))
    if (!entry->field("year") && !entry->field("crossref"))
      ctx.report(*entry, "Add a year field to entry " + entry_name(*entry) + ".");
}

void check_refs_003(BibContext& ctx) {
  static const Regex YEAR_RE(R"(\d{4})");
  static const TermSet CHECKED_TYPES = {"article", "book", "incollection", "inproceedings", "manual"};
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run())) {
    if (!CHECKED_TYPES.count(entry->entry_type) || entry->field("doi")) continue;
    if (const bib::Field* year = entry->field("year")) {
      Match m;
      if (YEAR_RE.search(year->value, m) && decimal_value(m.str(year->value)) < 2000) continue;
    }
    ctx.report(*entry, "Add a doi field to entry " + entry_name(*entry) + " if one is available.");
  }
}

void check_refs_004(BibContext& ctx) {
  static const Regex TITLE_PACKAGE_PREFIX_RE(R"(^\{*\s*\{?([A-Za-z][A-Za-z0-9.]*)\}?\s*:)");
  const std::vector<const bib::Entry*> entries = referenced_entries(ctx.library(), ctx.run());
  // All title findings first, then all note findings: an entry may have one
  // of each.
  for (const bib::Entry* entry : entries) {
    const std::string* title = non_empty(*entry, "title");
    if (!title) continue;
    const std::string key = entry_name(*entry);
    if (auto language = title_mentions_unwrapped(*title, languages_re())) {
      ctx.report(*entry, "Wrap " + py_repr(*language) + " in \\proglang{" + *language + "} in the title of entry " +
                             key + ".");
      continue;
    }
    if (auto package = title_mentions_unwrapped(*title, r_packages_re())) {
      ctx.report(*entry,
                 "Wrap " + py_repr(*package) + " in \\pkg{" + *package + "} in the title of entry " + key + ".");
      continue;
    }
    if (starts_with_markup(*title)) continue;
    Match m;
    if (!TITLE_PACKAGE_PREFIX_RE.search(*title, m)) continue;
    const std::string name(m.str(*title, 1));
    if (is_stop_word(utf8_lower(name)) || TERMS->languages.count(name)) continue;
    ctx.report(*entry, "The leading identifier " + py_repr(name) + " looks like a package name; wrap it in \\pkg{" +
                           name + "} in the title of entry " + key + ".");
  }
  for (const bib::Entry* entry : entries) {
    const std::string* note = non_empty(*entry, "note");
    if (!note) continue;
    if (auto language = title_mentions_unwrapped(*note, languages_re()))
      ctx.report(*entry, "Wrap " + py_repr(*language) + " in \\proglang{" + *language +
                             "} in the note field of entry " + entry_name(*entry) + ".");
  }
}

void check_refs_005(BibContext& ctx) {
  static const Regex ABBREV_BAREWORD_RE(
      R"(\b(?:Stat|Sci|Appl|Math|Comp|Comput|Softw|Bull|Ann|Lett|Res|Assoc|Theor|Commun|Med|Proc|Trans|Conf|Rev|Mol|Cell|Biol)\b)");
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run())) {
    const std::string* journal = non_empty(*entry, "journal");
    if (!journal) continue;
    const std::string s = strip_latex(*journal);
    bool abbreviated = abbrev_re().contains(s);
    if (!abbreviated) {
      int bare = 0;
      Match m;
      for (size_t from = 0; bare < 2 && ABBREV_BAREWORD_RE.search(s, m, from); from = m.end()) ++bare;
      abbreviated = bare >= 2;
    }
    if (abbreviated)
      ctx.report(*entry, "Expand the journal name (e.g., 'J. Zoplin Meth.' \u2192 'Journal of Zoplin Methods').");
  }
}

void check_refs_006(BibContext& ctx) {
  static const Regex PACKAGE_LIKE_TITLE_RE(R"(^\{*\s*\{?[a-z][a-zA-Z0-9._]*\}?\s*:)");
  static const Regex AFTER_COLON_WORD_RE(R"(:\s*(\S+))");
  static const Regex AFTER_COLON_RE(R"(:\s*(.+))");
  static const Regex WS_SPLIT_RE(R"(\s+)");
  static const Regex PUNCT_TRIM_RE(R"(^[^A-Za-z]+|[^A-Za-z0-9]+$)");
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run())) {
    const std::string* title = non_empty(*entry, "title");
    if (!title) continue;
    const std::string stripped = strip_latex(*title);
    const std::vector<std::string_view> words = visible_words(stripped);
    if (words.empty() || (words.size() == 1 && is_all_lower(words[0]))) continue;

    Match m;
    if (!starts_with_markup(*title) && !PACKAGE_LIKE_TITLE_RE.search(*title, m) &&
        !word_is_uppercase_start(words[0])) {
      ctx.report(*entry, "Capitalize the first word of the title.");
      continue;
    }

    Match word;
    if (AFTER_COLON_WORD_RE.search(stripped, word)) {
      Match rest;
      const bool markup_follows =
          AFTER_COLON_RE.search(*title, rest) &&
          markup_title_re().match_at(after_opening_brace(rest.str(*title, 1), false), m);
      if (!markup_follows && !word_is_uppercase_start(word.str(stripped, 1))) {
        ctx.report(*entry, "Capitalize the first word after ':' in the title.");
        continue;
      }
    }

    std::string plain = without_markup(*title);
    plain.erase(std::remove_if(plain.begin(), plain.end(), [](char c) { return c == '{' || c == '}'; }),
                plain.end());
    std::vector<std::string_view> tokens;
    size_t from = 0;
    WS_SPLIT_RE.for_each(plain, [&](const Match& gap) {
      tokens.push_back(std::string_view(plain).substr(from, gap.start() - from));
      from = gap.end();
    });
    tokens.push_back(std::string_view(plain).substr(from));
    std::string found;
    int candidates = 0;
    for (size_t i = 1; i < tokens.size() && candidates < 3; ++i) {
      const std::string core = PUNCT_TRIM_RE.replace_all(tokens[i], "");
      if (core.empty() || !is_all_lower(core) || utf8_length(core) < 4 || is_stop_word(core) ||
          TERMS->r_packages.count(core))
        continue;
      if (candidates++) found += ", ";
      found += py_repr(tokens[i]);
    }
    if (candidates) ctx.report(*entry, "Capitalize the principal words in the title (found lowercase: " + found + ").");
  }
}

void check_refs_007(BibContext& ctx) {
  static const Regex NON_LETTER_RE(R"([^A-Za-z])");
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run())) {
    const std::string* journal = non_empty(*entry, "journal");
    if (!journal) continue;
    const std::string s = strip_latex(*journal);
    if (abbrev_re().contains(s)) continue;
    const std::vector<std::string_view> words = visible_words(s);
    for (size_t i = 0; i < words.size(); ++i) {
      if (i > 0 && is_journal_minor_word(utf8_lower(NON_LETTER_RE.replace_all(words[i], "")))) continue;
      if (word_is_uppercase_start(words[i])) continue;
      ctx.report(*entry, "Capitalize the principal words of the journal title in entry " + entry_name(*entry) + ".");
      break;
    }
  }
}

}  // namespace zop
