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

NodeMap::NodeMap(Slots nodes) {
  visit_seq(Slots(nodes), [&](Slots siblings, size_t index, const Node& node) {
    places_.emplace(&node, NodePlace{siblings, index});
  });
}

const NodePlace* NodeMap::find(const Node& node) const {
  auto it = places_.find(&node);
  return it == places_.end() ? nullptr : &it->second;
}

ParagraphSpans::ParagraphSpans(Slots nodes) {
  // Siblings are visited in index order, so every list comes out sorted.
  visit_seq(Slots(nodes), [&](Slots siblings, size_t index, const Node& node) {
    if (node.kind == NodeKind::Chars && blank_line_re().contains(node.text))
      lists_[siblings.data()].blank_lines.push_back(index);
    else if (is_row_boundary(node))
      lists_[siblings.data()].row_ends.push_back(index);
  });
}

std::pair<size_t, size_t> ParagraphSpans::span(Slots siblings, size_t index, bool in_table) const {
  size_t start = 0, end = siblings.size();
  auto it = lists_.find(siblings.data());
  if (it == lists_.end()) return {start, end};
  narrow(it->second.blank_lines, index, start, end);
  if (in_table) narrow(it->second.row_ends, index, start, end);
  return {start, end};
}

}  // namespace zop
