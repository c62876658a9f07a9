#include "util/pytext.hpp"

#include "util/utf8.hpp"

namespace zop {

namespace {

// Unconditional one-to-many upper-case mappings whose result starts with a
// Latin letter: the only ones that can turn a non-identifier into one.
const char* full_upper(char32_t c) {
  switch (c) {
    case 0x00DF: return "SS";
    case 0x0149: return "\u02BCN";
    case 0x01F0: return "J\u030C";
    case 0x1E96: return "H\u0331";
    case 0x1E97: return "T\u0308";
    case 0x1E98: return "W\u030A";
    case 0x1E99: return "Y\u030A";
    case 0x1E9A: return "A\u02BE";
    case 0xFB00: return "FF";
    case 0xFB01: return "FI";
    case 0xFB02: return "FL";
    case 0xFB03: return "FFI";
    case 0xFB04: return "FFL";
    case 0xFB05: return "ST";
    case 0xFB06: return "ST";
    default: return nullptr;
  }
}

}  // namespace

bool is_py_space(char32_t c) { return is_unicode_space(c) || (c >= 0x1C && c <= 0x1F); }

std::string_view py_strip(std::string_view s) { return py_rstrip(py_lstrip(s)); }

// Core text is valid UTF-8: a code point starts at every non-continuation byte.
std::string_view py_lstrip(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t next = b;
    if (!is_py_space(utf8_next(s, next))) break;
    b = next;
  }
  return s.substr(b);
}

std::string_view py_rstrip(std::string_view s) {
  size_t e = s.size();
  while (e > 0) {
    size_t st = e - 1;
    while (st > 0 && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80) --st;
    size_t at = st;
    if (!is_py_space(utf8_next(s, at))) break;
    e = st;
  }
  return s.substr(0, e);
}

std::string py_upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : utf8_decode(s)) {
    if (const char* f = full_upper(c)) out += f;
    else utf8_append(out, unicode_upper(c));
  }
  return out;
}

std::string py_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : utf8_decode(s)) {
    if (c == 0x0130) out += "i\u0307";  // the one unconditional one-to-many lower-case mapping
    else utf8_append(out, unicode_lower(c));
  }
  return out;
}

}  // namespace zop
