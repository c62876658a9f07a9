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
