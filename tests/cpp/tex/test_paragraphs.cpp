#include "tex/paragraphs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tex/parser.hpp"

namespace zop {
namespace {

TEST(ParagraphSpans, SplitAtBlankLinesAndInTablesAtRowEnds) {
  // 0 "a "  1 \pkg  2 {x}  3 " b\n \nc"  4 \emph{y}  5 " c "  6 \\  7 " d"
  const ParsedTex doc = parse_tex_source("a \\pkg{x} b\n \nc\\emph{y} c \\\\ d");
  const Slots top(doc.nodes);
  ASSERT_EQ(top.size(), 8u);
  ParagraphSpans spans;
  using Span = std::pair<size_t, size_t>;
  EXPECT_EQ(spans.span(top, 1, false), Span(0, 3));  // the blank-line text ends it, itself excluded
  EXPECT_EQ(spans.span(top, 5, false), Span(4, 8));  // a row end only counts inside tables
  EXPECT_EQ(spans.span(top, 5, true), Span(4, 6));
  EXPECT_EQ(spans.span(top, 7, true), Span(7, 8));
  // A list without a boundary is one paragraph.
  const Slots emph_body(top[4].args()[0].nodes());
  EXPECT_EQ(spans.span(emph_body, 0, true), Span(0, 1));
  EXPECT_EQ(spans.span(Slots{}, 0, false), Span(0, 0));
}

TEST(ParagraphSpans, BlankLinesHoldOnlyBlanksBetweenTheirLineFeeds) {
  struct Case {
    const char* between;  // the text between "b" and "c"
    bool splits;
  };
  const Case cases[] = {
      {"\n\n", true},          {"\n \t\r\n", true},           {"\n\v\f\n", true},
      {"\nx\n\n", true},       {"\n\xC2\xA0\n", true},        // no-break space
      {"\n\xE2\x80\x83 \n", true},                          // em space
      {"\n", false},           {"\nx\n", false},              {"\n\xC3\xA9\n", false},
      {"\r\r", false}};
  for (const auto& [between, splits] : cases) {
    // 0 "a "  1 \pkg  2 {x}  3 " b...c"
    const ParsedTex doc = parse_tex_source(std::string("a \\pkg{x} b") + between + "c");
    const Slots top(doc.nodes);
    ASSERT_EQ(top.size(), 4u) << between;
    ParagraphSpans spans;
    EXPECT_EQ(spans.span(top, 1, false), std::make_pair(size_t(0), size_t(splits ? 3 : 4))) << between;
  }
}

}  // namespace
}  // namespace zop
