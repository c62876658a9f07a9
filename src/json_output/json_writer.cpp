// The JSON writer. It reproduces the text of Python's json.dumps exactly, so
// that a caller comparing our output with a re-serialised copy sees no drift:
// same indentation, same separators, same escapes, same float spelling.
#include "json_output/json_value.hpp"

#include "util/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zop::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void put_u_escape(std::string& out, uint32_t unit) {
  char buf[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                 kHex[unit & 0xF]};
  out.append(buf, 6);
}

void write_string(std::string_view s, bool ensure_ascii, std::string& out) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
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

void newline_indent(std::string& out, int indent) {
  out.push_back('\n');
  out.append(size_t(indent), ' ');
}

// Containers are written with an explicit stack rather than by recursion so
// that a deeply nested value tree cannot exhaust the native stack.
struct Frame {
  const Value* value;
  std::vector<size_t> order;  // object entry order (sorted or insertion)
  size_t next = 0;
  int indent = 0;
};

void write_scalar_or_open(const Value& v, int indent, const WriteOptions& opt, std::string& out,
                          std::vector<Frame>& stack) {
  switch (v.v.index()) {
    case 0: out += "null"; return;
    case 1: out += std::get<bool>(v.v) ? "true" : "false"; return;
    case 2: out += std::to_string(std::get<int64_t>(v.v)); return;
    case 3: write_double(std::get<double>(v.v), out); return;
    case 4: write_string(std::get<std::string>(v.v), opt.ensure_ascii, out); return;
    case 5: {
      const auto& a = std::get<Array>(v.v);
      if (a.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      stack.push_back(Frame{&v, {}, 0, indent});
      return;
    }
    case 6: {
      const auto& o = std::get<Object>(v.v);
      if (o.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      Frame f{&v, {}, 0, indent};
      f.order.resize(o.size());
      for (size_t k = 0; k < o.size(); ++k) f.order[k] = k;
      if (opt.sort_keys)
        std::stable_sort(f.order.begin(), f.order.end(),
                         [&o](size_t a, size_t b) { return o[a].first < o[b].first; });
      stack.push_back(std::move(f));
      return;
    }
  }
}

}  // namespace

std::string write(const Value& value, const WriteOptions& opt) {
  std::string out;
  std::vector<Frame> stack;
  const bool pretty = opt.indent >= 0;
  write_scalar_or_open(value, 0, opt, out, stack);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const bool is_array = f.value->v.index() == 5;
    const size_t size = is_array ? std::get<Array>(f.value->v).size() : std::get<Object>(f.value->v).size();
    if (f.next == size) {
      if (pretty) newline_indent(out, f.indent);
      out.push_back(is_array ? ']' : '}');
      stack.pop_back();
      continue;
    }
    if (f.next > 0) out += pretty ? "," : ", ";
    const int child_indent = f.indent + (pretty ? opt.indent : 0);
    if (pretty) newline_indent(out, child_indent);
    const Value* child;
    if (is_array) {
      child = &std::get<Array>(f.value->v)[f.next];
    } else {
      const auto& entry = std::get<Object>(f.value->v)[f.order[f.next]];
      write_string(entry.first, opt.ensure_ascii, out);
      out += ": ";
      child = &entry.second;
    }
    ++f.next;
    // `f` may dangle once a child frame is pushed; nothing touches it afterwards.
    write_scalar_or_open(*child, child_indent, opt, out, stack);
  }
  return out;
}

}  // namespace zop::json
