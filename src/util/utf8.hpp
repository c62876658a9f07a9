// UTF-8 <-> code point helpers. All text inside the core is valid UTF-8: the
// binding replaces anything else (lone surrogates) with U+FFFD on entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zop {

// Decodes valid UTF-8; an invalid sequence yields U+FFFD per offending byte.
std::u32string utf8_decode(std::string_view s);
void utf8_append(std::string& out, char32_t cp);
// Decodes the code point at byte `i` and advances `i` past it; a malformed
// byte reads as U+FFFD and advances by one, so every loop terminates.
char32_t utf8_next(std::string_view s, size_t& i);
std::string utf8_encode(std::u32string_view s);
// Replaces every invalid sequence with U+FFFD (one per maximal invalid subpart).
std::string utf8_sanitize(std::string_view s);
size_t utf8_length(std::string_view s);  // number of code points
bool utf8_valid(std::string_view s);     // well-formed UTF-8 throughout
// Byte offset of the first ill-formed sequence, or npos when there is none.
size_t utf8_first_invalid(std::string_view s);

// Unicode simple lower/upper case mapping of one code point.
char32_t unicode_lower(char32_t c);
char32_t unicode_upper(char32_t c);
std::string utf8_lower(std::string_view s);
std::string utf8_upper(std::string_view s);

// Unicode White_Space property.
bool is_unicode_space(char32_t c);
// Unicode-aware trim of White_Space at both ends.
std::string_view utf8_trim(std::string_view s);

// Maps byte offsets to code-point indexes for one text, monotonically or by
// binary search over a sparse checkpoint table. Built in O(n).
class ByteToCp {
 public:
  explicit ByteToCp(std::string_view s);
  size_t operator()(size_t byte_offset) const;  // byte offset on a char boundary
 private:
  std::string_view s_;
  std::basic_string<uint32_t> checkpoints_;  // cp index at every 64th byte
};

// Byte offset of the code point with index `cp` (cp <= length) in a u32 -> utf8 mapping.
class CpToByte {
 public:
  explicit CpToByte(std::u32string_view chars);
  size_t operator()(size_t cp) const { return offsets_[cp]; }
 private:
  std::basic_string<uint32_t> offsets_;
};

}  // namespace zop
