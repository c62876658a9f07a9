// Code style and code width rules: comments in code, unquoted package names,
// missing spaces around operators, over-long code lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rnw/rnw.hpp"
#include "rules/rules.hpp"
#include "rule_case.hpp"
#include "tex/parser.hpp"
#include "util/utf8.hpp"

using namespace zop;
using namespace std::literals;

namespace {

using Rule = TexCheck;

// The rule's id, as its registry row names it.
const char* id_of(Rule rule) {
  // Scans the registry row by row and compares each entry's check function pointer with the given
  // rule; the first matching row supplies the id.
  for (const TexRuleEntry& e : tex_rules())
    if (e.fn.check == rule) return e.id;
  // A check that is not in the registry falls through to the empty id.
  return "";
}

std::vector<Violation> run(Rule rule, std::string_view text, uint32_t width = 80, uint32_t line_offset = 0) {
  ParsedTex doc = parse_tex_source(text);
  doc.line_offset = line_offset;
  // Every run reports under the fixed path "paper.tex", which expect_findings checks against each
  // finding's file.
  return zop::testing::run_tex_rule(id_of(rule), rule, doc, "paper.tex", width);
}

// One expected finding. Line and column are 1-based, as the tests below show.
struct Want {
  uint32_t line;
  uint32_t column;
  std::string suggestion;
};

struct Case {
  std::string_view name;
  std::string input;
  // Findings are listed in the order the rule is expected to emit them, because they are compared
  // pairwise by index.
  std::vector<Want> want;
};

void expect_findings(Rule rule, std::string_view rule_id, const std::vector<Case>& cases, uint32_t width = 80) {
  for (const Case& c : cases) {
    // Tags any failure inside this case with its name, so a table of cases still points at the one
    // that broke.
    SCOPED_TRACE(std::string(c.name));
    const std::vector<Violation> got = run(rule, c.input, width);
    // ASSERT rather than EXPECT stops the test on a count mismatch, so the indexed loop below
    // never reads past either vector.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rule_id, rule_id);
      EXPECT_EQ(got[i].file, "paper.tex");
      EXPECT_EQ(got[i].line, c.want[i].line);
      EXPECT_EQ(got[i].column, c.want[i].column);
      EXPECT_EQ(got[i].suggestion, c.want[i].suggestion);
      // Only ZOP-CODE-002 may offer an automatic fix, so findings from every other rule must carry
      // none.
      if (rule_id != "ZOP-CODE-002") EXPECT_FALSE(got[i].fix.has_value());
    }
  }
}

std::string env(std::string_view name, std::string_view body) {
  return "\\begin{" + std::string(name) + "}\n" + std::string(body) + "\\end{" + std::string(name) + "}\n";
}

const std::string WRAP80 = "Wrap or reflow the code line to fit in 80 columns.";

}  // namespace

// Columns are line lengths after trailing blanks are removed. a81 followed by two blanks and a tab
// reports column 81. The code-point case is 30 + 3 + 79 = 112 characters, and each é counts as
// one.
TEST(Width001, LongLinesOfCodeEnvironments) {
  const std::string a81(81, 'a'), a80(80, 'a'), a79(79, 'a');
  expect_findings(check_width_001, "ZOP-WIDTH-001",
                  {
                      {"81 characters after trailing blanks go", "x\n" + env("Sinput", a81 + "  \t\n"), {{3, 81, WRAP80}}},
                      {"exactly 80", env("Sinput", a80 + "\n"), {}},
                      {"79 and blanks", env("Sinput", a79 + "     \n"), {}},
                      {"carriage return", env("Sinput", a80 + "\r\n" + a81 + "\r\n"), {{3, 81, WRAP80}}},
                      {"every line, in order",
                       env("CodeOutput", a81 + "\nshort\n" + std::string(90, 'b') + "\n"),
                       {{2, 81, WRAP80}, {4, 90, WRAP80}}},
                      {"output is measured", env("Soutput", a81 + "\n"), {{2, 81, WRAP80}}},
                      {"column counts code points", env("Sinput", std::string(30, 'x') + "\u00e9\u00e9\u00e9" + a79 + "\n"),
                       {{2, 112, WRAP80}}},
                      {"rest of the begin line", "\\begin{Verbatim}" + a81 + "\n\\end{Verbatim}\n", {{1, 81, WRAP80}}},
                      {"Sinput in Schunk reported once", env("Schunk", env("Sinput", a81 + "\n") + env("Soutput", a81 + "\n")),
                       {{3, 81, WRAP80}, {6, 81, WRAP80}}},
                      {"verbatim is read raw", env("verbatim", a81 + "\n"), {}},
                      {"other environments", env("quote", a81 + "\n") + a81 + "\n", {}},
                      {"empty body", "\\begin{Sinput}\\end{Sinput}", {}},
                  });
}

// The body holds a 61-character line and then a 60-character line, so only the first one exceeds a
// width of 60.
TEST(Width001, ConfiguredWidthAndLineOffset) {
  const std::string text = env("Sinput", std::string(61, 'a') + "\n" + std::string(60, 'b') + "\n");
  std::vector<Violation> got = run(check_width_001, text, 60, 10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, 12u);
  EXPECT_EQ(got[0].column, 61u);
  EXPECT_EQ(got[0].suggestion, "Wrap or reflow the code line to fit in 60 columns.");
  // At width 0 each non-empty body line is over, which gives the two lines of a and b.
  EXPECT_EQ(run(check_width_001, text, 0).size(), 2u);  // the empty first and last pieces are never over
}

TEST(Width001, SweaveChunks) {
  const std::string rnw = "Text.\n<<fit, echo=TRUE>>=\n" + std::string(85, 'z') + "\n@\nMore.\n<<echo=FALSE>>=\n" +
                          std::string(85, 'y') + "\n@\n";
  std::vector<Violation> got = run(check_width_001, wrap_rnw_chunks_as_sinput(rnw));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, 3u);
  EXPECT_EQ(got[0].column, 85u);
}

TEST(Code001, CommentsInCode) {
  // The quoted excerpt collapses runs of blanks and is cut at 40 characters, as the cases below
  // expect.
  const std::string move = "Move the comment into the surrounding LaTeX text: ";
  expect_findings(check_code_001, "ZOP-CODE-001",
                  {
                      {"trailing comment", "\\begin{CodeInput}\nx <- 1 # set x\n\\end{CodeInput}\n", {{2, 8, move + "'set x'."}}},
                      {"glued comment is not one", env("CodeInput", "x <- 1 #set x\n"), {}},
                      {"run of hashes, first per node", env("Sinput", "a\n  ##   fit   the model\n# second\n"),
                       {{3, 3, move + "'fit the model'."}}},
                      {"hash run then glued text", env("Sinput", "#####x\n"), {}},
                      {"excerpt limited to 40", env("Code", "# " + std::string(50, 'q') + "\n"),
                       {{2, 1, move + "'" + std::string(40, 'q') + "'."}}},
                      {"output is not checked", env("Soutput", "# note\n"), {}},
                      {"verbatim is read raw", env("verbatim", "# note\n"), {}},
                      {"outside code", "text # note\n", {}},
                      {"one per text node", env("Scode", "# one\n\\foo # two\n"),
                       {{2, 1, move + "'one'."}, {3, 6, move + "'two'."}}},
                  });
}

// start and end are code-point offsets into the whole parsed document. In the first case,
// \begin{Sinput} plus its newline is 15 characters, and "R> library(" adds 11, so MASS spans 26 to
// 30.
TEST(Code002, UnquotedPackageNames) {
  struct FixWant {
    std::string_view name;
    std::string input;
    uint32_t line, column;
    std::string suggestion;
    // Half-open range of the unquoted argument; the replacement must be that exact text wrapped in
    // double quotes.
    size_t start, end;
  };
  // In the é case, é is one code point, so zoo again starts at 15 + 11 = 26 and ends at 29.
  const std::vector<FixWant> cases = {
      {"library", env("Sinput", "R> library(MASS)\n"), 2, 4, "Quote the argument: e.g., 'library(\"MASS\")'.", 26, 30},
      {"data with more arguments", env("CodeInput", "data( mtcars , package = \"x\")\n"), 2, 1,
       "Quote the argument: e.g., 'data( \"mtcars\" ,'.", 24, 30},
      {"require", env("Code", "requireNamespace(zoo)\n"), 2, 1,
       "Quote the argument: e.g., 'requireNamespace(\"zoo\")'.", 30, 33},
      {"call name contains the package name", env("Sinput", "data(dat)\n"), 2, 1,
       "Quote the argument: e.g., 'data(\"dat\")'.", 20, 23},
      {"after a non-ASCII character", env("Sinput", "\u00e9; library(zoo)\n"), 2, 4,
       "Quote the argument: e.g., 'library(\"zoo\")'.", 26, 29},
  };
  for (const FixWant& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::vector<Violation> got = run(check_code_002, c.input);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rule_id, "ZOP-CODE-002");
    EXPECT_EQ(got[0].line, c.line);
    EXPECT_EQ(got[0].column, c.column);
    EXPECT_EQ(got[0].suggestion, c.suggestion);
    ASSERT_TRUE(got[0].fix.has_value());
    EXPECT_EQ(got[0].fix->description, "quote first argument to library() / data()");
    EXPECT_EQ(got[0].fix->start, c.start);
    EXPECT_EQ(got[0].fix->end, c.end);
    // Offsets count code points, not bytes, so the expected text is cut from the decoded
    // characters and re-encoded as UTF-8 for the comparison.
    const std::u32string chars = parse_tex_source(c.input).chars.to_u32string();
    EXPECT_EQ(got[0].fix->replacement, "\"" + utf8_encode(chars.substr(c.start, c.end - c.start)) + "\"");
  }
  // None of these inputs may produce a finding: quoted arguments, longer or dotted names that
  // merely end in a call name, non-identifier arguments, output, and text outside code.
  expect_findings(check_code_002, "ZOP-CODE-002",
                  {
                      {"quoted", env("Sinput", "library(\"MASS\")\nrequire('zoo')\n"), {}},
                      {"not a call name", env("Sinput", "mylibrary(MASS)\n"), {}},
                      {"expression argument", env("Sinput", "library(pkg[1])\n"), {}},
                      {"output", env("Soutput", "library(MASS)\n"), {}},
                      {"outside code", "library(MASS)\n", {}},
                      // The tail of a longer R name is another function.
                      {"dotted name", env("Sinput", "H <- mlogit.data(Heating, shape = \"wide\")\n"), {}},
                      {"underscored name", env("Sinput", "my_data(x)\n"), {}},
                      {"leading dot", env("Sinput", ".data(x)\n"), {}},
                      {"digit before", env("Sinput", "f2data(x)\n"), {}},
                  });
  // Calls that still count: after an operator, a parenthesis, a line start.
  for (const auto& [input, column] : std::vector<std::pair<std::string, uint32_t>>{
           {"library(zoo)\n", 1}, {"x <- data(iris, package = \"datasets\")\n", 6}, {"(require(zoo))\n", 2}}) {
    // Each of these calls must still give exactly one finding with a fix. The column points at the
    // call name, for example 6 after "x <- ".
    const std::vector<Violation> got = run(check_code_002, env("Sinput", input));
    ASSERT_EQ(got.size(), 1u) << input;
    EXPECT_EQ(got[0].column, column) << input;
    EXPECT_TRUE(got[0].fix.has_value()) << input;
  }
  // Two calls on one line are reported separately: "library(a); " is 12 characters, so data starts
  // at column 13.
  const std::vector<Violation> two = run(check_code_002, env("Sinput", "library(a); data(b)\n"));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].column, 1u);
  EXPECT_EQ(two[1].column, 13u);
}

// One finding per environment, reported at its \begin line. The excerpt joins the body lines with
// a single space and is read around the first offending spot.
TEST(Code003, CodeEnvironments) {
  const std::string add =
      "Add spaces around operators and after commas in the code sample (e.g., 'f(x = 1, y = 2)' rather than "
      "'f(x=1,y=2)'): ";
  // The chunk-reference cases show that a line holding only <<name>> is skipped, while a minus
  // inside a reference on an ordinary code line is still judged.
  expect_findings(check_code_003, "ZOP-CODE-003",
                  {
                      {"once per environment at its begin", "Text\n" + env("Sinput", "f(x=1,y=2)\ng(a=1)\n"),
                       {{2, 1, add + "'f(x=1,y=2) g(a='."}}},
                      {"operator when no comma", env("CodeInput", "plot(x, y)\nzz <- a+b\n"),
                       {{1, 1, add + "') zz <- a+b'."}}},
                      {"comma glued to a quote", env("Code", "c(1, 2,\"a\")\n"), {{1, 1, add + "'c(1, 2,\"a\")'."}}},
                      {"scientific notation and strings", env("Sinput", "x <- 1e-5\ny <- \"a=b\"\nz <- 'c,d'\n"), {}},
                      {"comments are masked", env("Sinput", "x <- 1 # a=b,c\n"), {}},
                      {"spaced code", env("Sinput", "fit <- lm(y ~ x, data = d)\n"), {}},
                      {"output is not checked", env("Soutput", "a=1,b=2\n"), {}},
                      {"verbatim is read raw", env("verbatim", "a=1\n"), {}},
                      {"each environment", env("Sinput", "a=1\n") + env("Scode", "b=2\n"),
                       {{1, 1, add + "'a=1'."}, {4, 1, add + "'b=2'."}}},
                      // Chunk references are Sweave syntax; other lines are still code.
                      {"chunk reference line", env("Sinput", "<<GasolineYield-betareg>>\n  <<a-b>> \r\n"), {}},
                      {"chunk reference and code", env("Sinput", "<<fit-model>>\ny=2\n"), {{1, 1, add + "'model>> y=2'."}}},
                      {"reference-like text inside a line", env("Sinput", "x <<a-b>>\n"), {{1, 1, add + "'x <<a-b>>'."}}},
                      // Comments and strings split into several text nodes at a tie.
                      {"comment split at a tie", env("Sinput", "#ra <- lapply(system(\"ls ~/Dropbox/x/*R\"))\n"), {}},
                      {"string split at a tie", env("Sinput", "d <- read(\"a ~/b-c\")\n"), {}},
                      {"code after a tie is still checked", env("Sinput", "f(x ~ y,data=d)\n"),
                       {{1, 1, add + "'y,data=d)'."}}},
                  });
}

// Escapes such as \_ and \% are read as their characters before judging, and identifiers, options,
// paths, versions, numbers and strings give no finding.
TEST(Code003, InlineCode) {
  const std::string add = "Add spaces around operators and after commas in the code sample (e.g., 'y = a + b * x'): ";
  expect_findings(check_code_003, "ZOP-CODE-003",
                  {
                      {"assignment", "Use \\code{x<-1} here.", {{1, 5, add + "'x<-1'."}}},
                      {"comma", "\\code{f(a,b)}", {{1, 1, add + "'f(a,b)'."}}},
                      {"escaped characters", "See \\code{a\\_b+c\\%d}.", {{1, 5, add + "'a_b+c%d'."}}},
                      {"long code, excerpt around the match",
                       "\\code{aaaaaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbb(x,y) + cccccccccc}",
                       {{1, 1, add + "'bbbbbb(x,y) + cccc'."}}},
                      {"identifier", "\\code{glm.fit}", {}},
                      {"option", "\\code{--vanilla}", {}},
                      {"command line", "\\code{R CMD build}", {}},
                      {"path", "\\code{inst/doc}", {}},
                      {"version", "\\code{1.2-3}", {}},
                      {"percent operator label", "\\code{x \\%in\\% y}", {}},
                      {"scientific number", "\\code{x * 1e-5}", {}},
                      {"string", "\\code{paste(\"a=b\")}", {}},
                      {"empty", "\\code{ }", {}},
                      {"no argument", "\\code x+y", {}},
                  });
  // Displayed code first, then inline code.
  const std::vector<Violation> got = run(check_code_003, "\\code{a+b}\n" + env("Sinput", "c=d\n"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].line, 2u);
  EXPECT_EQ(got[1].line, 1u);
}

// Rnw lines: 1 is Intro, 2 is the <<setup>>= header, 3 loads zoo with a comment, and 4 assigns
// without spaces.
TEST(CodeRules, SweaveChunk) {
  const std::string rnw = "Intro.\n<<setup>>=\nlibrary(zoo) # load\nx<-1\n@\nEnd.\n";
  const std::string tex = wrap_rnw_chunks_as_sinput(rnw);
  auto c1 = run(check_code_001, tex);
  ASSERT_EQ(c1.size(), 1u);
  EXPECT_EQ(c1[0].line, 3u);
  // "library(zoo) " is 13 characters, so the comment's hash sits at column 14.
  EXPECT_EQ(c1[0].column, 14u);
  auto c2 = run(check_code_002, tex);
  ASSERT_EQ(c2.size(), 1u);
  EXPECT_EQ(c2[0].line, 3u);
  auto c3 = run(check_code_003, tex);
  ASSERT_EQ(c3.size(), 1u);
  EXPECT_EQ(c3[0].line, 2u);  // the chunk header's line
}

TEST(CodeRules, SweaveChunkReference) {
  // A chunk whose only "operator" is the minus of a reused chunk's name.
  const std::string only_reference = "<<fit>>=\n<<GasolineYield-betareg>>\nsummary(fit)\n@\n";
  // The minus in the reused chunk's name alone must not count as an unspaced operator.
  EXPECT_TRUE(run(check_code_003, wrap_rnw_chunks_as_sinput(only_reference)).empty());
  const std::string with_code = "Text.\n<<fit>>=\n<<GasolineYield-betareg>>\ny=2\n@\n";
  auto got = run(check_code_003, wrap_rnw_chunks_as_sinput(with_code));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, 2u);
  // The suggestion is optional, hence the dereference. Its excerpt must reach the real offending
  // code y=2.
  EXPECT_NE(got[0].suggestion->find("y=2"), std::string::npos);
}

// Each input is large and highly repetitive. The test passes only if every call returns; only the
// hash and slash cases also check the result.
TEST(CodeRules, HostileInputFinishes) {
  const std::string hashes = env("Sinput", std::string(200000, '#') + "x\n");
  // 200000 hashes followed directly by text form a glued comment, which gives no finding, as in
  // the short case above.
  EXPECT_TRUE(run(check_code_001, hashes).empty());
  const std::string quotes = env("Sinput", std::string(100000, '"') + "'" + std::string(100000, '1') + "e5x\n");
  run(check_code_003, quotes);
  const std::string braces = "\\code{" + std::string(100000, '{') + "a+b";
  run(check_code_003, braces);
  const std::string slashes = "\\code{a" + std::string(100000, '/') + "!}";
  // At most one finding is allowed for the inline code, which matches the once-per-sample
  // reporting.
  EXPECT_TRUE(run(check_code_003, slashes).size() <= 1);
}
