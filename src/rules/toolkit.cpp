#include "rules/toolkit.hpp"

#include <algorithm>

#include "catalogue/catalogue.hpp"
#include "regex/regex.hpp"
#include "tex/walk.hpp"
#include "util/utf8.hpp"

namespace zop {

Violation make_violation(std::string_view path, uint32_t line, std::optional<uint32_t> column,
                         std::string_view rule_id, std::optional<std::string> suggestion, std::optional<Fix> fix) {
  const RuleMeta* meta = lookup(rule_id);
  if (!meta) throw InternalError("unknown rule_id " + std::string(rule_id));
  Violation v;
  v.file = std::string(path);
  v.line = line;
  v.column = column;
  v.rule_id = std::string(rule_id);
  v.severity = meta->severity;
  v.message = MessageText::lasting(meta->title);  // the catalogue lives as long as the process
  v.suggestion = std::move(suggestion);
  v.fix = std::move(fix);
  return v;
}

Violation tex_violation(std::string_view path, const LineIndex& index, size_t position, std::string_view rule_id,
                        std::optional<std::string> suggestion) {
  auto [line, col] = index.lineno_colno(position);
  return make_violation(path, line, col + 1, rule_id, std::move(suggestion));
}

Violation tex_violation_with_fix(std::string_view path, const LineIndex& index, size_t position,
                                 std::string_view rule_id, std::optional<std::string> suggestion, Fix fix) {
  auto [line, col] = index.lineno_colno(position);
  return make_violation(path, line, col + 1, rule_id, std::move(suggestion), std::move(fix));
}

Violation entry_violation(std::string_view path, const bib::Entry& entry, std::string_view rule_id,
                          std::optional<std::string> suggestion) {
  return make_violation(path, entry.line + 1, std::nullopt, rule_id, std::move(suggestion));
}

Violation entry_violation_with_fix(std::string_view path, const bib::Entry& entry, std::string_view rule_id,
                                   std::optional<std::string> suggestion, Fix fix) {
  return make_violation(path, entry.line + 1, std::nullopt, rule_id, std::move(suggestion), std::move(fix));
}

bool is_py_whitespace(char32_t c) { return is_py_space(c); }

std::string identifier(std::string_view text, size_t limit) {
  // One pass over the bytes: ASCII is copied as it is, any other character
  // decoded and encoded again (a malformed byte reads as U+FFFD).
  std::string out;
  out.reserve(std::min(text.size(), limit));
  size_t count = 0;  // code points in `out`
  bool pending_blank = false;
  for (size_t i = 0; i < text.size() && count < limit;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const char32_t c = b < 0x80 ? char32_t(text[i++]) : utf8_next(text, i);
    const bool blank = c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F) : is_py_whitespace(c);
    if (blank) {
      pending_blank = count > 0;
      continue;
    }
    if (pending_blank) {
      out.push_back(' ');
      pending_blank = false;
      if (++count >= limit) break;
    }
    if (c < 0x80) out.push_back(char(c));
    else utf8_append(out, c);
    ++count;
  }
  return out;
}

namespace {

void append_hex(std::string& out, char kind, char32_t c, int digits) {
  static const char HEX[] = "0123456789abcdef";
  out.push_back('\\');
  out.push_back(kind);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(HEX[(c >> shift) & 0xF]);
}

}  // namespace

std::string py_repr(std::string_view text) {
  // Python escapes every code point that str.isprintable() rejects: the
  // categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, except the plain blank.
  static const Regex NON_PRINTABLE_RE(R"((?! )[\p{C}\p{Z}])");
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = (has_single && !has_double) ? '"' : '\'';

  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(quote);
  size_t copied = 0;  // bytes of `text` already handled
  auto copy_printable = [&](size_t upto) {
    for (size_t i = copied; i < upto; ++i) {
      const char c = text[i];
      if (c == '\\' || c == quote) out.push_back('\\');
      out.push_back(c);
    }
    copied = upto;
  };
  // Printable ASCII, the usual case, needs no look for other characters.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!plain) {
    NON_PRINTABLE_RE.for_each(text, [&](const Match& m) {
      copy_printable(m.start());
      const char32_t c = utf8_decode(text.substr(m.start(), m.end() - m.start()))[0];
      if (c == U'\n') out += "\\n";
      else if (c == U'\r') out += "\\r";
      else if (c == U'\t') out += "\\t";
      else if (c < 0x100) append_hex(out, 'x', c, 2);
      else if (c < 0x10000) append_hex(out, 'u', c, 4);
      else append_hex(out, 'U', c, 8);
      copied = m.end();
    });
  }
  copy_printable(text.size());
  out.push_back(quote);
  return out;
}

std::pair<size_t, size_t> entry_source_span(const std::u32string& chars, const bib::Entry& entry) {
  const size_t n = chars.size();
  if (entry.place) return {std::min(entry.place->line_start, n), std::min(entry.place->next_at_line, n)};
  // An entry not read from a text: find its line the long way.
  size_t start = 0;
  for (uint32_t skipped = 0; skipped < entry.line; ++skipped) {
    while (start < n && chars[start] != U'\n') ++start;
    if (start >= n) return {n, n};
    ++start;  // past the line feed
  }
  size_t end = n;
  for (size_t i = start + 1; i < n; ++i) {
    if (chars[i] == U'@' && (i == start + 1 || chars[i - 1] == U'\n')) {
      end = i;
      break;
    }
  }
  return {start, end};
}

std::optional<std::pair<size_t, size_t>> field_value_span(const std::u32string& chars, const bib::Entry& entry,
                                                          std::string_view name, std::string_view value) {
  const std::pair<size_t, size_t> span = entry_source_span(chars, entry);
  size_t start = span.first, end = span.second;  // plain variables: clang 14 cannot capture structured bindings
  if (entry.place) {
    // Only the entry's own block: where entries share lines the span above
    // holds the neighbours too, and a match there would anchor a fix in the
    // wrong entry (and cost time in proportion to the file).
    start = std::max(start, std::min(entry.place->at, chars.size()));
    end = std::min(end, std::min(entry.place->block_end, chars.size()));
    if (start > end) return std::nullopt;
  }
  const std::u32string want_name = utf8_decode(name);
  const std::u32string want_value = utf8_decode(value);
  auto ascii_lower = [](char32_t c) { return (c >= U'A' && c <= U'Z') ? char32_t(c + 32) : c; };
  auto is_word = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
  };
  // The next closing delimiter at or after a position, remembered per
  // delimiter: candidate values open at increasing positions, so each
  // search resumes where the last one ended and the whole scan stays linear.
  size_t next_close[2] = {start, start};
  size_t close_found[2] = {size_t(-1), size_t(-1)};
  auto find_close = [&](int which, char32_t close, size_t from) -> size_t {
    if (close_found[which] != size_t(-1) && close_found[which] >= from) return close_found[which];
    size_t i = std::max(from, next_close[which]);
    while (i < end && chars[i] != close) ++i;
    next_close[which] = i;
    close_found[which] = i < end ? i : size_t(-1);
    return i < end ? i : size_t(-1);
  };

  for (size_t p = start; p < end; ++p) {
    if (p != start && is_word(chars[p - 1])) continue;
    if (want_name.size() > end - p) continue;
    bool same = true;
    for (size_t k = 0; k < want_name.size() && same; ++k) same = ascii_lower(chars[p + k]) == ascii_lower(want_name[k]);
    if (!same) continue;
    size_t q = p + want_name.size();
    while (q < end && is_py_whitespace(chars[q])) ++q;
    if (q >= end || chars[q] != U'=') continue;
    ++q;
    while (q < end && is_py_whitespace(chars[q])) ++q;
    if (q >= end || (chars[q] != U'"' && chars[q] != U'{')) continue;
    const int which = chars[q] == U'"' ? 0 : 1;
    const size_t open = q;
    const size_t close = find_close(which, which == 0 ? U'"' : U'}', open + 1);
    if (close == size_t(-1)) return std::nullopt;
    size_t a = open + 1, b = close;
    while (a < b && is_py_whitespace(chars[a])) ++a;
    while (b > a && is_py_whitespace(chars[b - 1])) --b;
    if (b - a == want_value.size() && std::equal(chars.begin() + a, chars.begin() + b, want_value.begin()))
      return std::make_pair(a, b);
  }
  return std::nullopt;
}

}  // namespace zop
