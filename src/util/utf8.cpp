#include "util/utf8.hpp"

#include <locale.h>
#include <string.h>

#include <cstring>
#include <type_traits>
#include <wctype.h>

namespace zop {

namespace {

// Decodes one code point at s[i]; returns its length in bytes, or 0 for an
// invalid or truncated sequence.
inline size_t decode_one(std::string_view s, size_t i, char32_t& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) { out = c; return 1; }
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return 0;
    out = (char32_t(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
    return 2;
  }
  if (c < 0xF0) {
    if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && p[i + 1] < 0xA0) return 0;
    if (c == 0xED && p[i + 1] >= 0xA0) return 0;  // surrogates
    out = (char32_t(c & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    return 3;
  }
  if (c < 0xF5) {
    if (i + 3 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80 || (p[i + 3] & 0xC0) != 0x80)
      return 0;
    if (c == 0xF0 && p[i + 1] < 0x90) return 0;
    if (c == 0xF4 && p[i + 1] >= 0x90) return 0;
    out = (char32_t(c & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) | (char32_t(p[i + 2] & 0x3F) << 6) |
          (p[i + 3] & 0x3F);
    return 4;
  }
  return 0;
}

locale_t utf8_locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    return l;
  }();
  return loc;
}

}  // namespace

namespace {

// Decodes `s` into units of type Unit, each wide enough for every code point
// of `s` (the caller has made sure of that).
template <class Unit>
std::basic_string<Unit> decode_as(std::string_view s) {
  // Every byte yields at most one code point, so the output is sized once
  // and trimmed at the end; ASCII, the bulk of any manuscript, takes the
  // short path.
  std::basic_string<Unit> out(s.size(), Unit(0));
  Unit* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t k = 0;
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    // Sixteen ASCII bytes at a time when they are all ASCII.
    if (i + 16 <= n) {
      uint64_t a, b;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      if (((a | b) & 0x8080808080808080ull) == 0) {
        for (size_t j = 0; j < 16; ++j) o[k + j] = p[i + j];
        i += 16;
        k += 16;
        continue;
      }
    }
    if (p[i] < 0x80) {
      o[k++] = p[i++];
      continue;
    }
    char32_t cp;
    size_t len = decode_one(s, i, cp);
    if (len == 0) { o[k++] = Unit(0xFFFD); ++i; continue; }
    o[k++] = Unit(cp);
    i += len;
  }
  out.resize(k);
  return out;
}

}  // namespace

std::u32string utf8_decode(std::string_view s) { return decode_as<char32_t>(s); }
std::basic_string<unsigned char> utf8_decode_latin1(std::string_view s) { return decode_as<unsigned char>(s); }
std::u16string utf8_decode_bmp(std::string_view s) { return decode_as<char16_t>(s); }

int utf8_unit_width(std::string_view s, bool valid) {
  unsigned char top = 0;
  bool four = false;
  for (unsigned char ch : s) {
    top = ch > top ? ch : top;
    four |= uint8_t(ch - 0xF0) < 5;
  }
  // In valid UTF-8 a lead byte below 0xC4 starts a code point below U+0100;
  // only a lead byte from 0xF0 to 0xF4 starts one beyond U+FFFF. An invalid
  // byte decodes to U+FFFD, which needs two bytes.
  if (valid && top < 0xC4) return 1;
  return four ? 4 : 2;
}

char32_t utf8_next(std::string_view s, size_t& i) {
  char32_t cp;
  size_t k = decode_one(s, i, cp);
  if (k == 0) {
    ++i;
    return 0xFFFD;
  }
  i += k;
  return cp;
}

void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x110000) {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    utf8_append(out, 0xFFFD);
  }
}

std::string utf8_encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) utf8_append(out, c);
  return out;
}

std::string utf8_sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t k = decode_one(s, i, cp);
    if (k == 0) { utf8_append(out, 0xFFFD); ++i; continue; }
    out.append(s.data() + i, k);
    i += k;
  }
  return out;
}

size_t utf8_first_invalid(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    // ASCII eight bytes at a time.
    if (uint64_t w; i + 8 <= s.size() && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) { ++i; continue; }
    char32_t cp;
    size_t k = decode_one(s, i, cp);
    if (k == 0) return i;
    i += k;
  }
  return std::string_view::npos;
}

bool utf8_valid(std::string_view s) { return utf8_first_invalid(s) == std::string_view::npos; }

size_t utf8_length(std::string_view s) {
  size_t n = 0, i = 0;
  // Eight bytes at a time: a continuation byte has its top bit set and the
  // next one clear; every other byte starts a code point.
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // Sums the flags by multiplication: the baseline x86-64 target has no
    // popcount instruction, and the library call costs more than the loop.
    const uint64_t continuation = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
    n += 8 - size_t((continuation * 0x0101010101010101ull) >> 56);
  }
  for (; i < s.size(); ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return n;
}

char32_t unicode_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t l = utf8_locale();
  return l ? char32_t(towlower_l(wint_t(c), l)) : c;
}

char32_t unicode_upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  locale_t l = utf8_locale();
  return l ? char32_t(towupper_l(wint_t(c), l)) : c;
}

bool utf8_is_ascii(std::string_view s) {
  // One pass without an early exit, eight bytes at a time.
  uint64_t acc = 0;
  size_t i = 0;
  for (uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    acc |= w;
  }
  for (; i < s.size(); ++i) acc |= static_cast<unsigned char>(s[i]);
  return (acc & 0x8080808080808080ull) == 0;
}

// Keys, names and words are mostly ASCII: those change case byte by byte,
// without the round trip through code points.
std::string utf8_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (utf8_is_ascii(s)) {
    for (char ch : s) out.push_back(ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch);
    return out;
  }
  for (char32_t c : utf8_decode(s)) utf8_append(out, unicode_lower(c));
  return out;
}

std::string utf8_upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (utf8_is_ascii(s)) {
    for (char ch : s) out.push_back(ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch);
    return out;
  }
  for (char32_t c : utf8_decode(s)) utf8_append(out, unicode_upper(c));
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view utf8_trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    char32_t cp;
    size_t k = decode_one(s, b, cp);
    if (k == 0 || !is_unicode_space(cp)) break;
    b += k;
  }
  while (e > b) {
    size_t st = e - 1;
    while (st > b && (static_cast<unsigned char>(s[st]) & 0xC0) == 0x80) --st;
    char32_t cp;
    size_t k = decode_one(s, st, cp);
    if (k == 0 || st + k != e || !is_unicode_space(cp)) break;
    e = st;
  }
  return s.substr(b, e - b);
}

ByteToCp::ByteToCp(std::string_view s) : s_(s) {
  // In an ASCII text every byte is a code point: no table is needed.
  if (utf8_is_ascii(s)) return;
  const size_t n = s.size();
  checkpoints_.resize(n / 64 + 2);
  size_t k = 0;
  uint32_t cp = 0;
  for (size_t base = 0; base < n; base += 64) {
    checkpoints_[k++] = cp;
    cp += uint32_t(utf8_length(s.substr(base, 64)));
  }
  checkpoints_[k++] = cp;
  checkpoints_.resize(k);
}

size_t ByteToCp::operator()(size_t b) const {
  if (checkpoints_.empty()) return b < s_.size() ? b : s_.size();
  if (b >= s_.size()) return checkpoints_.back();
  size_t base = b & ~size_t(63);
  size_t cp = checkpoints_[base >> 6];
  for (size_t i = base; i < b; ++i) cp += (static_cast<unsigned char>(s_[i]) & 0xC0) != 0x80;
  return cp;
}

std::string CodePoints::utf8(size_t a, size_t b) const {
  b = b < n_ ? b : n_;
  if (a >= b) return std::string();
  if (ascii_) return std::string(static_cast<const char*>(data_) + a, b - a);
  std::string out;
  visit([&](const auto* c) {
    for (size_t i = a; i < b; ++i) utf8_append(out, char32_t(c[i]));
  });
  return out;
}

size_t CodePoints::find(std::u32string_view needle, size_t from) const {
  if (needle.size() > n_ || from > n_ - needle.size()) return npos;
  return visit([&](const auto* c) -> size_t {
    using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(c)>>;
    if constexpr (std::is_same_v<Unit, char32_t>) {
      return std::u32string_view(c, n_).find(needle, from);
    } else {
      // A narrow text holds only what narrows losslessly.
      const char32_t limit = ascii_ ? 0x80 : char32_t(1) << (8 * sizeof(Unit));
      std::basic_string<Unit> narrow;
      for (char32_t ch : needle) {
        if (ch >= limit) return npos;
        narrow.push_back(Unit(ch));
      }
      const size_t at = std::basic_string_view<Unit>(c, n_).find(narrow, from);
      return at == std::basic_string_view<Unit>::npos ? npos : at;
    }
  });
}

std::u32string CodePoints::to_u32string() const {
  return visit([&](const auto* c) { return std::u32string(c, c + n_); });
}

bool operator==(const CodePoints& a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

CpToByte::CpToByte(std::u32string_view chars) {
  offsets_.reserve(chars.size() + 1);
  uint32_t b = 0;
  for (char32_t c : chars) {
    offsets_.push_back(b);
    b += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  offsets_.push_back(b);
}

}  // namespace zop
