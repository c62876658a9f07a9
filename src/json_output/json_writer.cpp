// The JSON writer. It reproduces the text of Python's json.dumps exactly, so
// that a caller comparing our output with a re-serialised copy sees no drift:
// same indentation, same separators, same escapes, same float spelling.
#include "json_output/json_writer.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zop::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void put_u_escape(std::string& out, uint32_t unit) {
  char buf[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
  out.append(buf, 6);
}

// The bytes that go out as they are: printable ASCII other than the quote
// and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[size_t(c)] = c != '"' && c != '\\';
  return t;
}();

// The end of the run of plain bytes starting at i.
size_t plain_run_end(std::string_view s, size_t i) {
  const char* d = s.data();
  const size_t n = s.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte needs escaping when it is below 0x20,
  // 0x7F or above (signed: negative or 0x7F), the quote or the backslash.
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (i + 16 <= n) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(b, below), _mm_cmpeq_epi8(b, del)),
                                         _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)));
    if (const int mask = _mm_movemask_epi8(special)) return i + size_t(__builtin_ctz(unsigned(mask)));
    i += 16;
  }
  // The last bytes of a text of sixteen or more: one load ending at its end,
  // the bytes already passed shifted out of the mask.
  if (i < n && n >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + n - 16));
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(b, below), _mm_cmpeq_epi8(b, del)),
                                         _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)));
    const unsigned mask = unsigned(_mm_movemask_epi8(special)) >> (i - (n - 16));
    return mask ? i + size_t(__builtin_ctz(mask)) : n;
  }
#endif
  while (i < n && kPlain[static_cast<unsigned char>(d[i])]) ++i;
  return i;
}

}  // namespace

void write_string(std::string_view s, bool ensure_ascii, std::string& out) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    // Runs of printable ASCII other than the quote and the backslash go out
    // as they are, in one piece.
    const size_t plain = plain_run_end(s, i);
    if (plain > i) {
      out.append(s, i, plain - i);
      i = plain;
      if (i == s.size()) break;
    }
    uint32_t c = utf8_next(s, i);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (c < 0x20) {
      put_u_escape(out, c);
    } else if (c < 0x7F) {
      out.push_back(char(c));
    } else if (!ensure_ascii) {
      utf8_append(out, c);
    } else if (c <= 0xFFFF) {
      put_u_escape(out, c);
    } else {
      put_u_escape(out, 0xD800 + ((c - 0x10000) >> 10));
      put_u_escape(out, 0xDC00 + (c & 0x3FF));
    }
  }
  out.push_back('"');
}

namespace {

// Python's float repr: the shortest digits that read back as the same double,
// positional when the decimal exponent lies in [-4, 16), scientific otherwise
// ("1e+16", "1.5e-05"); positional text always carries a fractional digit.
void write_double(double d, std::string& out) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-Infinity" : "Infinity";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, size_t(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  size_t e_pos = sci.find('e');
  std::string_view mant = sci.substr(0, e_pos);
  int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  std::string digits;
  for (char c : mant)
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (negative) out.push_back('-');
  int decpt = exp10 + 1;  // value = 0.DIGITS x 10^decpt
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      out += "0.";
      out.append(size_t(-decpt), '0');
      out += digits;
    } else if (size_t(decpt) >= digits.size()) {
      out += digits;
      out.append(size_t(decpt) - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, size_t(decpt));
      out.push_back('.');
      out.append(digits, size_t(decpt), std::string::npos);
    }
    return;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out.push_back(exp10 < 0 ? '-' : '+');
  int mag = std::abs(exp10);
  if (mag < 10) out.push_back('0');
  out += std::to_string(mag);
}

}  // namespace

namespace {

// A line break and the indentation after it, for the usual depths in one
// piece.
constexpr size_t kMaxBreak = 64;
constexpr std::array<char, kMaxBreak + 1> kBreak = [] {
  std::array<char, kMaxBreak + 1> t{};
  t[0] = '\n';
  for (size_t i = 1; i < t.size(); ++i) t[i] = ' ';
  return t;
}();

}  // namespace

void Writer::item_break() {
  if (indent_ < 0) return;
  const size_t width = levels_.size() * size_t(indent_);
  if (width <= kMaxBreak) {
    out_.append(kBreak.data(), width + 1);
    return;
  }
  out_.push_back('\n');
  out_.append(width, ' ');
}

// Separates an array item from the one before it; object members are
// separated in key().
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_ += indent_ < 0 ? ", " : ",";
  level.empty = false;
  item_break();
}

Writer& Writer::key(std::string_view name) {
  Level& level = levels_.back();
  const bool first = level.empty;
  level.empty = false;
  after_key_ = true;
  // The usual key (plain, indented, not too deep) goes out as one piece:
  // separator, line break, indentation, the quoted name and ": ".
  const size_t width = levels_.size() * size_t(indent_);
  char piece[2 + kMaxBreak + 1 + 32 + 3];
  if (indent_ >= 0 && width <= kMaxBreak && name.size() <= 32 && plain_run_end(name, 0) == name.size()) {
    size_t k = 0;
    if (!first) piece[k++] = ',';
    std::memcpy(piece + k, kBreak.data(), width + 1);
    k += width + 1;
    piece[k++] = '"';
    if (!name.empty()) std::memcpy(piece + k, name.data(), name.size());
    k += name.size();
    std::memcpy(piece + k, "\": ", 3);
    out_.append(piece, k + 3);
    return *this;
  }
  if (!first) out_ += indent_ < 0 ? ", " : ",";
  item_break();
  write_string(name, ensure_ascii_, out_);
  out_ += ": ";
  return *this;
}

Writer& Writer::object() {
  before_value();
  out_.push_back('{');
  levels_.push_back({false, true});
  return *this;
}

Writer& Writer::array() {
  before_value();
  out_.push_back('[');
  levels_.push_back({true, true});
  return *this;
}

Writer& Writer::end() {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty) item_break();
  out_.push_back(level.is_array ? ']' : '}');
  if (drain_ && out_.size() >= piece_) drain_(out_);
  return *this;
}

Writer& Writer::value(std::string_view s) {
  before_value();
  write_string(s, ensure_ascii_, out_);
  return *this;
}

Writer& Writer::value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::value(std::nullptr_t) {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::value(double d) {
  before_value();
  write_double(d, out_);
  return *this;
}

Writer& Writer::integer(int64_t n, bool is_unsigned) {
  before_value();
  char buf[24];
  auto res = is_unsigned ? std::to_chars(buf, buf + sizeof buf, uint64_t(n)) : std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, size_t(res.ptr - buf));
  return *this;
}

}  // namespace zop::json
