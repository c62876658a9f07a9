// Markup rules: language and package names in prose are wrapped in
// \proglang{} and \pkg{}; inline code and R's sentinel values in \code{}
// rather than bare or in \texttt{}; a section title with markup carries a
// plain-text optional argument.
//
// Every test below that looks around a word is bounded: fixed windows of
// bytes or characters, or per-line and per-document facts worked out once
// while the walk moves forward. A line of a megabyte of names therefore costs
// time in proportion to its length.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "terms/terms.hpp"
#include "tex/walk.hpp"
#include "util/bytes.hpp"
#include "util/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zop {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset `i` moved back (or forward) onto the start of a code point.
size_t back_to_boundary(std::string_view s, size_t i) {
  while (i > 0 && i < s.size() && is_continuation(s[i])) --i;
  return i;
}
size_t forward_to_boundary(std::string_view s, size_t i) {
  while (i < s.size() && is_continuation(s[i])) ++i;
  return i;
}

// `end` moved back over the white space (str.isspace) that ends s[0, end).
size_t rstrip_end(std::string_view s, size_t end) {
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && is_continuation(s[start])) --start;
    size_t i = start;
    if (!is_py_whitespace(utf8_next(s, i))) break;
    end = start;
  }
  return end;
}

// `start` moved forward over white space (str.isspace) and the given ASCII characters.
size_t skip_space_and(std::string_view s, size_t start, std::string_view also = {}) {
  while (start < s.size()) {
    if (also.find(s[start]) != std::string_view::npos) {
      ++start;
      continue;
    }
    size_t i = start;
    if (!is_py_whitespace(utf8_next(s, i))) break;
    start = i;
  }
  return start;
}

// The line of a document position: [start, end) without its line feed.
size_t line_start_of(const LineIndex& lines, size_t p) {
  auto it = std::lower_bound(lines.newlines.begin(), lines.newlines.end(), p);
  return it == lines.newlines.begin() ? 0 : *(it - 1) + 1;
}
size_t line_end_of(const CodePoints& chars, const LineIndex& lines, size_t p) {
  auto it = std::lower_bound(lines.newlines.begin(), lines.newlines.end(), p);
  return it == lines.newlines.end() ? chars.size() : *it;
}

std::string encode(const CodePoints& chars, size_t start, size_t end) {
  return chars.utf8(start, end);
}

// A test on whole document lines, worked out once per line: the walk asks
// about positions in document order, so remembering the last line suffices.
class LineMemo {
 public:
  template <class Test>
  bool get(size_t line_start, Test&& test) {
    if (line_start != line_) {
      line_ = line_start;
      value_ = test();
    }
    return value_;
  }

 private:
  size_t line_ = size_t(-1);
  bool value_ = false;
};

// ---------------------------------------------------------------------------
// Bare language and package names (ZOP-MARKUP-001, ZOP-MARKUP-002)

struct BareTermPatterns {
  Regex OPTION_KEY_RE{
      R"(\b(?:language|style|backgroundcolor|basicstyle|keywordstyle|commentstyle|stringstyle|columns|frame|caption|label|numbers|numberstyle|firstline|lastline|tabsize|breaklines|formatcom)\s*=\s*\z)"};
  Regex OF_THE_RE{R"((?i)of the\s*\z)"};
  Regex NEXT_WORD_RE{R"(^[A-Za-z]+)"};
  Regex POSSESSIVE_RE{R"([A-Za-z](?:'|\x{2019})s\z)"};
  Regex EPONYM_FOLLOWERS_RE{
      R"((?i)^[\s~]+(?:index|indices|statistic|statistics|criterion|criteria|step|steps)\b)"};
  Regex PREV_WORD_RE{R"(([A-Za-z]+)\s+\z)"};
  Regex ENUM_CHAIN_RE{R"(\b[A-Z]\b(?:\s*,\s*[A-Z]\b)+\s*(?:,\s*)?(?:or|and)\s+[A-Z]\b)"};
  // A capital letter standing alone, and the comma-separated run of such
  // letters that starts at one: the enumeration without its "and"/"or" tail.
  Regex LONE_CAPITAL_RE{R"(\b[A-Z]\b)"};
  Regex CAPITAL_RUN_RE{R"([A-Z]\b(?:\s*,\s*[A-Z]\b)*)"};
  Regex LABEL_WORDS_RE{label_words_pattern()};
  Regex MACRO_DEF_LINE_RE{
      R"(^[ \t]*\\(?:(?:re)?new(?:command|environment)|providecommand|def|DeclareMathOperator|DeclareRobustCommand|newcolumntype|newtheorem)\b)"};
  Regex MACRO_DEF_HEAD_BEFORE_BRACE_RE{
      R"(\\(?:(?:re)?new(?:command|environment)|providecommand|def|DeclareMathOperator|DeclareRobustCommand|newcolumntype|newtheorem)\*?(?:(?:\s|%[^\n]*\n)*(?:\{[^{}]*\}|\[[^\]]*\]|\\[A-Za-z@]+))*(?:\s|%[^\n]*\n)*\z)"};
  Regex TITLE_PKG_IDIOM_RE{R"(^\s*([a-z][A-Za-z0-9.]*)\s*(?::|--|\x{2014}|\z))"};
  Regex TITLE_PKG_SOURCE_RE{R"(\\title\s*\{\s*\\pkg\s*\{)"};

  static std::string label_words_pattern() {
    std::array<std::string_view, 23> words = {"arm",     "arms",   "class",        "classes",     "column",  "columns",
                                              "compartment", "compartments", "factor", "factors", "group",
                                              "groups",  "label",  "labels",       "letter",      "letters", "level",
                                              "levels",  "model",  "models",       "panel",       "panels",  "plate"};
    std::sort(words.begin(), words.end());
    std::string pattern = R"((?i)\b(?:)";
    for (size_t i = 0; i < words.size(); ++i) {
      if (i) pattern += '|';
      pattern += words[i];
    }
    return pattern + R"()\b)";
  }
};

const BareTermPatterns& bare_term_patterns() {
  static const BareTermPatterns P;
  return P;
}

bool is_label_word(std::string_view lower) {
  static constexpr std::array<std::string_view, 23> LABEL_WORDS = {
      "arm",    "arms",   "class",  "classes", "column",  "columns", "compartment", "compartments",
      "factor", "factors", "group", "groups",  "label",   "labels",  "letter",      "letters",
      "level",  "levels", "model",  "models",  "panel",   "panels",  "plate"};
  return among(LABEL_WORDS, lower);
}

bool is_generic_sandwich_follower(std::string_view lower) {
  static constexpr std::array<std::string_view, 27> FOLLOWERS = {
      "any",         "bread",      "coefficient", "coefficients", "construction", "covariance", "covariances",
      "estimator",   "estimators", "expression",  "expressions",  "form",         "forms",      "formula",
      "formulae",    "formulas",   "matrices",    "matrix",       "meat",         "method",     "methods",
      "product",     "products",   "type",        "types",        "variance",     "variances"};
  return among(FOLLOWERS, lower);
}

// Whether a file path starts at byte `x`: what `^[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)*\.[A-Za-z0-9]+`
// accepts there. Worked out for every offset of a text at once (right to
// left), so a long run of slashes and names is read once, not once per name.
class PathStarts {
 public:
  bool at(std::string_view text, size_t x) {
    if (!built_) build(text);
    return x < text.size() && is_segment_char(text[x]) && reaches_extension_[x + 1];
  }

 private:
  static bool is_segment_char(char c) { return is_ascii_alnum(c) || c == '_' || c == '.' || c == '-'; }

  // reaches_extension_[k]: a path that has been valid up to byte k continues
  // without an empty segment to a `.` + alphanumeric that ends a segment.
  void build(std::string_view text) {
    built_ = true;
    const size_t n = text.size();
    reaches_extension_.assign(n + 1, 0);
    for (size_t k = n; k-- > 0;) {
      const char c = text[k];
      if (c == '.' && k + 1 < n && is_ascii_alnum(text[k + 1]) && k >= 1 && is_segment_char(text[k - 1])) {
        reaches_extension_[k] = 1;
      } else if (is_segment_char(c) || (c == '/' && !(k >= 1 && text[k - 1] == '/'))) {
        reaches_extension_[k] = reaches_extension_[k + 1];
      }
    }
  }

  bool built_ = false;
  std::vector<uint8_t> reaches_extension_;
};

// The matches of ENUM_CHAIN_RE in a text, as Python's finditer finds them.
// A start letter fails exactly when its run of comma-separated capitals is
// not followed by "and"/"or" and a capital; every later letter of the same
// run shares that tail and fails too, so the search resumes after the run
// instead of rescanning it from each letter.
// The ASCII blanks of \s, and the ASCII characters of \w.
bool is_ascii_regex_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_ascii_word_char(char c) { return is_ascii_alnum(c) || c == '_'; }

// The first capital letter standing alone (\b[A-Z]\b) at or after byte
// `pos`, or npos. ASCII neighbours decide by themselves; a letter next to
// another character is left to the pattern, whose word characters are
// Unicode's.
size_t next_lone_capital(std::string_view text, size_t pos) {
  const BareTermPatterns& P = bare_term_patterns();
  const size_t n = text.size();
  for (size_t i = pos; i < n; ++i) {
    if (text[i] < 'A' || text[i] > 'Z') continue;
    const char before = i > 0 ? text[i - 1] : ' ';
    const char after = i + 1 < n ? text[i + 1] : ' ';
    if (is_ascii_word_char(before) || is_ascii_word_char(after)) continue;
    const bool ascii = static_cast<unsigned char>(before) < 0x80 && static_cast<unsigned char>(after) < 0x80;
    Match m;
    if (ascii || P.LONE_CAPITAL_RE.match_at(text, m, i)) return i;
  }
  return std::string_view::npos;
}

std::vector<std::pair<size_t, size_t>> enumeration_chains(std::string_view text) {
  const BareTermPatterns& P = bare_term_patterns();
  std::vector<std::pair<size_t, size_t>> out;
  Match m;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t i = next_lone_capital(text, pos);
    if (i == std::string_view::npos) break;
    // A chain goes on with a comma after the letter. Without one (ASCII
    // blanks aside) the run is the letter alone and no chain starts here.
    size_t k = i + 1;
    while (k < text.size() && is_ascii_regex_space(text[k])) ++k;
    if (k >= text.size() || (text[k] != ',' && static_cast<unsigned char>(text[k]) < 0x80)) {
      pos = i + 1;
      continue;
    }
    if (!P.CAPITAL_RUN_RE.match_at(text, m, i)) {
      pos = i + 1;
      continue;
    }
    const size_t run_end = m.end();
    // The tail lies within a few characters of the run; matching in a window
    // that ends there keeps the engine from searching the rest of the text
    // for the comma the pattern requires.
    size_t tail = skip_space_and(text, run_end);
    if (tail < text.size() && text[tail] == ',') tail = skip_space_and(text, tail + 1);
    const size_t window = std::min(text.size(), skip_space_and(text, tail + 3) + 16);
    if (P.ENUM_CHAIN_RE.match_at(text.substr(0, window), m, i)) {
      out.emplace_back(m.start(), m.end());
      pos = m.end();
    } else {
      pos = std::max(run_end, i + 1);
    }
  }
  return out;
}

// The innermost `{` still open at a position, as a backward scan of at most
// kBraceScan characters finds it (braces after an odd run of backslashes do
// not count). Positions asked in increasing order are answered from one
// forward pass with a stack of open braces; that gives the backward scan's
// answer whenever the brace lies inside its window, and none otherwise.
class OpenBraces {
 public:
  static constexpr size_t kBraceScan = 4000;

  explicit OpenBraces(const CodePoints& chars) : chars_(chars) {}

  std::optional<size_t> innermost(size_t p) {
    if (p < at_) return scan_back(p);
    if (p - at_ > kBraceScan) {
      // Only the window before p decides the answer: a brace open at p that
      // lies in the window is open too for a pass started at the window's
      // start, and a brace the window holds is closed within it for either
      // pass. So the pass skips ahead, knowing only how many backslashes
      // end right before the window.
      at_ = p - kBraceScan;
      open_.clear();
      backslashes_ = 0;
      while (backslashes_ < at_ && chars_[at_ - backslashes_ - 1] == '\\') ++backslashes_;
    }
    chars_.visit([&](const auto* c) { advance(c, p); });
    if (open_.empty() || open_.back() + kBraceScan < p) return std::nullopt;
    return open_.back();
  }

 private:
  // The forward pass up to p. It keeps its state in locals, and steps over
  // characters other than `\\`, `{` and `}` several at once.
  static constexpr size_t kBlock = 8;
  // Whether the kBlock characters from c hold none of `\\`, `{` and `}`.
  template <class Wide>
  static bool plain_block(const Wide* c) {
    bool plain = true;
    for (size_t k = 0; k < kBlock; ++k) plain &= c[k] != '\\' && c[k] != '{' && c[k] != '}';
    return plain;
  }

  // Code points decoded into two or four bytes each.
  template <class Wide>
  void advance(const Wide* c, size_t p) {
    size_t at = at_, backslashes = backslashes_;
    while (at < p) {
      if (p - at >= kBlock && plain_block(c + at)) {
        at += kBlock;
        backslashes = 0;
        continue;
      }
      const size_t stop = std::min(p, at + kBlock);
      for (; at < stop; ++at) step(c[at], at, backslashes);
    }
    at_ = at;
    backslashes_ = backslashes;
  }

  // One byte per code point (an ASCII or Latin text), sixteen at a time: a
  // block's backslashes and braces are found at once and stepped over in order.
  void advance(const unsigned char* c, size_t p) {
    size_t at = at_, backslashes = backslashes_;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\'), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    while (p - at >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + at));
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, backslash), _mm_cmpeq_epi8(block, open)),
                                        _mm_cmpeq_epi8(block, close));
      unsigned mask = unsigned(_mm_movemask_epi8(hits));
      size_t next = at;  // the first byte of the block not stepped over yet
      while (mask) {
        const size_t k = at + size_t(__builtin_ctz(mask));
        if (k != next) backslashes = 0;  // other characters end a run of backslashes
        step(c[k], k, backslashes);
        next = k + 1;
        mask &= mask - 1;
      }
      if (next != at + 16) backslashes = 0;
      at += 16;
    }
#endif
    for (; at < p; ++at) step(c[at], at, backslashes);
    at_ = at;
    backslashes_ = backslashes;
  }

  [[gnu::always_inline]] void step(char32_t ch, size_t at, size_t& backslashes) {
    if (ch == '\\') {
      ++backslashes;
      return;
    }
    if ((ch == '{' || ch == '}') && backslashes % 2 == 0) {
      if (ch == '{') open_.push_back(at);
      else if (!open_.empty()) open_.pop_back();
    }
    backslashes = 0;
  }

  bool escaped(size_t i) const {
    size_t run = 0;
    while (i > run && chars_[i - run - 1] == '\\') ++run;
    return run % 2 == 1;
  }

  std::optional<size_t> scan_back(size_t p) const {
    size_t level = 0;
    const size_t stop = p > kBraceScan ? p - kBraceScan : 0;
    for (size_t i = p; i-- > stop;) {
      const char32_t c = chars_[i];
      if ((c != '{' && c != '}') || escaped(i)) continue;
      if (c == '}') {
        ++level;
      } else if (level == 0) {
        return i;
      } else {
        --level;
      }
    }
    return std::nullopt;
  }

  const CodePoints& chars_;
  size_t at_ = 0;
  size_t backslashes_ = 0;
  std::vector<size_t> open_;
};

// Whether the one-letter word at [start, end) fills a table cell: `&` (or
// `&` and opening braces) before it on its line, and `&` or `\\` (after
// closing braces) behind it.
bool is_table_cell_letter(const CodePoints& chars, size_t start, size_t end) {
  size_t i = start;
  while (i > 0 && chars[i - 1] != '\n' && is_py_whitespace(chars[i - 1])) --i;
  while (i > 0 && chars[i - 1] == '{') --i;
  if (i == 0 || chars[i - 1] != '&') return false;
  size_t j = end;
  while (j < chars.size() && chars[j] != '\n' && is_py_whitespace(chars[j])) ++j;
  while (j < chars.size() && chars[j] == '}') ++j;
  if (j >= chars.size()) return false;
  return chars[j] == '&' || (chars[j] == '\\' && j + 1 < chars.size() && chars[j + 1] == '\\');
}

// The tokens of for_each_ascii_token(text, more, f) that start with one of
// the letters `first`, in order: for rules that look only at tokens with a
// few rare first letters. Other bytes are passed over sixteen at a
// time; the run of token characters around a hit is read back to its start
// once, to see whether the hit begins the run's token.
template <size_t N, class More, class F>
void for_each_ascii_token_from(std::string_view text, const std::array<char, N>& first, More more, F&& f) {
  auto continues = [&](char c) { return is_ascii_alnum(c) || more(c); };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;  // i == 0, or text[i - 1] continues no token
  while (i < n) {
    const size_t hit = find_any_byte(bytes, i, n, first);
    if (hit >= n) return;
    // A run of token characters holds one token: from its first letter to its end.
    size_t run = hit;
    while (run > i && continues(text[run - 1])) --run;
    while (!is_ascii_letter(text[run])) ++run;  // stops at the hit at the latest
    size_t end = hit + 1;
    while (end < n && continues(text[end])) ++end;
    if (run == hit) f(hit, end);
    i = end + 1;
  }
}

struct BareTermRule {
  const ShapeFiltered<TermSet>& names;
  std::string_view macro;  // "proglang" or "pkg"
  bool initials;           // a one-letter name followed by "." is an initial
};

// The per-node exceptions to a listed name W at bytes [s, e) of `text`.
class NodeExceptions {
 public:
  NodeExceptions(std::string_view text, bool in_bibliography) : text_(text), in_bibliography_(in_bibliography) {}

  bool skip(std::string_view w, size_t s, size_t e, bool initials) {
    const BareTermPatterns& P = bare_term_patterns();
    const bool one = w.size() == 1;
    const char after = e < text_.size() ? text_[e] : '\0';
    const char before = s > 0 ? text_[s - 1] : '\0';
    if (one && in_bibliography_) return true;
    if (initials && one && after == '.') return true;
    if (after == '^') return true;
    if (before == '.' || before == '/') return true;
    if (after == '/' && paths_.at(text_, e + 1)) return true;
    const size_t option_from = s < 50 ? 0 : back_to_boundary(text_, s - 50);
    if (may_end_in_equals(option_from, s) && P.OPTION_KEY_RE.contains(text_.substr(option_from, s - option_from)))
      return true;
    if (w == "sandwich" && generic_sandwich(s, e)) return true;
    return one && letter_label(s, e);
  }

 private:
  // The patterns below are tried only where a byte test allows a match:
  // most candidates fail the test, and a regex call costs far more.

  // Whether a byte may belong to a \s of the patterns: an ASCII blank, or
  // any byte of a multi-byte character (some of which are blanks).
  static bool may_be_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || static_cast<unsigned char>(c) >= 0x80;
  }

  // Whether text_[from, to) may end in "=" and blanks, as OPTION_KEY_RE requires.
  bool may_end_in_equals(size_t from, size_t to) const {
    while (to > from && may_be_blank(text_[to - 1])) --to;
    return to > from && text_[to - 1] == '=';
  }

  // "of the sandwich", or "sandwich" followed by a word such as estimator.
  bool generic_sandwich(size_t s, size_t e) const {
    const BareTermPatterns& P = bare_term_patterns();
    const size_t blank_from = rstrip_end(text_, s);
    const size_t from = blank_from < 8 ? 0 : back_to_boundary(text_, blank_from - 8);
    if (P.OF_THE_RE.contains(text_.substr(from, s - from))) return true;
    size_t j = e;
    while (j < text_.size() && std::string_view("\t\n\v\f\r *_").find(text_[j]) != std::string_view::npos) ++j;
    // The longest generic follower has 12 letters: a longer word is none of them.
    Match m;
    const std::string_view rest = text_.substr(j, 16);
    return P.NEXT_WORD_RE.search(rest, m) && is_generic_sandwich_follower(ascii_lower(m.str(rest)));
  }

  // A letter that names something else: Miller's C, the C index, panel R,
  // panels A, B and R.
  bool letter_label(size_t s, size_t e) {
    const BareTermPatterns& P = bare_term_patterns();
    const size_t stripped = rstrip_end(text_, s);
    const size_t possessive_from = stripped < 8 ? 0 : back_to_boundary(text_, stripped - 8);
    if (stripped > possessive_from && text_[stripped - 1] == 's' &&
        P.POSSESSIVE_RE.contains(text_.substr(possessive_from, stripped - possessive_from)))
      return true;
    if (e < text_.size() && (may_be_blank(text_[e]) || text_[e] == '~')) {
      const size_t follower_at = skip_space_and(text_, e, "~");
      if (P.EPONYM_FOLLOWERS_RE.contains(text_.substr(e, follower_at - e + 32))) return true;
    }
    // The longest label word has 12 letters; a window of 14 letters before the
    // blanks captures either the whole previous word or one too long to be one.
    const size_t word_from = stripped < 14 ? 0 : back_to_boundary(text_, stripped - 14);
    Match m;
    if (s > word_from && may_be_blank(text_[s - 1]) && P.PREV_WORD_RE.search(text_.substr(word_from, s - word_from), m) &&
        is_label_word(ascii_lower(m.str(text_.substr(word_from, s - word_from), 1))))
      return true;
    return in_labelled_enumeration(s);
  }

  bool in_labelled_enumeration(size_t s) {
    if (!chains_) chains_ = enumeration_chains(text_);
    // Chains do not overlap: the one that could contain s starts last at or before it.
    auto it = std::upper_bound(chains_->begin(), chains_->end(), s,
                               [](size_t v, const std::pair<size_t, size_t>& c) { return v < c.first; });
    if (it == chains_->begin()) return false;
    const auto [start, end] = *(it - 1);
    if (start + 40 < s || end <= s) return false;
    const BareTermPatterns& P = bare_term_patterns();
    const size_t before = start < 24 ? 0 : forward_to_boundary(text_, start - 24);
    const size_t after = back_to_boundary(text_, std::min(text_.size(), end + 24));
    return P.LABEL_WORDS_RE.contains(text_.substr(before, start - before)) ||
           P.LABEL_WORDS_RE.contains(text_.substr(end, after - end));
  }

  std::string_view text_;
  bool in_bibliography_;
  PathStarts paths_;
  std::optional<std::vector<std::pair<size_t, size_t>>> chains_;
};

// The document-level exceptions: macro definitions, `\&`, table cells.
class DocumentExceptions {
 public:
  DocumentExceptions(const ParsedTex& doc, const LineIndex& lines) : doc_(doc), lines_(lines), braces_(doc.chars) {}

  bool skip(size_t p, size_t end) {
    const CodePoints& chars = doc_.chars;
    if (on_definition_line(p)) return true;
    if (in_definition_body(p)) return true;
    if ((end + 2 <= chars.size() && chars[end] == '\\' && chars[end + 1] == '&') ||
        (p >= 2 && chars[p - 2] == '\\' && chars[p - 1] == '&'))
      return true;
    return end - p == 1 && is_table_cell_letter(chars, p, end);
  }

 private:
  bool on_definition_line(size_t p) {
    const CodePoints& chars = doc_.chars;
    const size_t start = line_start_of(lines_, p);
    return definition_line_.get(start, [&] {
      // The pattern reads leading blanks and at most 22 characters after them.
      size_t i = start;
      while (i < chars.size() && (chars[i] == ' ' || chars[i] == '\t')) ++i;
      size_t end = i;
      while (end < chars.size() && end < i + 32 && chars[end] != '\n') ++end;
      return bare_term_patterns().MACRO_DEF_LINE_RE.contains(encode(chars, start, end));
    });
  }

  bool in_definition_body(size_t p) {
    const std::optional<size_t> brace = braces_.innermost(p);
    if (!brace) return false;
    if (*brace != head_brace_) {
      head_brace_ = *brace;
      const size_t from = *brace < 120 ? 0 : *brace - 120;
      head_is_definition_ =
          bare_term_patterns().MACRO_DEF_HEAD_BEFORE_BRACE_RE.contains(encode(doc_.chars, from, *brace));
    }
    return head_is_definition_;
  }

  const ParsedTex& doc_;
  const LineIndex& lines_;
  OpenBraces braces_;
  LineMemo definition_line_;
  size_t head_brace_ = size_t(-1);
  bool head_is_definition_ = false;
};

void check_bare_terms(TexContext& ctx, const BareTermRule& rule) {
  const ParsedTex& doc = ctx.doc();
  DocumentExceptions document(doc, ctx.lines());
  const std::string wrap_open = "\\" + std::string(rule.macro) + "{";
  for (const ProseText& prose_text : ctx.facts().prose_words()) {
    const std::string_view text = prose_text.text();
    NodeExceptions exceptions(text, prose_text.in_bibliography);
    size_t counted = 0;  // code points are counted up to this byte
    size_t chars_before = 0;
    auto position_of = [&](size_t byte) {
      chars_before += utf8_length(text.substr(counted, byte - counted));
      counted = byte;
      return prose_text.pos + chars_before;
    };
    size_t next_dash = text.find('-');  // the first hyphen at or after the current token, or npos
    for_each_ascii_token(text, [](char c) { return c == '+' || c == '-'; }, [&](size_t start, size_t stop) {
      const std::string_view w = text.substr(start, stop - start);
      if (rule.names.contains(w)) {
        if (exceptions.skip(w, start, stop, rule.initials)) return;
        const size_t p = position_of(start);
        const size_t end = p + w.size();  // names are ASCII
        if (document.skip(p, end)) return;
        const std::string word(w);
        ctx.report(p, "Wrap " + py_repr(word) + " in " + wrap_open + word + "}.",
               Fix{wrap_open + word + "}", "wrap " + word + " in " + wrap_open + "}", p, end});
        return;
      }
      // Few tokens hold a hyphen: the text's next one is looked up once and
      // serves every token up to it.
      if (next_dash < start) next_dash = text.find('-', start);
      if (next_dash >= stop) return;
      const size_t dash = next_dash - start;
      const std::string_view x = w.substr(0, dash);
      if (!rule.names.contains(x)) return;
      const std::string tail = ascii_lower(w.substr(dash + 1));
      if (tail == "package" || tail == "packages" || tail == "squared") return;
      const size_t p = position_of(start);
      const std::string name(x);
      ctx.report(p,
             "Wrap " + py_repr(name) + " in " + wrap_open + name + "} (found bare in " + py_repr(w) + ").",
             Fix{wrap_open + name + "}", "wrap " + name + " in " + wrap_open + "}", p, p + x.size()});
    });
  }
}

// A title that opens with a package name and a colon: \title{ggplot2: ...}.
void check_title_package_idiom(TexContext& ctx) {
  const BareTermPatterns& P = bare_term_patterns();
  const ParsedTex& doc = ctx.doc();
  // Where the source holds \title{\pkg{, as code-point spans. The matches
  // cannot overlap, so those of the whole source are those of every title's
  // own text; one scan serves titles nested in titles.
  std::optional<std::vector<std::pair<size_t, size_t>>> pkg_titles;
  auto wraps_package = [&](const Node& title) {
    if (!pkg_titles) {
      pkg_titles.emplace();
      const ByteToCp to_cp(doc.source);
      P.TITLE_PKG_SOURCE_RE.for_each(
          doc.source, [&](const Match& m) { pkg_titles->emplace_back(to_cp(m.start()), to_cp(m.end())); });
    }
    auto it = std::lower_bound(pkg_titles->begin(), pkg_titles->end(), std::pair<size_t, size_t>(title.pos, 0));
    return it != pkg_titles->end() && it->second <= title.end();
  };
  for_each_site(ctx.facts().macros_named("title"), [&](Slots, size_t, const Node& node) {
    const Slots args = node.args();
    const auto group = std::find_if(args.begin(), args.end(), [](const Node& a) { return a.kind == NodeKind::Group; });
    if (group == args.end()) return;
    std::string lead;
    for (const Node& child : group->nodes()) {
      if (child.kind == NodeKind::Macro) break;
      if (child.kind == NodeKind::Chars || child.kind == NodeKind::Specials) lead += child.text();
    }
    const std::string_view stripped = std::string_view(lead).substr(skip_space_and(lead, 0));
    Match m;
    if (!P.TITLE_PKG_IDIOM_RE.search(stripped, m) || wraps_package(node)) return;
    const std::string name(m.str(stripped, 1));
    ctx.report(node.pos,
               "Wrap the leading package name " + py_repr(name) + " in \\pkg{" + name + "} in the \\title{} body.");
  });
}

// ---------------------------------------------------------------------------
// Inline code and sentinels (ZOP-MARKUP-003)

bool is_algorithm_env(std::string_view name) {
  static constexpr std::array<std::string_view, 7> ALGORITHM_ENVS = {
      "ALC@g", "algorithm", "algorithmic", "algorithm2e", "algorithmicx", "algorithmial", "pseudocode"};
  return among(ALGORITHM_ENVS, name);
}

bool is_r_sentinel(std::string_view word) {
  static constexpr std::array<std::string_view, 8> SENTINELS = {
      "NA", "NULL", "TRUE", "FALSE", "NA_real_", "NA_integer_", "NA_complex_", "NA_character_"};
  // Most words fail at once: every sentinel opens with N, T or F and a second capital.
  if (word.size() < 2 || (word[0] != 'N' && word[0] != 'T' && word[0] != 'F') || word[1] < 'A' || word[1] > 'Z')
    return false;
  return among(SENTINELS, word);
}

struct CodePatterns {
  Regex WRAPPER_DEF_RE{
      R"(\\(?:def\s*\\([A-Za-z@]+)|(?:re)?newcommand\*?\s*\{\s*\\([A-Za-z@]+)\s*\})[^\n]*?(?:\\lstinline\b|\\(?:e|E)?[vV]erb\b|\\mintinline\b|\\texttt\s*\{\s*#|\\code\s*\{\s*#))"};
  // The definition head of WRAPPER_DEF_RE alone.
  Regex WRAPPER_HEAD_RE{R"(\\(?:def\s*\\[A-Za-z@]+|(?:re)?newcommand\*?\s*\{\s*\\[A-Za-z@]+\s*\}))"};
  Regex FUNCTION_CALL_RE{R"(\b[a-zA-Z][a-zA-Z0-9_.]*\(\s*\))"};
  Regex EMPTY_CALL_PARENS_RE{R"(\(\s*\))"};
  Regex OPEN_CODE_MACRO_RE{R"(\\(?:code|texttt|pkg|proglang|verb|fct|command|samp|file)\*?\{[^{}]*\z)"};
  Regex CODE_MACRO_REDEF_RE{
      R"(\\(?:(?:re)?newcommand|providecommand|def|DeclareRobustCommand)\b\*?\s*\{?\s*\\(?:code|pkg|proglang)\b)"};
  Regex EMAIL_RE{R"(^[\w.+-]+@[\w-]+\.[\w.-]+\z)"};
  Regex URL_RE{R"(^(?:https?://|www\.|ftp://))"};
  Regex DOI_RE{R"(^10\.\d{4,}/)"};
  Regex NUM_LABEL_RE{R"(^\d+:?\z)"};
};

const CodePatterns& code_patterns() {
  static const CodePatterns P;
  return P;
}

// The names of the macros a document defines, on one line, as code wrappers:
// the finditer matches of WRAPPER_DEF_RE over its source. A definition head
// whose line holds no code marker after it fails, and so does every later
// head on that line, whose end lies at or after its end; they are dismissed
// without reading the rest of the line again.
std::set<std::string, std::less<>> collect_wrapper_macros(std::string_view source) {
  const CodePatterns& P = code_patterns();
  std::set<std::string, std::less<>> names;
  Match head, m;
  size_t pos = 0;
  size_t dead_from = 1, dead_to = 0;  // heads ending in [dead_from, dead_to] fail
  while (pos < source.size() && P.WRAPPER_HEAD_RE.search(source, head, pos)) {
    pos = head.start() + 1;
    if (head.end() >= dead_from && head.end() <= dead_to) continue;
    size_t line_end = source.find('\n', head.end());
    if (line_end == std::string_view::npos) line_end = source.size();
    if (!P.WRAPPER_DEF_RE.match_at(source.substr(0, line_end), m, head.start())) {
      dead_from = head.end();
      dead_to = line_end;
      continue;
    }
    names.emplace(m.str(source, m.matched(1) ? 1 : 2));
    pos = m.end();
  }
  return names;
}

bool texttt_is_noncode(std::string_view text) {
  const CodePatterns& P = code_patterns();
  const std::string_view t = py_strip(text);
  return P.EMAIL_RE.contains(t) || P.URL_RE.contains(t) || t.find("//") != std::string_view::npos ||
         P.DOI_RE.contains(t) || P.NUM_LABEL_RE.contains(t);
}

// What the line of a position holds up to it: the last brace, the last `]`,
// and the `[` of the last `\caption[`, `\section[`, ... opener. The state
// starts afresh at the line of each position asked about, so only lines that
// hold a question are read, and positions asked in increasing order read
// each character of such a line once.
class LineState {
 public:
  LineState(const CodePoints& chars, const LineIndex& lines) : chars_(chars), lines_(lines) {}

  // The position lies in an optional argument of \caption, a sectioning
  // command or \part opened earlier on its line and not closed yet.
  bool in_short_optarg(size_t p) {
    advance(p);
    return opener_ != kNone && (close_ == kNone || opener_ > close_);
  }

  // The position follows an unclosed \code{, \texttt{, \pkg{, ... on its line.
  bool after_open_code_macro(size_t p) {
    advance(p);
    if (brace_ == kNone || chars_[brace_] != '{') return false;
    // The opener is at most `\proglang*` before its brace; nothing after the
    // brace can stop the pattern, which rejects only braces there.
    const size_t from = std::max(line_, brace_ >= 10 ? brace_ - 10 : 0);
    return code_patterns().OPEN_CODE_MACRO_RE.contains(encode(chars_, from, brace_ + 1));
  }

 private:
  static constexpr size_t kNone = size_t(-1);

  void advance(size_t p) {
    const size_t start = line_start_of(lines_, p);
    if (start != line_ || p < at_) {
      at_ = line_ = start;
      brace_ = close_ = opener_ = kNone;
    }
    for (; at_ < p; ++at_) {
      const char32_t c = chars_[at_];
      if (c == '{' || c == '}') {
        brace_ = at_;
      } else if (c == ']') {
        close_ = at_;
      } else if (c == '[' && opens_short_optarg(at_)) {
        opener_ = at_;
      }
    }
  }

  bool ends_with(size_t end, std::u32string_view word) const {
    return end >= line_ + word.size() && chars_.has_at(end - word.size(), word);
  }

  // `\caption[`, `\(sub)*section[`, `\paragraph[`, `\subparagraph[`,
  // `\chapter[`, `\part[`, each with an optional star, ending at `bracket`.
  bool opens_short_optarg(size_t bracket) const {
    size_t end = bracket;
    if (end > line_ && chars_[end - 1] == '*') --end;
    auto backslash_before = [&](size_t start) { return start > line_ && chars_[start - 1] == '\\'; };
    for (std::u32string_view name : {U"caption", U"paragraph", U"subparagraph", U"chapter", U"part"})
      if (ends_with(end, name) && backslash_before(end - name.size())) return true;
    if (!ends_with(end, U"section")) return false;
    end -= 7;
    while (true) {
      if (backslash_before(end)) return true;
      if (!ends_with(end, U"sub")) return false;
      end -= 3;
    }
  }

  const CodePoints& chars_;
  const LineIndex& lines_;
  size_t at_ = 0;
  size_t line_ = 0;
  size_t brace_ = kNone;
  size_t close_ = kNone;
  size_t opener_ = kNone;
};

// The matches of FUNCTION_CALL_RE in a text, in order. Every match ends in
// empty parentheses; the name before them is the leftmost letter of the run
// of name characters at which a word starts, so each run is read once.
template <class F>
void for_each_function_call(std::string_view text, F&& f) {
  const CodePatterns& P = code_patterns();
  if (text.find('(') == std::string_view::npos) return;  // no call without parentheses
  auto is_name_char = [](char c) { return is_ascii_alnum(c) || c == '_' || c == '.'; };
  size_t done = 0;  // matches do not overlap: none starts before the last one's end
  P.EMPTY_CALL_PARENS_RE.for_each(text, [&](const Match& parens) {
    size_t run = parens.start();
    while (run > done && is_name_char(text[run - 1])) --run;
    Match m;
    for (size_t i = run; i < parens.start(); ++i) {
      if (!is_ascii_letter(text[i]) || (i > run && text[i - 1] != '.')) continue;
      if (P.FUNCTION_CALL_RE.match_at(text, m, i) && m.end() == parens.end()) {
        f(m);
        done = m.end();
        return;
      }
    }
  });
}

// Position spans of the subtrees some nodes head, asked whether a position
// lies in one. A node's subtree covers its own span; a macro's also covers
// the group right after it, which the walks count as its argument (nothing
// lies between the two). Spans of a tree nest, so a node lies in a subtree
// exactly when its position lies in the subtree's span.
class SubtreeSpans {
 public:
  void add(const SiteSelection& sites) {
    for (const Site& site : sites) add(site);
  }
  void add(const Site& site) {
    const Node& node = site.node();
    size_t end = node.end();
    if (node.kind == NodeKind::Macro && site.index + 1 < site.count) {
      const Node& next = site.siblings()[site.index + 1];
      if (next.kind == NodeKind::Group) end = std::max(end, next.end());
    }
    if (node.pos < end) spans_.emplace_back(node.pos, end);
  }
  // Called once, after the last add.
  void seal() {
    std::sort(spans_.begin(), spans_.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (const auto& s : spans_) {
      if (!merged.empty() && s.first <= merged.back().second) merged.back().second = std::max(merged.back().second, s.second);
      else merged.push_back(s);
    }
    spans_ = std::move(merged);
  }
  bool contains(size_t p) const {
    auto it = std::upper_bound(spans_.begin(), spans_.end(), p,
                               [](size_t v, const std::pair<size_t, size_t>& s) { return v < s.first; });
    return it != spans_.begin() && p < (it - 1)->second;
  }

 private:
  std::vector<std::pair<size_t, size_t>> spans_;
};

constexpr std::array<std::string_view, 4> INDEX_LIKE = {"index", "glsadd", "glossary", "nomenclature"};

// Where ZOP-MARKUP-003 looks at no prose: the bibliography, an algorithm, a
// code wrapper macro or an index entry.
SubtreeSpans prose_skips(const TexFacts& facts, const std::set<std::string, std::less<>>& wrappers) {
  SubtreeSpans skips;
  for (const Site& site : facts.environment_sites())
    if (site.node().is_env("thebibliography") || is_algorithm_env(site.node().name())) skips.add(site);
  for (std::string_view name : INDEX_LIKE) skips.add(facts.macros_named(name));
  for (const std::string& name : wrappers) skips.add(facts.macros_named(name));
  skips.seal();
  return skips;
}

// Where it looks at no \texttt: verbatim material, the bibliography, an
// algorithm, code markup or an index entry.
SubtreeSpans texttt_skips(const TexFacts& facts) {
  SubtreeSpans skips;
  for (const Site& site : facts.environment_sites()) {
    const Node& env = site.node();
    if (env.is_env("thebibliography") || is_algorithm_env(env.name()) || is_verbatim_ancestor(&env)) skips.add(site);
  }
  for (std::string_view name : INDEX_LIKE) skips.add(facts.macros_named(name));
  for (std::string_view name : {"verb", "code"}) skips.add(facts.macros_named(name));  // the verbatim macros
  for (std::string_view name : code_markup_macro_names()) skips.add(facts.macros_named(name));
  skips.seal();
  return skips;
}

void check_code_markup(TexContext& ctx) {
  const ParsedTex& doc = ctx.doc();
  const LineIndex& lines = ctx.lines();
  const CodePatterns& P = code_patterns();
  const CodePoints& chars = doc.chars;
  const auto wrappers = collect_wrapper_macros(doc.source);
  LineState line_state(chars, lines);
  LineMemo redefinition;
  auto is_code_macro_redefinition = [&](size_t p) {
    const size_t start = line_start_of(lines, p);
    return redefinition.get(start, [&] {
      return P.CODE_MACRO_REDEF_RE.contains(encode(chars, start, line_end_of(chars, lines, p)));
    });
  };
  // Worked out when the first candidate needs them.
  std::optional<SubtreeSpans> skip_texttt, skip_prose;

  // Prose context is not required: \texttt in a caption, title or table counts too.
  for_each_site(ctx.facts().macros_named("texttt"), [&](Slots siblings, size_t index, const Node& node) {
    if (!skip_texttt) skip_texttt.emplace(texttt_skips(ctx.facts()));
    if (skip_texttt->contains(node.pos)) return;
    if (line_state.in_short_optarg(node.pos) || is_code_macro_redefinition(node.pos)) return;
    const std::string arg(py_strip(macro_args_text(node, siblings, index)));
    if (texttt_is_noncode(arg)) return;
    std::string suggestion;
    std::string_view macro = "code";
    if (TERMS->languages.contains(arg)) {
      suggestion = "\\texttt{" + arg + "} names a programming language; wrap as \\proglang{" + arg + "}.";
      macro = "proglang";
    } else if (TERMS->r_packages.contains(arg)) {
      suggestion = "\\texttt{" + arg + "} names an R package; wrap as \\pkg{" + arg + "}.";
      macro = "pkg";
    } else {
      suggestion =
          "Replace \\texttt{...} with the appropriate ZOP markup: \\code{...} for inline code, \\pkg{...} for "
          "package names, \\proglang{...} for language names.";
    }
    const std::string replacement = "\\" + std::string(macro);
    ctx.report(node.pos, std::move(suggestion),
               Fix{replacement, "replace \\texttt with " + replacement, node.pos, node.pos + 7});
  });

  struct Candidate {
    size_t position;
    std::string word;
    bool reported = false;
  };
  std::vector<Candidate> calls, sentinels;
  for (const ProseText& prose_text : ctx.facts().prose_words()) {
    if (prose_text.in_bibliography) continue;
    const std::string_view text = prose_text.text();
    const size_t pos = prose_text.pos;
    // Code-point offsets are counted only for a text that holds a candidate.
    std::optional<ByteToCp> byte_to_cp;
    auto to_cp = [&](size_t byte) {
      if (!byte_to_cp) byte_to_cp.emplace(text);
      return (*byte_to_cp)(byte);
    };
    calls.clear();
    sentinels.clear();
    for_each_function_call(text, [&](const Match& m) {
      calls.push_back({pos + to_cp(m.start()), std::string(m.str(text))});
    });
    static constexpr std::array<char, 3> kSentinelFirst = {'N', 'T', 'F'};
    for_each_ascii_token_from(text, kSentinelFirst, [](char c) { return c == '_'; }, [&](size_t start, size_t stop) {
      const std::string_view token = text.substr(start, stop - start);
      if (!is_r_sentinel(token)) return;
      const size_t before = rstrip_end(text, start);
      if (before > 0 && text[before - 1] == '=') return;  // an argument default: na.rm = TRUE
      const std::string_view rest = text.substr(stop);
      if (rest.starts_with('\'') || rest.starts_with("\u2019")) return;  // NA's, quotations
      sentinels.push_back({pos + to_cp(start), std::string(token)});
    });
    if (calls.empty() && sentinels.empty()) continue;
    if (!skip_prose) skip_prose.emplace(prose_skips(ctx.facts(), wrappers));
    if (skip_prose->contains(pos)) continue;
    // The line tests are asked in position order, calls and sentinels merged.
    size_t i = 0, j = 0;
    while (i < calls.size() || j < sentinels.size()) {
      if (j == sentinels.size() || (i < calls.size() && calls[i].position <= sentinels[j].position)) {
        Candidate& c = calls[i++];
        c.reported = !line_state.after_open_code_macro(c.position) && !line_state.in_short_optarg(c.position);
      } else {
        Candidate& c = sentinels[j++];
        c.reported = !line_state.in_short_optarg(c.position);
      }
    }
    for (const Candidate& c : calls)
      if (c.reported) ctx.report(c.position, "Wrap " + py_repr(c.word) + " in \\code{" + c.word + "}.", std::nullopt);
    for (const Candidate& c : sentinels) {
      if (!c.reported) continue;
      ctx.report(c.position, "Wrap bare R sentinel " + py_repr(c.word) + " in \\code{" + c.word + "}.",
                 Fix{"\\code{" + c.word + "}", "wrap " + c.word + " in \\code{}", c.position,
                     c.position + c.word.size()});
    }
  }
}

// ---------------------------------------------------------------------------
// Section titles with markup (ZOP-MARKUP-004)

constexpr std::array<std::string_view, 10> SECTIONING = {
    "chapter",     "chapter*",      "section",        "section*",  "subsection",
    "subsection*", "subsubsection", "subsubsection*", "paragraph", "subparagraph"};

// Macros that are no markup in a title and add nothing to its plain text:
// references to labels, dots, accents, escaped characters and spacing.
bool is_plain_macro(std::string_view name) {
  static constexpr std::array<std::string_view, 53> PLAIN = {
      "label", "index", "nocite", "ignorespaces", "dots", "ldots", "cdots", "vdots", "textbackslash",
      "textunderscore",
      // accents
      "'", "`", "\"", "^", "~", "=", ".", "u", "v", "H", "t", "c", "d", "b", "r", "k",
      // control space, spacing and escapes
      " ", ",", ";", ":", "!", "&", "_", "$", "#", "%", "{", "}",
      // letters
      "ss", "aa", "AA", "ae", "AE", "oe", "OE", "o", "O", "l", "L", "i", "j", "S", "P"};
  return among(PLAIN, name);
}

bool mandatory_arg_contains_markup(const Node& group) {
  bool found = false;
  walk(group.nodes(), [&](const Node& n, const Ancestors&) {
    found = n.kind == NodeKind::Math || (n.kind == NodeKind::Macro && !is_plain_macro(n.name()));
    return !found;
  });
  return found;
}

// The plain text of a node list: text as written, the braced arguments of
// markup macros, nothing of plain macros, mathematics, comments or specials.
void collect_plain_text(Slots nodes, std::string& out) {
  std::vector<std::pair<Slots, size_t>> stack{{nodes, 0}};
  while (!stack.empty()) {
    auto& [slots, next] = stack.back();
    if (next >= slots.size()) {
      stack.pop_back();
      continue;
    }
    const Node& node = slots[next++];
    switch (node.kind) {
      case NodeKind::Chars: out += node.text(); break;
      case NodeKind::Macro:
        if (!is_plain_macro(node.name())) {
          // Arguments are pushed last to first so that they are read in order.
          for (size_t i = node.args().size(); i-- > 0;) {
            const Node& arg = node.args()[i];
            if (arg.kind == NodeKind::Group && !arg.bracketed()) stack.push_back({Slots(arg.nodes()), 0});
          }
        }
        break;
      case NodeKind::Group:
      case NodeKind::Environment: stack.push_back({Slots(node.nodes()), 0}); break;
      default: break;
    }
  }
}

void check_section_titles(TexContext& ctx) {
  static const Regex WHITESPACE_RUN_RE(R"(\s+)");
  // Name by name: the findings are put in document order afterwards.
  for (std::string_view name : SECTIONING)
    for_each_site(ctx.facts().macros_named(name), [&](Slots, size_t, const Node& node) {
      const Slots args = node.args();
      if (args.empty()) return;
      if (std::any_of(args.begin(), args.end(), [](const Node& a) { return a.kind == NodeKind::Group && a.bracketed(); }))
        return;
      const auto title = std::find_if(args.begin(), args.end(), [](const Node& a) { return a.kind == NodeKind::Group; });
      if (title == args.end() || !mandatory_arg_contains_markup(*title)) return;
      std::string raw;
      collect_plain_text(Slots(title->nodes()), raw);
      const std::string plain(py_strip(WHITESPACE_RUN_RE.replace_all(raw, " ")));
      std::optional<Fix> fix;
      if (!plain.empty())
        fix = Fix{"[" + plain + "]", "Insert plain-text optional arg [" + plain + "] before the section title.",
                  title->pos, title->pos};
      ctx.report(node.pos, "Provide a plain-text section title as the optional argument: \\section[plain]{...}.",
                 std::move(fix));
    });
}

}  // namespace

void check_markup_001(TexContext& ctx) {
  static const ShapeFiltered<TermSet> languages(TERMS->languages);
  check_bare_terms(ctx, {languages, "proglang", true});
}

void check_markup_002(TexContext& ctx) {
  static const ShapeFiltered<TermSet> packages(TERMS->r_packages);
  check_bare_terms(ctx, {packages, "pkg", false});
  check_title_package_idiom(ctx);
}

void check_markup_003(TexContext& ctx) { check_code_markup(ctx); }

void check_markup_004(TexContext& ctx) { check_section_titles(ctx); }

}  // namespace zop
