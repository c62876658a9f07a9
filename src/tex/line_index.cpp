#include <algorithm>

#include "tex/node.hpp"

namespace zop {

LineIndex LineIndex::with_offset(std::u32string_view chars, uint32_t line_offset) {
  return with_offset(CodePoints::of_decoded(chars), line_offset);
}

LineIndex LineIndex::with_offset(const CodePoints& chars, uint32_t line_offset) {
  return chars.visit([&](const auto* c) {
    LineIndex idx;
    idx.line_offset = line_offset;
    for (size_t i = 0; i < chars.size(); ++i)
      if (c[i] == U'\n') idx.newlines.push_back(i);
    return idx;
  });
}

LineIndex LineIndex::of(const ParsedTex& doc) {
  if (!doc.newlines_known) return with_offset(doc.chars, doc.line_offset);
  LineIndex idx;
  idx.newlines = doc.newlines;
  idx.line_offset = doc.line_offset;
  return idx;
}

std::pair<uint32_t, uint32_t> LineIndex::lineno_colno(size_t position) const {
  size_t k = size_t(std::lower_bound(newlines.begin(), newlines.end(), position) - newlines.begin());
  if (k == 0) return {line_offset + 1, uint32_t(position)};
  return {uint32_t(line_offset + k + 1), uint32_t(position - newlines[k - 1] - 1)};
}

}  // namespace zop
