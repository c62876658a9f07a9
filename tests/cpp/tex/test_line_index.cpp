/*
 * Checks LineIndex, which maps a code point position to a line numbered from 1 plus an offset and
 * a column counted from 0. Only line feeds split lines. The index is built either by rescanning
 * decoded text (with_offset) or from the line feeds a parsed document recorded (of), and both must
 * give the same table.
 */
#include <gtest/gtest.h>

#include "tex/node.hpp"
#include "tex/parser.hpp"
#include "util/utf8.hpp"

using namespace zop;

TEST(LineIndex, LinesAndColumns) {
  struct Case { const char* text; uint32_t offset; size_t pos; uint32_t line, col; };
  const Case cases[] = {
      {"abc", 0, 0, 1, 0},
      {"abc", 0, 2, 1, 2},
      {"abc", 9, 0, 10, 0},
      // A line feed belongs to the line it ends.
      {"ab\ncd", 0, 2, 1, 2},
      {"ab\ncd", 0, 3, 2, 0},
      {"ab\ncd", 0, 4, 2, 1},
      {"\nx", 0, 0, 1, 0},
      {"\nx", 0, 1, 2, 0},
      {"a\n\nb", 0, 2, 2, 0},
      {"a\n\nb", 0, 3, 3, 0},
      {"a\n\nb", 4, 3, 7, 0},
      // Only LF starts a line; CR is the last column of its line.
      {"ab\r\ncd", 0, 2, 1, 2},
      {"ab\r\ncd", 0, 4, 2, 0},
      {"a\rb", 0, 2, 1, 2},
      // Code points, whatever their encoded width.
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80x", 0, 3, 1, 3},
      {"\xC3\xA9\n\xF0\x9F\x98\x80x", 0, 3, 2, 1},
      // Past the end still maps onto the last line.
      {"ab\ncd", 0, 5, 2, 2},
      {"", 0, 0, 1, 0},
      {"", 3, 7, 4, 7},
  };
  for (const auto& c : cases) {
    LineIndex idx = LineIndex::with_offset(utf8_decode(c.text), c.offset);
    auto [line, col] = idx.lineno_colno(c.pos);
    EXPECT_EQ(line, c.line) << c.text << " @" << c.pos;
    EXPECT_EQ(col, c.col) << c.text << " @" << c.pos;
  }
}

TEST(LineIndex, CollectsEveryLineFeed) {
  LineIndex idx = LineIndex::with_offset(U"\na\n\nb\r\n", 2);
  // Each entry is the code point index of a line feed: 0, 2, 3 and 6 here. The carriage return at
  // 5 is not one.
  EXPECT_EQ(std::vector<uint32_t>(idx.newlines.begin(), idx.newlines.end()), (std::vector<uint32_t>{0, 2, 3, 6}));
  EXPECT_EQ(idx.line_offset, 2u);
}

TEST(LineIndex, NodePositionsMapBack) {
  ParsedTex p = parse_tex_source("x\n\xC3\xA9\xC3\xA9 \\emph{y}");
  LineIndex idx = LineIndex::with_offset(p.chars, p.line_offset);
  ASSERT_EQ(p.nodes.size(), 2u);
  EXPECT_EQ(idx.lineno_colno(p.nodes[1].pos), (std::pair<uint32_t, uint32_t>{2, 3}));
}

TEST(LineIndex, RecordedLineFeedsMatchARescan) {
  for (const char* text : {"", "a", "\n", "a\nb\r\nc\n\n", "\xC3\xA9\n\xF0\x9F\x98\x80\nx"}) {
    ParsedTex doc = parse_tex_source(text);
    doc.line_offset = 9;
    LineIndex fast = LineIndex::of(doc);
    LineIndex slow = LineIndex::with_offset(doc.chars, doc.line_offset);
    EXPECT_EQ(fast.newlines, slow.newlines) << text;
    EXPECT_EQ(fast.line_offset, slow.line_offset);
  }
}
