// Where nodes sit: the place of every node among its siblings (the node map)
// and the paragraphs of every sibling list. Both are facts of one document,
// built in one pass over its tree and then only read, so a rule that asks
// about thousands of nodes never rescans a sibling list or searches the tree.
#pragma once
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tex/node.hpp"
#include "tex/walk.hpp"

namespace zop {

struct NodePlace {
  Slots siblings;
  size_t index = 0;
};

// Every present node of a document, mapped to its sibling slot list and its
// index there (the slot lists are those of `children_slots`).
class NodeMap {
 public:
  explicit NodeMap(Slots nodes);
  // nullptr for a node that is not part of the document.
  const NodePlace* find(const Node& node) const;

 private:
  std::unordered_map<const Node*, NodePlace> places_;
};

// Paragraphs of sibling lists. A paragraph ends at a Chars node that holds a
// blank line (`BLANK_LINE_RE`); inside a table a row end (`\\`, `\hline`,
// `\toprule`, `\midrule`, `\cmidrule`, `\bottomrule`, `\tabularnewline`) ends
// one as well. The boundary nodes themselves belong to no paragraph.
class ParagraphSpans {
 public:
  explicit ParagraphSpans(Slots nodes);
  // The half-open range of sibling indices forming the paragraph around the
  // node at `index` of `siblings`; `in_table` makes row ends boundaries too.
  std::pair<size_t, size_t> span(Slots siblings, size_t index, bool in_table) const;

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
