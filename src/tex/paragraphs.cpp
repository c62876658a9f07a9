#include "tex/paragraphs.hpp"

#include <algorithm>
#include <array>

#include "regex/regex.hpp"

namespace zop {

namespace {

const Regex& blank_line_re() {
  static const Regex BLANK_LINE_RE(R"(\n\s*\n)");
  return BLANK_LINE_RE;
}

// Whether `text` holds a blank line: two line feeds with only blanks between.
// ASCII blanks are tested byte by byte; a non-ASCII character after a line
// feed leaves the answer to the pattern, whose blanks include Unicode ones.
bool has_blank_line(std::string_view text) {
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i)) {
    size_t j = i + 1;
    for (; j < text.size(); ++j) {
      const unsigned char c = static_cast<unsigned char>(text[j]);
      if (c == '\n') return true;
      if (c >= 0x80) return blank_line_re().contains(text);
      if (c != ' ' && (c < '\t' || c > '\r')) break;
    }
    i = j;
  }
  return false;
}

// The nearest boundary before `index` and the nearest one after it, if any.
void narrow(const std::vector<size_t>& bounds, size_t index, size_t& start, size_t& end) {
  auto after = std::upper_bound(bounds.begin(), bounds.end(), index);
  if (after != bounds.end()) end = std::min(end, *after);
  auto before = std::lower_bound(bounds.begin(), bounds.end(), index);
  if (before != bounds.begin()) start = std::max(start, *std::prev(before) + 1);
}

}  // namespace

bool is_row_boundary(const Node& node) {
  static constexpr std::array<std::string_view, 7> ROW_BOUNDARIES = {
      "\\", "hline", "toprule", "midrule", "cmidrule", "bottomrule", "tabularnewline"};
  return node.kind == NodeKind::Macro &&
         std::find(ROW_BOUNDARIES.begin(), ROW_BOUNDARIES.end(), node.name()) != ROW_BOUNDARIES.end();
}

std::pair<size_t, size_t> ParagraphSpans::span(Slots siblings, size_t index, bool in_table) {
  size_t start = 0, end = siblings.size();
  if (siblings.empty()) return {start, end};
  auto [it, fresh] = lists_.try_emplace(siblings.data());
  if (fresh) {
    for (size_t i = 0; i < siblings.size(); ++i) {
      const Node& node = siblings[i];
      if (node.kind == NodeKind::Chars && has_blank_line(node.text())) it->second.blank_lines.push_back(i);
      else if (is_row_boundary(node)) it->second.row_ends.push_back(i);
    }
  }
  narrow(it->second.blank_lines, index, start, end);
  if (in_table) narrow(it->second.row_ends, index, start, end);
  return {start, end};
}

}  // namespace zop
