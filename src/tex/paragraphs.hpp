// Paragraphs of sibling lists, for the rules that ask which neighbours of a
// node share its paragraph.
#pragma once
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tex/node.hpp"
#include "tex/walk.hpp"

namespace zop {

// Paragraphs of sibling lists. A paragraph ends at a Chars node that holds a
// blank line (`BLANK_LINE_RE`); inside a table a row end (`\\`, `\hline`,
// `\toprule`, `\midrule`, `\cmidrule`, `\bottomrule`, `\tabularnewline`) ends
// one as well. The boundary nodes themselves belong to no paragraph.
// A list's boundaries are found the first time a span of it is asked for,
// once: a rule that asks about a few nodes never scans the rest of the tree.
class ParagraphSpans {
 public:
  // The half-open range of sibling indices forming the paragraph around the
  // node at `index` of `siblings`; `in_table` makes row ends boundaries too.
  std::pair<size_t, size_t> span(Slots siblings, size_t index, bool in_table);

 private:
  struct Boundaries {
    std::vector<size_t> blank_lines;  // ascending sibling indices
    std::vector<size_t> row_ends;
  };
  std::unordered_map<const Node*, Boundaries> lists_;  // keyed by the slot list's first node
};

// Whether a macro ends a table row for the paragraph spans above.
bool is_row_boundary(const Node& node);

}  // namespace zop
