#include "regex/regex.hpp"

#include <pcre2.h>

#include "report/report.hpp"

namespace zop {

namespace {

// One JIT stack and match context per thread; created on first use, reused by
// every pattern. A large JIT stack lets long alternation chains finish; the
// match limit bounds the effort of any single call.
struct ThreadMatchState {
  pcre2_match_context* ctx = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  pcre2_match_data* md = nullptr;
  uint32_t md_pairs = 0;
  ThreadMatchState() {
    ctx = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(64 * 1024, 16 * 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(ctx, nullptr, jit_stack);
    pcre2_set_match_limit(ctx, kRegexMatchLimit);
    pcre2_set_depth_limit(ctx, 100000);
    pcre2_set_heap_limit(ctx, 64 * 1024);  // KiB
  }
  ~ThreadMatchState() {
    if (md) pcre2_match_data_free(md);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(ctx);
  }
  pcre2_match_data* data(uint32_t pairs) {
    if (!md || md_pairs < pairs) {
      if (md) pcre2_match_data_free(md);
      md = pcre2_match_data_create(pairs, nullptr);
      md_pairs = pairs;
    }
    return md;
  }
};

ThreadMatchState& state() {
  thread_local ThreadMatchState s;
  return s;
}

}  // namespace

Regex::Regex(std::string_view pattern, uint32_t extra_options)
    : pattern_(pattern),
      options_(PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NO_UTF_CHECK | extra_options) {
  code_ = compile(0);
  uint32_t cap = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &cap);
  captures_ = int(cap);
  uint32_t min_chars = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_MINLENGTH, &min_chars);
  min_length_ = min_chars;
}

pcre2_real_code_8* Regex::compile(uint32_t extra) const {
  int err = 0;
  PCRE2_SIZE erroff = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                   options_ | extra, &err, &erroff, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    throw InternalError("regex compile error at " + std::to_string(erroff) + ": " +
                        reinterpret_cast<const char*>(buf) + " in " + pattern_);
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter if JIT is unavailable
  return code;
}

const pcre2_real_code_8* Regex::anchored() const {
  std::call_once(anchored_once_, [this] { anchored_ = compile(PCRE2_ANCHORED); });
  return anchored_;
}

const pcre2_real_code_8* Regex::full() const {
  std::call_once(full_once_, [this] { full_ = compile(PCRE2_ANCHORED | PCRE2_ENDANCHORED); });
  return full_;
}

Regex::~Regex() {
  pcre2_code_free(code_);
  pcre2_code_free(anchored_);
  pcre2_code_free(full_);
}

bool Regex::run(const pcre2_real_code_8* code, std::string_view subject, Match& m, size_t start,
                uint32_t options) const {
  if (start > subject.size()) return false;
  // Too short a rest cannot match (a character takes at least one byte).
  // Rules ask about many short texts; this answers most of them without
  // entering the matcher.
  if (subject.size() - start < min_length_) return false;
  // A start inside a multi-byte character is undefined behaviour for PCRE2
  // when the UTF check is off. No match can begin there: an anchored match
  // fails, a search moves on to the next character.
  if (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) {
    if (options & PCRE2_ANCHORED) return false;
    while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) ++start;
  }
  ThreadMatchState& st = state();
  pcre2_match_data* md = st.data(uint32_t(captures_ + 1));
  if (!md || !st.ctx) return false;
  // PCRE2_ANCHORED here only tells the above; the code passed in is already
  // compiled anchored, and asking again at match time would bypass the JIT.
  options &= ~uint32_t(PCRE2_ANCHORED);
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                       options | PCRE2_NO_UTF_CHECK, md, st.ctx);
  if (rc < 0) return false;  // no match, or a limit was hit: both read as "no match"
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  size_t* spans = m.reset(size_t(captures_ + 1));
  for (int g = 0; g <= captures_ && g < rc; ++g) {
    if (ov[2 * g] == PCRE2_UNSET) continue;
    spans[2 * g] = ov[2 * g];
    spans[2 * g + 1] = ov[2 * g + 1];
  }
  return true;
}

bool Regex::search(std::string_view subject, Match& m, size_t start) const {
  return run(code_, subject, m, start, 0);
}

bool Regex::match_at(std::string_view subject, Match& m, size_t start) const {
  return run(anchored(), subject, m, start, PCRE2_ANCHORED);
}

bool Regex::full_match(std::string_view subject, Match& m) const {
  return run(full(), subject, m, 0, PCRE2_ANCHORED);
}

bool Regex::next(std::string_view subject, Match& m, size_t pos, bool after_empty) const {
  if (!after_empty) return search(subject, m, pos);
  if (run(anchored(), subject, m, pos, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED)) return true;
  if (pos >= subject.size()) return false;
  ++pos;
  while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
  return search(subject, m, pos);
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
  std::vector<Match> out;
  for_each(subject, [&](const Match& m) { out.push_back(m); });
  return out;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  std::string out;
  size_t last = 0;
  for_each(subject, [&](const Match& m) {
    out.append(subject.substr(last, m.start() - last));
    out.append(replacement);
    last = m.end();
  });
  out.append(subject.substr(last));
  return out;
}

std::vector<std::string_view> Regex::split(std::string_view subject) const {
  std::vector<std::string_view> out;
  size_t last = 0;
  for_each(subject, [&](const Match& m) {
    out.push_back(subject.substr(last, m.start() - last));
    last = m.end();
  });
  out.push_back(subject.substr(last));
  return out;
}

int Regex::group_index(const char* name) const {
  int n = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(name));
  return n < 0 ? -1 : n;
}

}  // namespace zop
