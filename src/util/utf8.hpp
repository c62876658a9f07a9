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
bool utf8_is_ascii(std::string_view s);  // no byte above 0x7F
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

// A read-only run of code points, owning nothing. An ASCII text is its own
// code points, one per byte, so for it the view reads the text's bytes and no
// decoded copy need exist. Any other text is read from an array of its
// decoded code points, in the narrowest unit that holds them all: one byte
// when every code point is below U+0100 (accented Latin), two below U+10000,
// else four. A manuscript with a few accented names or typographic quotes so
// costs one or two bytes per code point, not four.
class CodePoints {
 public:
  static constexpr size_t npos = size_t(-1);

  CodePoints() = default;
  // `bytes` holds no byte above 0x7F.
  static CodePoints of_ascii(std::string_view bytes) {
    CodePoints c;
    c.data_ = bytes.data();
    c.n_ = bytes.size();
    return c;
  }
  // Code points below U+0100, one per byte.
  static CodePoints of_latin1(std::basic_string_view<unsigned char> code_points) {
    return of_units(code_points.data(), code_points.size());
  }
  // Code points below U+10000.
  static CodePoints of_decoded(std::u16string_view code_points) {
    return of_units(code_points.data(), code_points.size());
  }
  static CodePoints of_decoded(std::u32string_view code_points) {
    return of_units(code_points.data(), code_points.size());
  }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  char32_t operator[](size_t i) const {
    if (width_ == 1) return static_cast<const unsigned char*>(data_)[i];
    if (width_ == 2) return static_cast<const char16_t*>(data_)[i];
    return static_cast<const char32_t*>(data_)[i];
  }
  bool is_ascii() const { return ascii_; }

  // Calls f with the code points as a plain array: `const unsigned char*`
  // for an ASCII or Latin text, `const char16_t*` or `const char32_t*`
  // otherwise. Loops over the whole text then test the representation once,
  // not per code point.
  template <class F>
  decltype(auto) visit(F&& f) const {
    if (width_ == 4) return f(static_cast<const char32_t*>(data_));
    if (width_ == 2) return f(static_cast<const char16_t*>(data_));
    return f(static_cast<const unsigned char*>(data_));
  }

  // The code points [a, b) as UTF-8 (both clamped to the text); for an
  // ASCII text a copy of its bytes.
  std::string utf8(size_t a, size_t b) const;
  // Whether `s` stands at position `pos`.
  bool has_at(size_t pos, std::u32string_view s) const {
    if (pos > n_ || s.size() > n_ - pos) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if ((*this)[pos + i] != s[i]) return false;
    return true;
  }
  // Index of the first occurrence of `needle` at or after `from`, or npos.
  size_t find(std::u32string_view needle, size_t from = 0) const;
  std::u32string to_u32string() const;
  friend bool operator==(const CodePoints& a, std::u32string_view b);

 private:
  // Decoded code points, one Unit each.
  template <class Unit>
  static CodePoints of_units(const Unit* data, size_t n) {
    CodePoints c;
    c.data_ = data;
    c.n_ = n;
    c.width_ = uint8_t(sizeof(Unit));
    c.ascii_ = false;
    return c;
  }

  const void* data_ = nullptr;
  size_t n_ = 0;
  uint8_t width_ = 1;  // bytes per code point
  bool ascii_ = true;  // width 1 and nothing above 0x7F
};

// Which of CodePoints' units `utf8_decode_narrow` uses for `s` (1, 2 or 4
// bytes per code point), given whether `s` is valid UTF-8.
int utf8_unit_width(std::string_view s, bool valid);
// utf8_decode in that unit: the same code points, in 1 or 2 bytes each.
std::basic_string<unsigned char> utf8_decode_latin1(std::string_view s);
std::u16string utf8_decode_bmp(std::string_view s);

// Maps byte offsets to code-point indexes for one text, monotonically or by
// binary search over a sparse checkpoint table. Built in O(n).
class ByteToCp {
 public:
  explicit ByteToCp(std::string_view s);
  size_t operator()(size_t byte_offset) const;  // byte offset on a char boundary
 private:
  std::string_view s_;
  std::basic_string<uint32_t> checkpoints_;  // cp index at every 64th byte; none for ASCII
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
