#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "intake/intake.hpp"
#include "suppress/suppress.hpp"
#include "util/utf8.hpp"

using namespace zop;

namespace {

using Lines = std::map<uint32_t, std::set<std::string>>;
const std::set<std::string> ALL = {"*"};

ParsedTexFileDoc tex_doc(std::string path, std::string source, uint32_t offset = 0) {
  ParsedTexFileDoc d;
  d.path = std::move(path);
  auto storage = std::make_unique<TexStorage>();
  storage->source = std::move(source);
  storage->decoded = utf8_decode(storage->source);
  d.parsed.chars = CodePoints::of_decoded(storage->decoded);
  d.parsed.source = storage->source;
  d.parsed.storage = std::move(storage);
  d.parsed.line_offset = offset;
  return d;
}

Violation finding(std::string file, uint32_t line, std::string rule) {
  Violation v;
  v.file = std::move(file);
  v.line = line;
  v.rule_id = std::move(rule);
  return v;
}

}  // namespace

TEST(DirectiveLines, Table) {
  struct Case {
    const char* text;
    Lines want;
  };
  const Case cases[] = {
      // Trailing directive: its own line only.
      {"x = 1 % zop-lint: ignore ZOP-CODE-003", {{1, {"ZOP-CODE-003"}}}},
      // Alone on its line (after white space): this line and the next; case-insensitive, ids upper-cased.
      {"  %% ZOP-LINT: Ignore zop-markup-001, zop-markup-002",
       {{1, {"ZOP-MARKUP-001", "ZOP-MARKUP-002"}}, {2, {"ZOP-MARKUP-001", "ZOP-MARKUP-002"}}}},
      {"a\nb\nc\nd\n% zop-lint: ignore\nf", {{5, ALL}, {6, ALL}}},
      // Escaped percent signs never start a directive, even after a second backslash.
      {"\\% zop-lint: ignore", {}},
      {"a\\\\% zop-lint: ignore", {}},
      {"a % zop-lint: ignore", {{1, ALL}}},
      // ... but in "\%%" the first percent sign is the "other character" and the second starts it.
      {"a\\%% zop-lint: ignore X-1", {{1, {"X-1"}}}},
      {"% zop-lint: ignored", {}},
      {"% zop-lint: ignore-ZOP-PRE-001", {{1, {"ZOP-PRE-001"}}, {2, {"ZOP-PRE-001"}}}},
      // Words without a hyphen are not identifiers: a wildcard.
      {"x % zop-lint: ignore this line", {{1, ALL}}},
      {"x %zop-lint:ignore", {{1, ALL}}},
      {"x % zop-lint :ignore", {}},
      {"x % zop-lint ignore", {}},
      // A carriage return stays part of its line; it is white space before the comment.
      {"\r% zop-lint: ignore A-1\r\nb", {{1, {"A-1"}}, {2, {"A-1"}}}},
      // Unicode white space counts as white space (and \s is Unicode).
      {"\u3000%\u2003zop-lint: ignore", {{1, ALL}, {2, ALL}}},
      // A multi-byte character right before the percent sign.
      {"é% zop-lint: ignore A-1", {{1, {"A-1"}}}},
      // The first directive takes the rest of the line, a second one included
      // ("zop-lint" itself then reads as an identifier).
      {"a % zop-lint: ignore A-1 % zop-lint: ignore B-2", {{1, {"A-1", "B-2", "ZOP-LINT"}}}},
      {"a % note % zop-lint: ignore A-1", {{1, {"A-1"}}}},
      // The trailing empty line after a final line feed is a line of its own.
      {"% zop-lint: ignore\n", {{1, ALL}, {2, ALL}}},
      // Two directives hitting the same line unite their sets.
      {"% zop-lint: ignore A-1\nx % zop-lint: ignore B-2", {{1, {"A-1"}}, {2, {"A-1", "B-2"}}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(directive_lines(c.text), c.want) << c.text;
}

TEST(DirectiveArgs, Identifiers) {
  struct Case {
    const char* args;
    std::set<std::string> want;
  };
  const Case cases[] = {
      {"", ALL},
      {"   ", ALL},
      {" ZOP-PRE-001", {"ZOP-PRE-001"}},
      {" zop-pre-001,zop-pre-002;ZOP-PRE-001", {"ZOP-PRE-001", "ZOP-PRE-002"}},
      {" because ZOP-CAP-002 is wrong here", {"ZOP-CAP-002"}},
      {" ZOP_PRE_001", ALL},
      // Full upper-casing, as an author's script would upper-case it.
      {" zop-\uFB06ruct-001", {"ZOP-STRUCT-001"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_directive_args(c.args), c.want) << c.args;
}

// Hostile lines must give a result in linear time: long percent runs, with and
// without a directive at the end, and many runs on one line.
TEST(DirectiveLines, LongPercentRuns) {
  const std::string run(200000, '%');
  EXPECT_TRUE(directive_lines(run).empty());
  EXPECT_TRUE(directive_lines(run + " zop-lint").empty());
  EXPECT_TRUE(directive_lines("\\" + run + " zop-lint: ignor").empty());
  EXPECT_EQ(directive_lines(run + " zop-lint: ignore A-1"), (Lines{{1, {"A-1"}}, {2, {"A-1"}}}));
  std::string many;
  for (int i = 0; i < 50000; ++i) many += "a% zop-lint ";
  EXPECT_TRUE(directive_lines(many).empty());
  EXPECT_EQ(directive_lines(many + "% zop-lint: ignore"), (Lines{{1, ALL}}));
  std::string lines;
  for (int i = 0; i < 50000; ++i) lines += "%% zop-lint:\n";
  EXPECT_TRUE(directive_lines(lines).empty());
}

TEST(BuildIndex, OffsetsPathsAndBib) {
  ParsedDocument doc;
  doc.tex_docs.push_back(tex_doc("paper.tex", "text\n% zop-lint: ignore ZOP-PRE-001\n\\section{A}\n"));
  doc.tex_docs.push_back(tex_doc("clean.tex", "no directives % at all\n"));
  // An R Markdown file: two segments with their own line offsets, sharing the file's path.
  ParsedRmdFileDoc rmd;
  rmd.path = "notes.Rmd";
  rmd.documents.push_back(tex_doc("notes.Rmd", "a\nb\nsee % zop-lint: ignore ZOP-CAP-002\n", 20));
  rmd.documents.push_back(tex_doc("notes.Rmd", "see % zop-lint: ignore ZOP-CAP-001\n", 22));
  doc.rmd_docs.push_back(std::move(rmd));
  ParsedBibFileDoc bib;
  bib.path = "refs.bib";
  bib.chars = utf8_decode("@article{k,\n  title = {X}, % zop-lint: ignore ZOP-BIBTEX-003\n}\n");
  doc.bib_docs.push_back(std::move(bib));

  const SuppressionIndex index = build_index(doc);
  const SuppressionIndex want = {
      {"paper.tex", {{2, {"ZOP-PRE-001"}}, {3, {"ZOP-PRE-001"}}}},
      {"notes.Rmd", {{23, {"ZOP-CAP-002", "ZOP-CAP-001"}}}},
      {"refs.bib", {{2, {"ZOP-BIBTEX-003"}}}},
  };
  EXPECT_EQ(index, want);

  struct Case {
    const char* file;
    uint32_t line;
    const char* rule;
    bool want;
  };
  const Case cases[] = {
      {"paper.tex", 2, "ZOP-PRE-001", true},  {"paper.tex", 3, "ZOP-PRE-001", true},
      {"paper.tex", 4, "ZOP-PRE-001", false}, {"paper.tex", 2, "ZOP-PRE-002", false},
      {"paper.tex", 2, "zop-pre-001", false},  // findings carry exact identifiers
      {"notes.Rmd", 23, "ZOP-CAP-001", true}, {"notes.Rmd", 3, "ZOP-CAP-002", false},
      {"refs.bib", 2, "ZOP-BIBTEX-003", true}, {"clean.tex", 1, "ZOP-PRE-001", false},
      {"other.tex", 2, "ZOP-PRE-001", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_suppressed(index, finding(c.file, c.line, c.rule)), c.want) << c.file << ":" << c.line << " " << c.rule;

  SuppressionIndex wildcard = {{"a.tex", {{5, ALL}}}};
  EXPECT_TRUE(is_suppressed(wildcard, finding("a.tex", 5, "ZOP-ANY-001")));
  EXPECT_FALSE(is_suppressed(wildcard, finding("a.tex", 6, "ZOP-ANY-001")));
}
