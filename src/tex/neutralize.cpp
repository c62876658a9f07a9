#include "tex/neutralize.hpp"

#include <array>
#include <cstring>
#include <cstdint>
#include <vector>

#include "regex/regex.hpp"

namespace zop {

namespace {

// All three stages work on bytes: every character they look at or change is
// ASCII, and no byte of a multi-byte UTF-8 sequence is ASCII.

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_letter_or_at(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; }
inline void mask_specials(std::string& s, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (s[i] == '$' || s[i] == '%') s[i] = '?';
}

constexpr size_t NONE = size_t(-1);

// Brace matching for the definition scanner, where "a backslash skips the
// next character". Ordinary sources have a few short definitions, which are
// simply scanned. Hostile ones (thousands of unterminated `\newcommand{`, or
// definitions nested inside one another) would make repeated scans
// quadratic, so once the scanning work passes a fixed budget the whole text
// is matched once and every later question is a lookup.
//
// A scan that starts at a `{` sees, from the next byte on, the same
// backslash pairing as a scan from the start of the text, so one global pass
// serves every start. A `{` that the global pass sees as escaped (`\{`) can
// still be where a scan starts (`\def\x#1\{...`): such a scan closes at the
// first `}` not matched after it, that is the closer of the group enclosing
// it, or the next unmatched `}` when there is none.
class BraceIndex {
 public:
  explicit BraceIndex(std::string_view s) : s_(s) {}

  // Position of the `}` matching the `{` at `open`, or NONE if unterminated.
  size_t close_of(size_t open) {
    if (!built_ && scanned_ < INDEX_AFTER) return scan_close(open);
    build();
    size_t lo = 0, hi = opens_.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (opens_[mid].open < open) lo = mid + 1; else hi = mid;
    }
    if (lo == opens_.size() || opens_[lo].open != open) return NONE;  // not a `{`
    return opens_[lo].close;
  }

  // End (position of the `]`) of the `[...]` group opening at `open`, or NONE.
  // Inside it a backslash skips the next byte and brace groups are skipped
  // whole; it ends at the first `]` outside them. Results are remembered for
  // every position a scan passes at its own level, so a later scan that
  // reaches such a position (in the same state) stops there at once.
  size_t bracket_end(size_t open) {
    // The memo costs four bytes per byte of text; ordinary sources, whose
    // few `[1]` groups are scanned in no time, never pay for it.
    if (memo_.empty() && scanned_ > MEMO_AFTER) memo_.assign(s_.size() + 1, 0);
    const bool memo = !memo_.empty();
    path_.clear();
    size_t result = NONE;
    size_t i = open + 1;
    for (;;) {
      if (i >= s_.size()) break;
      ++scanned_;
      if (!memo) {
        if (s_[i] == ']') { result = i; break; }
        if (s_[i] == '\\') { i += 2; continue; }
        if (s_[i] == '{') {
          size_t e = close_of(i);
          if (e == NONE) break;
          i = e + 1;
          continue;
        }
        ++i;
        continue;
      }
      if (uint32_t m = memo_[i]) { result = m == FAIL ? NONE : size_t(m - 1); break; }
      path_.push_back(i);
      char c = s_[i];
      if (c == ']') { result = i; break; }
      if (c == '\\') { i += 2; continue; }
      if (c == '{') {
        size_t e = close_of(i);
        if (e == NONE) break;
        i = e + 1;
        continue;
      }
      ++i;
    }
    uint32_t mark = result == NONE ? FAIL : uint32_t(result + 1);
    for (size_t p : path_) memo_[p] = mark;
    return result;
  }

 private:
  static constexpr uint32_t FAIL = uint32_t(-1);
  static constexpr size_t INDEX_AFTER = 1 << 20;  // scanning steps before the index is built
  static constexpr size_t MEMO_AFTER = 1 << 16;  // bracket-scan steps before the memo is built
  struct Open {
    size_t open;
    size_t close = NONE;
    size_t next_waiter = NONE;  // escaped `{` closed by the same `}` as this one
  };

  size_t scan_close(size_t open) {
    size_t depth = 0;
    for (size_t i = open; i < s_.size(); ++i) {
      ++scanned_;
      char c = s_[i];
      if (c == '\\' && i > open) ++i;
      else if (c == '{') ++depth;
      else if (c == '}' && --depth == 0) return i;
    }
    return NONE;
  }

  void build() {
    if (built_) return;
    built_ = true;
    std::vector<size_t> stack;  // indexes into opens_ of unclosed, unescaped `{`
    size_t stray_waiters = NONE;
    auto resolve_chain = [&](size_t head, size_t close) {
      for (size_t k = head; k != NONE; k = opens_[k].next_waiter) opens_[k].close = close;
    };
    for (size_t i = 0; i < s_.size(); ++i) {
      char c = s_[i];
      if (c == '\\') {
        if (i + 1 < s_.size() && s_[i + 1] == '{') {
          // Escaped here, but a scan may still start on it.
          Open o{i + 1};
          size_t& head = stack.empty() ? stray_waiters : opens_[stack.back()].next_waiter;
          o.next_waiter = head;
          head = opens_.size();
          opens_.push_back(o);
        }
        ++i;
        continue;
      }
      if (c == '{') {
        stack.push_back(opens_.size());
        opens_.push_back(Open{i});
      } else if (c == '}') {
        if (stack.empty()) {
          resolve_chain(stray_waiters, i);
          stray_waiters = NONE;
        } else {
          size_t k = stack.back();
          stack.pop_back();
          opens_[k].close = i;
          resolve_chain(opens_[k].next_waiter, i);
        }
      }
    }
    // Waiters of an unclosed group are unterminated too (close stays NONE).
  }

  std::string_view s_;
  bool built_ = false;
  std::vector<Open> opens_;  // every `{`, in text order
  size_t scanned_ = 0;
  std::vector<uint32_t> memo_;
  std::vector<size_t> path_;
};

size_t skip_blanks(std::string_view s, size_t i) {
  while (i < s.size() && is_blank(s[i])) ++i;
  return i;
}

// At a backslash: past a control word (ASCII letters and `@`) or one character.
size_t skip_control_sequence(std::string_view s, size_t i) {
  ++i;
  if (i >= s.size()) return i;
  if (is_letter_or_at(s[i])) {
    while (i < s.size() && is_letter_or_at(s[i])) ++i;
    return i;
  }
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;  // whole code point
  return i;
}

// Next match of `re` at or after `pos`, for a pattern that can only match at
// a backslash followed by one of `words`. LaTeX is dense with backslashes,
// and trying the pattern at each of them costs more than this literal test;
// the pattern still decides every match.
template <size_t N>
bool next_candidate(std::string_view s, size_t pos, const std::string_view (&words)[N], const Regex& re,
                    Match& m) {
  // Most backslashes start none of the words: their first letters rule
  // them out before any word is compared.
  bool first[256] = {};
  for (std::string_view w : words) first[static_cast<unsigned char>(w[0])] = true;
  const char* d = s.data();
  while (pos < s.size()) {
    const void* hit = memchr(d + pos, '\\', s.size() - pos);
    if (!hit) return false;
    size_t i = size_t(static_cast<const char*>(hit) - d);
    pos = i + 1;
    if (pos >= s.size() || !first[static_cast<unsigned char>(d[pos])]) continue;
    std::string_view rest = s.substr(pos);
    for (std::string_view w : words)
      if (rest.substr(0, w.size()) == w && re.match_at(s, m, i)) return true;
  }
  return false;
}

// Inside a definition body, `\begin{` / `\end {` (blanks allowed before the
// brace) would open or close environments that the definition only names.
void mask_begin_end(std::string& s, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (s[i] != '\\') continue;
    size_t k;
    if (s.compare(i + 1, 5, "begin") == 0) k = i + 6;
    else if (s.compare(i + 1, 3, "end") == 0) k = i + 4;
    else continue;
    k = skip_blanks(s, k);
    if (k < s.size() && s[k] == '{') s[i] = ' ';
  }
}

void mask_definition_bodies(std::string& s) {
  static const Regex MACRO_DEF_HEAD_RE(
      R"(\\(?:(?P<env>(?:re)?newenvironment)|(?P<cmd>(?:re)?newcommand|providecommand)|(?P<def>def))\*?)");
  static const int ENV_GROUP = MACRO_DEF_HEAD_RE.group_index("env");
  static const int DEF_GROUP = MACRO_DEF_HEAD_RE.group_index("def");

  BraceIndex braces(s);
  // Cache for "the next `{` at or after q": valid for any q between the
  // start of the last search and its result, so forward-moving queries cost
  // one pass in total.
  size_t brace_query = 0, next_brace = 0;
  Match m;
  size_t pos = 0;
  const size_t n = s.size();
  static constexpr std::string_view HEAD_WORDS[] = {"newenvironment", "renewenvironment", "newcommand",
                                                    "renewcommand",   "providecommand",   "def"};
  while (pos <= n && next_candidate(s, pos, HEAD_WORDS, MACRO_DEF_HEAD_RE, m)) {
    size_t resume = m.end();
    bool is_env = m.matched(ENV_GROUP), is_def = m.matched(DEF_GROUP);
    size_t q = skip_blanks(s, m.end());
    if (q >= n) break;
    bool ok = true;
    if (is_def) {
      if (s[q] != '\\') ok = false;
      else {
        q = skip_control_sequence(s, q);
        // The parameter text (`#1#2`) is passed over: the body is the next group.
        if (q < brace_query || next_brace < q) next_brace = q;
        brace_query = q;
        while (next_brace < n && s[next_brace] != '{') ++next_brace;
        if (next_brace >= n) ok = false;
        else q = next_brace;
      }
    } else {
      if (s[q] == '\\') {
        q = skip_control_sequence(s, q);
      } else if (s[q] == '{') {
        size_t e = braces.close_of(q);
        if (e == NONE) ok = false;
        else q = e + 1;
      } else {
        ok = false;
      }
      if (ok) {
        q = skip_blanks(s, q);
        while (q < n && s[q] == '[') {
          size_t e = braces.bracket_end(q);
          if (e == NONE) { ok = false; break; }
          q = skip_blanks(s, e + 1);
        }
      }
    }
    if (ok) {
      for (int body = 0; body < (is_env ? 2 : 1); ++body) {
        q = skip_blanks(s, q);
        if (q >= n || s[q] != '{') break;
        size_t e = braces.close_of(q);
        if (e == NONE) break;
        mask_begin_end(s, q + 1, e);
        q = e + 1;
        resume = q;
      }
    }
    pos = resume;
  }
}

bool is_verbatim_like(std::string_view name) {
  static constexpr std::array<std::string_view, 14> NAMES = {
      "Code",   "CodeInput", "CodeOutput", "CodeChunk", "verbatim", "Verbatim", "verbatim*",
      "lstlisting", "Sinput", "Soutput", "Scode", "Schunk", "alltt", "tabbing"};
  for (auto n : NAMES)
    if (n == name) return true;
  return false;
}

void mask_verbatim_envs(std::string& s) {
  // Whether the current line, from its start up to `cursor`, holds a `%` not
  // directly preceded by a backslash. Kept incrementally so that many
  // environments on one long line cost one pass over it, and read before the
  // body it covers is masked (the test is about the text as written).
  size_t cursor = 0;
  bool commented = false;
  const char* d = s.data();
  auto advance = [&](size_t to) {
    if (to <= cursor) return;
    // Only the last line break before `to` matters; then look for `%`.
    const void* nl = memrchr(d + cursor, '\n', to - cursor);
    if (nl) {
      cursor = size_t(static_cast<const char*>(nl) - d) + 1;
      commented = false;
    }
    while (!commented && cursor < to) {
      const void* pc = memchr(d + cursor, '%', to - cursor);
      if (!pc) break;
      size_t k = size_t(static_cast<const char*>(pc) - d);
      if (k == 0 || d[k - 1] != '\\') commented = true;
      cursor = k + 1;
    }
    cursor = to;
  };
  size_t pos = 0;
  std::string marker;
  for (;;) {
    size_t b = s.find("\\begin{", pos);
    if (b == std::string::npos) return;
    size_t name_start = b + 7;
    size_t close = s.find('}', name_start);
    if (close == std::string::npos) return;
    std::string_view name(s.data() + name_start, close - name_start);
    if (!is_verbatim_like(name)) { pos = close + 1; continue; }
    marker.assign("\\end{").append(name).append("}");
    size_t em = s.find(marker, close + 1);
    if (em == std::string::npos) return;
    advance(b);
    bool skip = commented;
    advance(em);
    if (!skip) mask_specials(s, close + 1, em);
    pos = em + marker.size();
  }
}

void mask_verbatim_args(std::string& s) {
  static const Regex VERBATIM_ARG_MACROS_RE(R"(\\(?:code|verb|url|email|fct|pkg|proglang)\{([^{}]*)\})");
  // Masking changes neither braces nor the macro names, so editing behind the
  // scan position cannot change later matches.
  static constexpr std::string_view NAMES[] = {"code{", "verb{", "url{", "email{", "fct{", "pkg{", "proglang{"};
  Match m;
  size_t pos = 0;
  while (next_candidate(s, pos, NAMES, VERBATIM_ARG_MACROS_RE, m)) {
    mask_specials(s, m.start(1), m.end(1));
    pos = m.end();
  }
}

}  // namespace

std::string neutralize_tex_special_chars(std::string_view text) {
  std::string s(text);
  mask_specials(s, 0, s.size());
  return s;
}

std::string neutralize_macro_definition_bodies(std::string_view text) {
  std::string s(text);
  mask_definition_bodies(s);
  return s;
}

std::string neutralize_verbatim_envs(std::string_view text) {
  std::string s(text);
  mask_verbatim_envs(s);
  return s;
}

std::string neutralize_verbatim_args(std::string_view text) {
  std::string s(text);
  mask_verbatim_args(s);
  return s;
}

void preprocess_in_place(std::string& text) {
  mask_definition_bodies(text);
  mask_verbatim_envs(text);
  mask_verbatim_args(text);
}

std::string preprocess(std::string_view text) {
  std::string s(text);
  preprocess_in_place(s);
  return s;
}

}  // namespace zop
