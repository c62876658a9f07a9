/*
 * Checks the terminal text helpers and the boxed-table renderer by comparing their output string
 * for string. The single-cell helpers come first: truncation, justification, measuring, wrapping
 * and rule lines. The table tests then expect the same behaviour inside cells: cutting with an
 * ellipsis, wrapping at white space, and a total width of at most 120. Widths are counted with
 * utf8_length, in code points, not bytes. The last test changes the process working directory and
 * sets it back before removing its files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/terminal.hpp"
#include "util/utf8.hpp"

using namespace zop;
using namespace zop::term;

namespace {

// Splits on '\n' with getline, so a trailing line feed adds no empty last line: "a\n" gives {"a"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Takes the longest line's length in code points. Each box-drawing character counts one, so
// results can be compared with plain column arithmetic.
size_t widest(const std::string& text) {
  size_t w = 0;
  for (const auto& l : lines_of(text)) w = std::max(w, utf8_length(l));
  return w;
}

}  // namespace

TEST(TerminalText, TruncateAndJustify) {
  struct Case { const char* text; size_t width; const char* want; };
  // The ellipsis takes one of the width slots. "abcd" at width 3 keeps two letters plus the
  // ellipsis, and at width 1 only the ellipsis remains. Width 0 gives an empty string here.
  const Case cases[] = {
      {"abc", 3, "abc"}, {"abcd", 3, "ab\u2026"}, {"abc", 0, ""}, {"", 0, ""},
      {"na\u00efve", 4, "na\u00ef\u2026"}, {"\u00e9\u00e9", 2, "\u00e9\u00e9"}, {"ab", 1, "\u2026"},
  };
  // Text and width go into the failure message so a failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(truncate_ellipsis(c.text, c.width), c.want) << c.text << " " << c.width;

  // The flag chooses the side: false pads on the right, true on the left. Text already wider than
  // the width, as in the last check, comes back unchanged.
  EXPECT_EQ(justify("ab", 4, false), "ab  ");
  EXPECT_EQ(justify("ab", 4, true), "  ab");
  EXPECT_EQ(justify("\u00e9", 3, true), "  \u00e9");  // code points, not bytes
  EXPECT_EQ(justify("abcdef", 4, true), "abcdef");
}

TEST(TerminalText, MeasureCell) {
  EXPECT_EQ(measure_cell(""), 0u);
  // The result is the widest line, 4 for "abcd". The empty line after a trailing line feed adds
  // nothing, and each em dash counts as one.
  EXPECT_EQ(measure_cell("ab\nabcd\nx"), 4u);
  EXPECT_EQ(measure_cell("ab\n"), 2u);
  EXPECT_EQ(measure_cell("\u2014\u2014\u2014"), 3u);
}

TEST(TerminalText, WrapCell) {
  using L = std::vector<std::string>;
  struct Case { const char* text; size_t width; L want; };
  // A word longer than the width is cut to width minus one plus an ellipsis. Width 0 breaks only
  // at line feeds. Leading indentation stays on the first line and trailing white space is
  // dropped. All-blank text gives one empty line. Unlike lines_of, a trailing line feed yields a
  // final empty line.
  const Case cases[] = {
      {"the quick brown fox", 10, L{"the quick", "brown fox"}},
      {"the quick brown fox", 19, L{"the quick brown fox"}},
      {"a supercalifragilistic word", 8, L{"a", "superca\u2026", "word"}},
      {"supercalifragilistic", 5, L{"supe\u2026"}},
      {"  indented text here", 10, L{"  indented", "text here"}},
      {"one\ntwo three", 5, L{"one", "two", "three"}},
      {"keep\nlines as is", 0, L{"keep", "lines as is"}},
      {"", 5, L{""}},
      {"   ", 5, L{""}},
      {"a\n", 5, L{"a", ""}},
      {"trailing   ", 8, L{"trailing"}},
      {"x\u00a0y z", 3, L{"x\u00a0y", "z"}},  // no-break space is white space too
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_cell(c.text, c.width), c.want) << c.text << " @" << c.width;
}

TEST(TerminalText, RuleLine) {
  // An empty title yields a bare rule of 120 horizontal line characters, built here by the lambda.
  EXPECT_EQ(rule_line(""), std::string() + [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "\u2500";
    return s;
  }());
  const std::string titled = rule_line("paper.tex");
  EXPECT_EQ(utf8_length(titled), 120u);
  // (120 - 9) / 2 - 1 = 54 dashes, a space, the title.
  std::string dashes;
  for (int i = 0; i < 54; ++i) dashes += "\u2500";
  // substr counts bytes. Each rule character is three bytes in UTF-8, so dashes.size() is 162,
  // plus 11 bytes for the title with its two spaces.
  EXPECT_EQ(titled.substr(0, dashes.size() + 11), dashes + " paper.tex ");

  // A 130-character title is cut so the whole rule still measures 120. The checks require exactly
  // 115 letters before the ellipsis and its trailing space, and never 116.
  const std::string long_path(130, 'p');
  const std::string cut = rule_line(long_path);
  EXPECT_EQ(utf8_length(cut), 120u);
  EXPECT_NE(cut.find(std::string(115, 'p') + "\u2026 "), std::string::npos);
  EXPECT_EQ(cut.find(std::string(116, 'p')), std::string::npos);

  // A line feed inside the title becomes a space, so the rule stays on one line.
  EXPECT_EQ(rule_line("a\nb").find('\n'), std::string::npos);
  EXPECT_NE(rule_line("a\nb").find(" a b "), std::string::npos);
}

TEST(TerminalTable, NaturalWidthsAndBoxDrawing) {
  // The second Column field keeps the column at its natural width and the third right-aligns its
  // cells, as the padded "   7" and "  12" show.
  const std::string out = render_table(std::nullopt, {{"A", true, false}, {"Num", false, true}},
                                       {{"x", "7"}, {"longer", "12"}});
  // Heavy box characters frame the header row and light ones frame the body, with a mixed rule
  // between them.
  const std::string want =
      "\u250f\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2533\u2501\u2501\u2501\u2501\u2501\u2513\n"
      "\u2503 A      \u2503 Num \u2503\n"
      "\u2521\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2547\u2501\u2501\u2501\u2501\u2501\u2529\n"
      "\u2502 x      \u2502   7 \u2502\n"
      "\u2502 longer \u2502  12 \u2502\n"
      "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2500\u2518\n";
  EXPECT_EQ(out, want);
  // natural widths 6 and 3, +2 each, plus 3 borders
  EXPECT_EQ(widest(out), 8u + 5u + 3u);
}

TEST(TerminalTable, TitleIsCentred) {
  const std::string out = render_table(std::string("T"), {{"Col"}}, {{"abcdef"}});
  // table width 8 + 2 = 10; pad 9 -> 4 left, 5 right
  EXPECT_EQ(lines_of(out)[0], "    T     ");
  // A title wider than the table is printed on its own, without padding.
  const std::string wide = render_table(std::string("A long title"), {{"C"}}, {});
  EXPECT_EQ(lines_of(wide)[0], "A long title");
}

TEST(TerminalTable, ShrinksWrapsAndCuts) {
  const std::string msg =
      "Every prose reference to a numbered equation must use the Equation macro form rather than a bare "
      "parenthesised reference in running text";
  const std::string sug =
      "Write Equation~\\ref{eq:model} instead; Averyveryveryveryveryveryveryveryveryveryveryverylongword ends it";
  const std::vector<Column> headers = {{"Line:Col", true, false}, {"Severity", true, false},
                                       {"Rule", true, false},     {"Message"},
                                       {"Suggestion"}};
  // One row with two long prose cells pushes the table past 120. The wrapping columns must shrink
  // while the three no-wrap columns keep their widths.
  const std::string out = render_table(std::nullopt, headers, {{"12:3", "error", "ZOP-XREF-002", msg, sug}});
  const auto lines = lines_of(out);
  for (const auto& l : lines) EXPECT_LE(utf8_length(l), 120u) << l;
  EXPECT_EQ(widest(out), 120u);  // shrunk exactly to the limit
  EXPECT_GT(lines.size(), 5u);   // the body row wrapped onto several lines
  // Wrapping happens at white space: no word of the message is split.
  std::string body;
  for (size_t i = 3; i + 1 < lines.size(); ++i) body += lines[i];
  EXPECT_NE(body.find("parenthesised"), std::string::npos);
  EXPECT_NE(out.find("\u2026"), std::string::npos);  // the long word was cut
  // No-wrap columns keep their natural width: "ZOP-XREF-002" sits on one line.
  EXPECT_NE(lines[3].find("ZOP-XREF-002"), std::string::npos);
}

TEST(TerminalTable, CollapseWidths) {
  auto cols = [](std::vector<bool> no_wrap) {
    std::vector<Column> c;
    for (bool b : no_wrap) c.push_back({"", b, false});
    return c;
  };
  struct Case { std::vector<size_t> widths; std::vector<bool> no_wrap; std::vector<size_t> want; };
  // Widths shrink to fit 120 less one border per column plus one: 117 for two columns, 116 for
  // three. In the three-column case, 160 exceeds 116 by 44. The 80 column first drops 10 to reach
  // 70, then the remaining 34 is split 17 and 17, giving 53 and 53, while the no-wrap 10 stays.
  const Case cases[] = {
      // fits: unchanged
      {{50, 50}, {false, false}, {50, 50}},
      // limit for 2 columns is 117: the single widest column gives up the excess
      {{100, 30}, {false, false}, {87, 30}},
      // two equally wide columns share an excess of 3: 3/2 -> 2 (half to even), then 1
      {{60, 60}, {false, false}, {58, 59}},
      // an excess of 5 shared by two: 5/2 = 2.5 -> 2, then 3
      {{61, 61}, {false, false}, {59, 58}},
      // narrowed down to the next widest first, then shared
      {{80, 70, 10}, {false, false, true}, {53, 53, 10}},
      // nothing shrinkable: nothing changes
      {{100, 100}, {true, true}, {100, 100}},
      // three columns, excess 1: 1/3 -> 0, 1/2 -> 0 (half to even), 1/1 -> 1
      {{39, 39, 39}, {false, false, false}, {39, 39, 38}},
  };
  for (const auto& c : cases) {
    std::vector<size_t> w = c.widths;
    collapse_widths(w, cols(c.no_wrap));
    // Only the first two widths are printed, which is enough to tell these rows apart.
    EXPECT_EQ(w, c.want) << c.widths[0] << "," << c.widths[1];
  }
}

TEST(TerminalTable, RightAlignmentAndTallRows) {
  const std::string out = render_table(
      std::nullopt, {{"Rule", true, false}, {"Applied", false, true}}, {{"ZOP-CAP-002\n(medium conf.)", "3"}});
  const auto lines = lines_of(out);
  // The two-line cell makes the row two lines tall. The right-aligned value sits on the first
  // line, and the second line holds only padding.
  ASSERT_EQ(lines.size(), 6u);  // top, header, rule, two body lines, bottom
  EXPECT_EQ(lines[1], "\u2503 Rule           \u2503 Applied \u2503");  // titles stay left
  EXPECT_EQ(lines[3], "\u2502 ZOP-CAP-002    \u2502       3 \u2502");
  EXPECT_EQ(lines[4], "\u2502 (medium conf.) \u2502         \u2502");
}

TEST(TerminalTable, OverfullFixedColumnsNeverBreakLayout) {
  // The unwrappable columns alone exceed the line: the others keep room for an ellipsis.
  const std::string out =
      render_table(std::nullopt, {{std::string(130, 'h'), true, false}, {"Text"}}, {{"x", "some words here"}});
  const auto lines = lines_of(out);
  // The 130-wide no-wrap header leaves the text column one character, so each word becomes a lone
  // ellipsis on its own line.
  ASSERT_EQ(lines.size(), 7u);  // three words, one ellipsis line each
  for (size_t i = 3; i < 6; ++i) EXPECT_NE(lines[i].find("\u2502 \u2026 \u2502"), std::string::npos) << lines[i];
}

TEST(TerminalPaths, DisplayPathRelativeToWorkingDirectory) {
  namespace fs = std::filesystem;
  const fs::path cwd = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / "zop_display_path_test";
  fs::create_directories(dir / "sub");
  { std::ofstream(dir / "sub" / "paper.tex") << "x"; }
  // The working directory is shared by the whole process. It is restored before the temporary tree
  // is removed, and a failing EXPECT in between does not skip that.
  fs::current_path(dir);
  // Relative paths, absolute paths inside the directory, and paths with ./ and .. steps all come
  // out relative. Paths that do not exist come back as given, including one with an embedded NUL.
  EXPECT_EQ(display_path("sub/paper.tex"), "sub/paper.tex");
  EXPECT_EQ(display_path((dir / "sub" / "paper.tex").string()), "sub/paper.tex");
  EXPECT_EQ(display_path("./sub/../sub/paper.tex"), "sub/paper.tex");
  EXPECT_EQ(display_path("missing.tex"), "missing.tex");
  EXPECT_EQ(display_path("/nonexistent/elsewhere.tex"), "/nonexistent/elsewhere.tex");
  EXPECT_EQ(display_path(std::string("a\0b.tex", 7)), std::string("a\0b.tex", 7));
  fs::current_path(cwd);
  fs::remove_all(dir);
}
