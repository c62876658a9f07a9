/*
 * Drives parse_rmd_source, the YAML header check and blank_markdown on R Markdown text.
 * parse_rmd_source returns prose segments, each with a zero-based starting line offset, and parse
 * violations with one-based lines. The helpers reduce these to pairs and Finding records so cases
 * compare with ==, while checking on every call the fields the cases leave out. The blanking tests
 * work on decoded code points and mark the expected spaces with a mask of the same length.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "rmd/rmd.hpp"
#include "util/utf8.hpp"

using zop::parse_rmd_source;
using zop::ParsedRmdFileDoc;
using zop::Severity;

namespace {

// (line_offset, text) of every segment.
using Segments = std::vector<std::pair<uint32_t, std::string>>;

// Also checks that each document carries the file's path and that its line index starts at the
// same offset as its parsed text. These EXPECTs record failures without ending the caller.
Segments segments_of(const ParsedRmdFileDoc& d) {
  Segments out;
  for (const auto& doc : d.documents) {
    EXPECT_EQ(doc.path, d.path);
    EXPECT_EQ(doc.line_index.line_offset, doc.parsed.line_offset);
    out.emplace_back(doc.parsed.line_offset, doc.parsed.source);
  }
  return out;
}

struct Finding {
  uint32_t line;
  Severity severity;
  std::string message;
  bool operator==(const Finding&) const = default;
  // Googletest calls PrintTo when a comparison fails, so mismatched findings print as readable
  // records.
  friend void PrintTo(const Finding& f, std::ostream* os) {
    *os << "{" << f.line << ", " << zop::severity_name(f.severity) << ", \"" << f.message << "\"}";
  }
};

// Every parse finding must be ZOP-PARSE-000 with no column, suggestion or fix. Only line, severity
// and message are kept for comparison.
std::vector<Finding> findings_of(const ParsedRmdFileDoc& d) {
  std::vector<Finding> out;
  for (const auto& v : d.violations) {
    EXPECT_EQ(v.file, d.path);
    EXPECT_EQ(v.rule_id, "ZOP-PARSE-000");
    EXPECT_FALSE(v.column.has_value());
    EXPECT_FALSE(v.suggestion.has_value());
    EXPECT_FALSE(v.fix.has_value());
    out.push_back({v.line, v.severity, v.message.str()});
  }
  return out;
}

// blank_markdown edits a code-point string in place, so blanking replaces whole characters and
// keeps the length in code points.
std::string blanked(std::string_view in) {
  std::u32string s = zop::utf8_decode(in);
  zop::blank_markdown(s);
  return zop::utf8_encode(s);
}

}  // namespace

TEST(RmdSegments, StructureOfTheFile) {
  struct Case {
    const char* name;
    std::string text;
    Segments segments;
  };
  const Case cases[] = {
      {"header then prose", "---\ntitle: x\n---\n\nSome text.", {{4, "Some text."}}},
      {"no header", "First line\nsecond line\n\nNext.\n", {{0, "First line\nsecond line"}, {3, "Next."}}},
      {"heading separates", "Before.\n# Introduction\nAfter.", {{0, "Before."}, {2, "After."}}},
      {"seven hashes are prose", "####### x", {{0, "####### x"}}},
      {"hash without space is prose", "#tag", {{0, "#tag"}}},
      {"code chunk skipped", "Intro.\n```{r, echo=FALSE}\nx <- 1\n```\nOutro.", {{0, "Intro."}, {4, "Outro."}}},
      {"plain fence with language", "a\n  ``` python \nb\n```\nc", {{0, "a"}, {4, "c"}}},
      {"four backticks are prose", "````\ntext", {{0, "    \ntext"}}},
      {"dashes later are prose", "text\n---\nmore", {{0, "text\n---\nmore"}}},
      {"indented header marker", "  ---  \na: 1\n---\nx", {{3, "x"}}},
      {"blank segment dropped", "<!-- note -->\n\nText.", {{2, "Text."}}},
      {"CR line endings", "a\rb\r\rc", {{0, "a\nb"}, {3, "c"}}},
      {"CR LF is one boundary", "a\r\n\r\nb", {{0, "a"}, {2, "b"}}},
      {"Unicode boundaries", "a\u2028b\x0c" "c\u0085\u2029d\x1c" "e", {{0, "a\nb\nc"}, {4, "d\ne"}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    ParsedRmdFileDoc d = parse_rmd_source("doc.Rmd", c.text);
    EXPECT_EQ(d.path, "doc.Rmd");
    EXPECT_EQ(segments_of(d), c.segments) << c.name;
    // Well-formed structure produces no finding in any of these rows.
    EXPECT_TRUE(d.violations.empty()) << c.name;
  }
}

TEST(RmdSegments, ParseFindings) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Finding> findings;
    Segments segments;
  };
  const std::string warn = "Malformed YAML frontmatter (ignored): ";
  const Case cases[] = {
      {"knitr tag removed", "---\ndate: !r Sys.Date()\n---\nText.", {}, {{3, "Text."}}},
      {"blank header not parsed", "---\n  \n---\nText.", {}, {{3, "Text."}}},
      {"unbalanced bracket",
       "---\ntitle: [a, b\n---\n\nStill parsed.",
       {{1, Severity::Warning,
         warn + "while parsing a flow sequence at line 2, column 8: did not find expected ',' or ']' at line 3, "
                "column 1"}},
       {{4, "Still parsed."}}},
      {"undefined alias", "---\na: *x\n---\nT.", {{1, Severity::Warning, warn + "found undefined alias 'x' at line 2, column 4"}},
       {{3, "T."}}},
      {"alias after anchor is fine", "---\na: &x 1\nb: *x\n---\nT.", {}, {{4, "T."}}},
      {"unterminated header", "---\ntitle: x\n\nText.", {{1, Severity::Error, "Unterminated YAML frontmatter."}}, {}},
      {"unterminated fence",
       "One.\n\nTwo.\n\nThree.\n\n```{r}\nx\n\nNot prose.",
       {{7, Severity::Error, "Unterminated fenced code block."}},
       {{0, "One."}, {2, "Two."}, {4, "Three."}}},
      {"both kinds",
       "---\nx: [\n---\nA.\n```\n",
       {{1, Severity::Warning, warn + "while parsing a flow node at line 3, column 1: did not find expected node content at line 3, column 1"},
        {5, Severity::Error, "Unterminated fenced code block."}},
       {{3, "A."}}},
  };
  for (const Case& c : cases) {
    ParsedRmdFileDoc d = parse_rmd_source("m.Rmd", c.text);
    EXPECT_EQ(findings_of(d), c.findings) << c.name;
    EXPECT_EQ(segments_of(d), c.segments) << c.name;
  }
}

TEST(RmdYaml, Problems) {
  struct Case {
    const char* yaml;
    bool ok;
  };
  // Duplicate keys and tags pass. A tab indent, a stray indented key, content after the '...' end
  // marker and an unterminated quote are all problems.
  const Case cases[] = {
      {"title: x\nauthor:\n  - a\n  - b\n", true},
      {"# only a comment\n", true},
      {"a: 1\na: 2\n", true},
      {"a: !expr x\n", true},
      {"\tkey: v\n", false},
      {"a: 1\n b: 2\n", false},
      {"a: 1\n...\nb: 2\n", false},
      {"a: \"unterminated\n", false},
  };
  // An empty result means the header is acceptable.
  for (const Case& c : cases) EXPECT_EQ(zop::yaml_header_problem(c.yaml, 2).empty(), c.ok) << c.yaml;
  // The explicit length keeps the embedded NUL, which must also be reported.
  EXPECT_NE(zop::yaml_header_problem(std::string("a: \0b", 5), 2), "");
}

// Each row gives the input and a mask of the same length: '#' marks the code
// points that become spaces.
TEST(RmdBlanking, Passes) {
  struct Case {
    const char* in;
    const char* mask;
  };
  const Case cases[] = {
      {"See [the site](https://a/b) and `code` and **bold**.",
       "             ##############     ######     ######## "},
      {"2*3*4", "     "},
      {"an *italic* word", "   ########     "},
      {"*a**b*", "###   "},                      // openers and closers are judged before blanking
      {"snake_*case*", "            "},            // '_' is a word character
      {"x *é*é", "      "},              // so are non-ASCII letters
      {"a <!-- c\nd --> e", "  ######\n#####  "},
      {"a <!-- never closed", "                   "},
      {"<https://x.org/a> and <http://>", "#################      ########"},
      {"go to http://x.y/z, now", "      #############    "},
      {"inline `r mean(x)` here", "       ###########     "},
      {"``a`` b", "#####  "},
      {"`a\nb`", "  \n  "},                    // inline code stays on one line
      {"**a\nb**", "   \n   "},                // so does bold
      {"`r x\ny` z", "####\n##  "},              // inline R may span lines
      {"[t](a b)", "        "},
      {"````\ntext", "####\n    "},
  };
  // Both strings are decoded so mask indices line up with code points, not bytes. A length
  // mismatch fails an ASSERT, which ends the whole test, not just that row.
  for (const Case& c : cases) {
    std::u32string expected = zop::utf8_decode(c.in);
    std::u32string mask = zop::utf8_decode(c.mask);
    ASSERT_EQ(expected.size(), mask.size()) << c.in;
    for (size_t i = 0; i < mask.size(); ++i)
      if (mask[i] == U'#') expected[i] = U' ';
    EXPECT_EQ(blanked(c.in), zop::utf8_encode(expected)) << c.in;
  }
}

TEST(RmdSegments, HostileInputStaysBounded) {
  const size_t n = 100000;
  auto repeat = [](std::string_view unit, size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
  };
  // Each line repeats an opening token 100000 times with nothing closing it. Parsing must finish
  // with at most one document.
  const std::string lines[] = {
      std::string(n, '`'),
      std::string(n, '*'),
      repeat("*a ", n),
      repeat("`a ", n),
      repeat("<!--", n),
      repeat("<http://", n),
      repeat("](x", n),
      repeat("`r ", n),
      repeat("**a", n),
      repeat("http://", n),
      std::string(n, '#'),
      "```" + std::string(n, ' ') + "x",
      std::string(n, '\0'),
  };
  for (const std::string& line : lines) {
    std::string text = line + " end";
    ParsedRmdFileDoc d = parse_rmd_source("h.Rmd", text);
    ASSERT_LE(d.documents.size(), 1u);
    // Blanking replaces characters rather than removing them, so the parsed characters match the
    // code-point count of the whole text, " end" included.
    if (!d.documents.empty()) EXPECT_EQ(d.documents[0].parsed.chars.size(), zop::utf8_length(text));
  }

  // A deep flow sequence in the header: a warning, and the prose still parsed.
  ParsedRmdFileDoc deep = parse_rmd_source("d.Rmd", "---\nx: " + std::string(n, '[') + "\n---\nText.");
  ASSERT_EQ(deep.violations.size(), 1u);
  EXPECT_EQ(deep.violations[0].severity, Severity::Warning);
  EXPECT_EQ(segments_of(deep), (Segments{{3, "Text."}}));

  std::string many_lines = repeat("a\r", n);
  // The input is n lines of "a", each ended by a lone CR. The single segment is expected to record
  // n-1 line breaks.
  EXPECT_EQ(parse_rmd_source("c.Rmd", many_lines).documents.at(0).line_index.newlines.size(), n - 1);
  // 2n+1 fence lines form n empty chunks and leave the last fence open, so exactly one
  // unterminated-block error is expected.
  EXPECT_EQ(parse_rmd_source("f.Rmd", repeat("```\n", 2 * n + 1)).violations.size(), 1u);
}
