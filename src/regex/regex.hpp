// The one wrapper around PCRE2. Every pattern of the system goes through it:
// it owns the compile flags (UTF, UCP, DOLLAR_ENDONLY), JIT compilation, the JIT
// stack, the per-call match limit and the error policy (any matching error is
// "no match"), so that no rule can hang or crash on hostile input.
//
// Patterns use PCRE2 syntax: Unicode escapes are written \x{2019}.
// Subjects must be valid UTF-8 (the core guarantees it); offsets are bytes.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace zop {

class Regex;

// Group offsets of one match, in bytes of the subject. Unset groups are npos.
// The offsets of a pattern with few groups live in the object itself, so a
// match costs no allocation; more groups spill to the heap.
class Match {
 public:
  static constexpr size_t npos = size_t(-1);
  bool matched(int group = 0) const { return size_t(group) < groups_ && spans()[2 * group] != npos; }
  size_t start(int group = 0) const { return size_t(group) < groups_ ? spans()[2 * group] : npos; }
  size_t end(int group = 0) const { return size_t(group) < groups_ ? spans()[2 * group + 1] : npos; }
  std::string_view str(std::string_view subject, int group = 0) const {
    return matched(group) ? subject.substr(start(group), end(group) - start(group)) : std::string_view();
  }
  int group_count() const { return int(groups_); }

 private:
  friend class Regex;
  static constexpr size_t kInlineGroups = 6;
  const size_t* spans() const { return groups_ <= kInlineGroups ? inline_.data() : spilled_.data(); }
  // Room for `groups` groups (the whole match included), all unset.
  size_t* reset(size_t groups) {
    groups_ = groups;
    size_t* out = inline_.data();
    if (groups > kInlineGroups) {
      spilled_.assign(2 * groups, npos);
      out = spilled_.data();
    }
    std::fill(out, out + 2 * groups, npos);
    return out;
  }
  size_t groups_ = 0;
  std::array<size_t, 2 * kInlineGroups> inline_{};
  std::vector<size_t> spilled_;
};

class Regex {
 public:
  // Flags beyond the defaults (PCRE2 option bits, e.g. PCRE2_CASELESS).
  // A pattern that does not compile is a programming error: throws InternalError.
  explicit Regex(std::string_view pattern, uint32_t extra_options = 0);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // First match at or after byte `start`. False on no match, and on any
  // matching error (match limit, JIT stack) — bounded effort, never a hang.
  bool search(std::string_view subject, Match& m, size_t start = 0) const;
  // Match anchored at `start` (like Python's re.match at a position).
  bool match_at(std::string_view subject, Match& m, size_t start = 0) const;
  // Whole subject must match (like re.fullmatch).
  bool full_match(std::string_view subject, Match& m) const;
  bool full_match(std::string_view subject) const { Match m; return full_match(subject, m); }
  bool contains(std::string_view subject) const { Match m; return search(subject, m); }

  // All non-overlapping matches, left to right, as Python's finditer: an empty
  // match advances by one code point.
  std::vector<Match> find_all(std::string_view subject) const;
  template <class F>
  void for_each(std::string_view subject, F&& f) const {
    Match m;
    size_t pos = 0;
    bool after_empty = false;
    while (pos <= subject.size() && next(subject, m, pos, after_empty)) {
      f(m);
      after_empty = m.end() == m.start();
      pos = m.end();
    }
  }

  // Python re.split for a pattern without groups: the pieces between the
  // matches, empty ones included.
  std::vector<std::string_view> split(std::string_view subject) const;

  // Python re.sub with a literal replacement.
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

  int group_index(const char* name) const;  // -1 if no such group
  int capture_count() const { return captures_; }

 private:
  bool run(const pcre2_real_code_8* code, std::string_view subject, Match& m, size_t start,
           uint32_t options) const;
  // Python finditer stepping: after an empty match at `pos`, a non-empty match
  // at `pos` is still allowed, otherwise the search moves on one code point.
  bool next(std::string_view subject, Match& m, size_t pos, bool after_empty) const;
  // Anchoring requested at match time would bypass the JIT, so anchored
  // matching uses twins of the pattern compiled anchored, built on first use.
  const pcre2_real_code_8* anchored() const;
  const pcre2_real_code_8* full() const;
  pcre2_real_code_8* compile(uint32_t extra) const;

  std::string pattern_;
  uint32_t options_ = 0;
  pcre2_real_code_8* code_ = nullptr;
  mutable std::once_flag anchored_once_, full_once_;
  mutable pcre2_real_code_8* anchored_ = nullptr;  // PCRE2_ANCHORED
  mutable pcre2_real_code_8* full_ = nullptr;      // PCRE2_ANCHORED | PCRE2_ENDANCHORED
  int captures_ = 0;
  size_t min_length_ = 0;  // in characters: no shorter subject can match
};

// Upper bound on the work of one match call (PCRE2 match limit).
inline constexpr uint32_t kRegexMatchLimit = 5'000'000;

}  // namespace zop
