// The rule toolkit: how every finding is built, and the text and BibTeX
// helpers that several rule families share.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bib/model.hpp"
#include "report/report.hpp"
#include "tex/node.hpp"

namespace zop {

// Whether `name` is one of a fixed list of names. Length and first byte
// turn away most names before any comparison of the rest.
template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  if (name.empty()) return std::find(names.begin(), names.end(), name) != names.end();
  for (std::string_view n : names)
    if (n.size() == name.size() && n[0] == name[0] && n == name) return true;
  return false;
}

// The one place a finding is assembled: message and severity come from the
// rule's catalogue row. An identifier without a row is a programming error
// and throws InternalError("unknown rule_id <id>").
Violation make_violation(std::string_view path, uint32_t line, std::optional<uint32_t> column,
                         std::string_view rule_id, std::optional<std::string> suggestion,
                         std::optional<Fix> fix = std::nullopt);

// A finding at a code-point position of a LaTeX-like document (1-based column).
Violation tex_violation(std::string_view path, const LineIndex& index, size_t position, std::string_view rule_id,
                        std::optional<std::string> suggestion);
Violation tex_violation_with_fix(std::string_view path, const LineIndex& index, size_t position,
                                 std::string_view rule_id, std::optional<std::string> suggestion, Fix fix);

// A finding against a BibTeX entry (or a duplicate record's entry): the
// entry's line, no column.
Violation entry_violation(std::string_view path, const bib::Entry& entry, std::string_view rule_id,
                          std::optional<std::string> suggestion);
Violation entry_violation_with_fix(std::string_view path, const bib::Entry& entry, std::string_view rule_id,
                                   std::optional<std::string> suggestion, Fix fix);

// Python's str.isspace: Unicode White_Space plus U+001C..U+001F.
bool is_py_whitespace(char32_t c);

// Every token an ASCII letter starts and ASCII letters, digits or the
// characters `more` accepts continue, left to right, as f(start, end) in
// bytes: the tokens the pattern [A-Za-z][A-Za-z0-9...]* finds, in one pass
// and without a regex call, for rules that split every prose text so.
// For a stateless `more` (a lambda without captures) the byte classes are
// tabled at compile time, so a byte costs one look-up.
template <class More, class F>
void for_each_ascii_token(std::string_view text, [[maybe_unused]] More more, F&& f) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto continues = [&](char c) {
    if constexpr (std::is_empty_v<More> && std::is_default_constructible_v<More>) {
      static constexpr std::array<bool, 256> kContinues = [] {
        std::array<bool, 256> table{};
        for (int b = 0; b < 256; ++b) {
          const char ch = static_cast<char>(b);
          table[b] = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || More{}(ch);
        }
        return table;
      }();
      return kContinues[static_cast<unsigned char>(c)];
    } else {
      return letter(c) || (c >= '0' && c <= '9') || more(c);
    }
  };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < n && continues(text[j])) ++j;
    f(i, j);
    i = j;
  }
}

inline constexpr size_t kNoLimit = size_t(-1);
// A one-line excerpt: white-space runs collapse to one blank, the ends are
// trimmed, and at most `limit` code points are kept.
std::string identifier(std::string_view text, size_t limit = kNoLimit);

// The text as Python's repr() prints a str, quotes included.
std::string py_repr(std::string_view text);

// The code-point span [start, end) of an entry's block in the .bib text: from
// the start of the entry's line to the next line that begins with '@'. Read
// from the entry's recorded place when it has one, so the cost does not grow
// with the file.
std::pair<size_t, size_t> entry_source_span(const std::u32string& chars, const bib::Entry& entry);

// The span of a field's trimmed value inside the entry's block, when the
// field `name` (ASCII case ignored) is written with exactly that value. For
// an entry read from a text the search stays between its '@' and its closer.
std::optional<std::pair<size_t, size_t>> field_value_span(const std::u32string& chars, const bib::Entry& entry,
                                                          std::string_view name, std::string_view value);

}  // namespace zop
