/*
 * Turns a text into the sorted code-point positions of its line feeds, and maps a code-point
 * position to a line and column through a binary search over them. LineIndex::of reuses a list the
 * parse already recorded, and scans the characters only when none was recorded. The line offset
 * shifts every reported line number, so a fragment can report the lines of its enclosing file.
 */
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "tex/node.hpp"
#include "util/bytes.hpp"

namespace zop {

LineFeeds::LineFeeds(std::vector<uint32_t> positions)
    : list_(std::make_shared<const std::vector<uint32_t>>(std::move(positions))) {}

LineFeeds LineFeeds::of(const CodePoints& chars) {
  return chars.visit([&](const auto* c) {
    // Text stored one byte per code point takes the byte scan of of_ascii; wider storage is
    // counted first and then filled, so the vector is allocated once at its final size.
    if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<decltype(c)>>, unsigned char>) {
      return of_ascii(std::string_view(reinterpret_cast<const char*>(c), chars.size()));
    } else {
      const size_t n = size_t(std::count(c, c + chars.size(), U'\n'));
      std::vector<uint32_t> out;
      out.reserve(n);
      for (size_t i = 0; i < chars.size(); ++i)
        if (c[i] == U'\n') out.push_back(uint32_t(i));
      return LineFeeds(std::move(out));
    }
  });
}

LineFeeds LineFeeds::of_ascii(std::string_view text) {
  if (text.empty()) return LineFeeds();
  // Counted first, so that the list is allocated once at its final size;
  // each pass tests sixteen bytes at a time.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = 0;
  for_each_byte(bytes, text.size(), '\n', [&](size_t) { ++n; });
  std::vector<uint32_t> out;
  out.reserve(n);
  for_each_byte(bytes, text.size(), '\n', [&](size_t i) { out.push_back(uint32_t(i)); });
  return LineFeeds(std::move(out));
}

LineIndex LineIndex::with_offset(std::u32string_view chars, uint32_t line_offset) {
  return with_offset(CodePoints::of_decoded(chars), line_offset);
}

LineIndex LineIndex::with_offset(const CodePoints& chars, uint32_t line_offset) {
  LineIndex idx;
  idx.newlines = LineFeeds::of(chars);
  idx.line_offset = line_offset;
  return idx;
}

LineIndex LineIndex::of(const ParsedTex& doc) {
  // A recorded list is shared, not copied or rescanned, so every index made from one parse reads
  // the same positions.
  if (!doc.newlines_known) return with_offset(doc.chars, doc.line_offset);
  LineIndex idx;
  idx.newlines = doc.newlines;
  idx.line_offset = doc.line_offset;
  return idx;
}

std::pair<uint32_t, uint32_t> LineIndex::lineno_colno(size_t position) const {
  // k counts the line feeds strictly before position. With feeds at {4, 9} and position 6, k is 1,
  // giving line offset+2 and column 6-4-1 = 1 (columns count from zero). At position 4, the feed
  // itself, k is 0, so a feed belongs to the line it ends.
  size_t k = size_t(std::lower_bound(newlines.begin(), newlines.end(), position) - newlines.begin());
  if (k == 0) return {line_offset + 1, uint32_t(position)};
  return {uint32_t(line_offset + k + 1), uint32_t(position - newlines[k - 1] - 1)};
}

}  // namespace zop
