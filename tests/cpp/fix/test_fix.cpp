// Fixes carried from parsed text to the file's own bytes, applied in rounds,
// and shown as unified diffs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine/engine.hpp"
#include "fix/fix.hpp"
#include "util/utf8.hpp"

using namespace zop;

namespace {

using Sources = std::vector<std::pair<std::string, std::string>>;

const std::string BOM = "\xEF\xBB\xBF";

std::string crlf(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// The whole rule set, or only the rules whose identifier starts with `family`.
LintFn lint_family(std::string family = "") {
  return [family](const ParsedDocument& doc) {
    ComplianceReport r = run(ToolConfig::defaults(), doc);
    std::erase_if(r.violations, [&](const Violation& v) { return !v.rule_id.starts_with(family); });
    return r;
  };
}

// ---- each family that produces fixes, on every input kind it runs on --------

struct FixCase {
  const char* name;
  const char* family;
  std::string path;
  std::string input;
  std::string expected;
  Sources others = {};  // linted alongside, left as they are
};

// Before every fix: a byte-order mark, CR LF line breaks and non-ASCII text.
std::string tex_head() { return BOM + crlf("% Überblick – naïve café\n"); }

const std::string ZOP_TITLE = "\\documentclass[article]{zop}\n% Ünïcode – first\n\\title{Fast \\proglang{R} code}\n";

std::vector<FixCase> fix_cases() {
  const std::string chunk = "<<setup, echo=TRUE>>=\nx <- \"ü\"\n@\n";  // rewritten to \begin{Sinput} ... \end{Sinput}
  const std::string hidden = "<<hide, echo=FALSE>>=\ny <- 2\n@\n";     // blanked to empty lines
  const std::string rmd_head = "---\ntitle: Ärger\n---\n\nFirst – paragraph.\n\n```{r}\nz <- 1\n```\n\n";
  return {
      {"pre_insertion_tex", "ZOP-PRE-003", "a.tex", tex_head() + crlf(ZOP_TITLE),
       tex_head() + crlf(ZOP_TITLE + "\\Plaintitle{Fast R code}\n")},
      {"pre_insertion_rnw", "ZOP-PRE-003", "a.Rnw", BOM + crlf(chunk + hidden + ZOP_TITLE),
       BOM + crlf(chunk + hidden + ZOP_TITLE + "\\Plaintitle{Fast R code}\n")},
      {"pre_replacement_tex", "ZOP-PRE-006", "a.tex",
       tex_head() + crlf("\\documentclass[article]{zop}\n\\Plaintitle{Über \\proglang{R}}\n"),
       tex_head() + crlf("\\documentclass[article]{zop}\n\\Plaintitle{Über R}\n")},
      {"pre_replacement_rnw", "ZOP-PRE-006", "a.Rnw",
       crlf("\\documentclass[article]{zop}\n" + chunk + "\\Plaintitle{Über \\proglang{R}}\n"),
       crlf("\\documentclass[article]{zop}\n" + chunk + "\\Plaintitle{Über R}\n")},
      {"struct_spelling_tex", "ZOP-STRUCT-002", "a.tex", tex_head() + crlf("\\section*{Acknowledgements}\nDanke.\n"),
       tex_head() + crlf("\\section*{Acknowledgments}\nDanke.\n")},
      {"struct_spelling_rnw", "ZOP-STRUCT-002", "a.Rnw",
       BOM + crlf(chunk + hidden + "Größe \\Sexpr{n} – \\section*{Acknowledgements}\n"),
       BOM + crlf(chunk + hidden + "Größe \\Sexpr{n} – \\section*{Acknowledgments}\n")},
      {"struct_separator_tex", "ZOP-STRUCT-005", "a.tex", tex_head() + crlf("\\author{Åsa Öberg \\and Jürgen Groß}\n"),
       tex_head() + crlf("\\author{Åsa Öberg \\And Jürgen Groß}\n")},
      {"struct_separator_rnw", "ZOP-STRUCT-005", "a.Rnw", crlf(chunk + "\\author{Åsa Öberg and Jürgen Groß}\n"),
       crlf(chunk + "\\author{Åsa Öberg \\And Jürgen Groß}\n")},
      {"struct_newpage_tex", "ZOP-STRUCT-006", "a.tex",
       tex_head() + crlf("\\bibliography{refs}\n\\begin{appendix}\nÄ\n\\end{appendix}\n"),
       tex_head() + crlf("\\bibliography{refs}\n\\newpage\n\\begin{appendix}\nÄ\n\\end{appendix}\n")},
      {"struct_newpage_rnw", "ZOP-STRUCT-006", "a.Rnw",
       BOM + crlf("\\bibliography{refs}\n" + chunk + "\\begin{appendix}\nÄ\n\\end{appendix}\n"),
       BOM + crlf("\\bibliography{refs}\n" + chunk + "\\newpage\n\\begin{appendix}\nÄ\n\\end{appendix}\n")},
      {"typo_period_tex", "ZOP-TYPO-001", "a.tex",
       tex_head() + crlf("\\begin{figure}\n\\caption{Dichte der Größe}\n\\end{figure}\n"),
       tex_head() + crlf("\\begin{figure}\n\\caption{Dichte der Größe.}\n\\end{figure}\n")},
      {"typo_period_rnw", "ZOP-TYPO-001", "a.Rnw",
       BOM + crlf(chunk + hidden + "\\begin{figure}\n\\caption{Dichte der Größe}\n\\end{figure}\n"),
       BOM + crlf(chunk + hidden + "\\begin{figure}\n\\caption{Dichte der Größe.}\n\\end{figure}\n")},
      {"typo_period_rmd", "ZOP-TYPO-001", "a.Rmd",
       BOM + crlf(rmd_head + "Zweite – Größe \\begin{figure}\\caption{Dichte}\\end{figure}\n"),
       BOM + crlf(rmd_head + "Zweite – Größe \\begin{figure}\\caption{Dichte.}\\end{figure}\n")},
      {"xref_eqref_tex", "ZOP-XREF-002", "a.tex", tex_head() + crlf("Größe \\eqref{eq:model} ok\n"),
       tex_head() + crlf("Größe Equation~\\ref{eq:model} ok\n")},
      {"xref_eqref_rnw", "ZOP-XREF-002", "a.Rnw", BOM + crlf(chunk + hidden + "Größe \\eqref{eq:model} ok\n"),
       BOM + crlf(chunk + hidden + "Größe Equation~\\ref{eq:model} ok\n")},
      {"xref_eqref_rmd", "ZOP-XREF-002", "a.Rmd", BOM + crlf(rmd_head + "Größe \\eqref{eq:model} ok\n"),
       BOM + crlf(rmd_head + "Größe Equation~\\ref{eq:model} ok\n")},
      // The deleted span runs over a line break, which the segment text writes as a line feed.
      {"xref_noun_rmd", "ZOP-XREF-007", "a.Rmd", BOM + crlf(rmd_head + "Zweite – Größe Tab.\n\\ref{t} hier.\n"),
       BOM + crlf(rmd_head + "Zweite – Größe Table~\\ref{t} hier.\n")},
      {"xref_noun_rnw", "ZOP-XREF-007", "a.Rnw", BOM + crlf(chunk + "Größe Fig.~\\ref{f}\n"),
       BOM + crlf(chunk + "Größe Figure~\\ref{f}\n")},
      // A suppressed finding is no finding: its fix stays unapplied, the other one applies.
      {"suppressed_tex", "ZOP-STRUCT-002", "a.tex",
       tex_head() + crlf("% zop-lint: ignore ZOP-STRUCT-002\n\\section*{Acknowledgements}\n\\section*{Acknowledgements}\n"),
       tex_head() + crlf("% zop-lint: ignore ZOP-STRUCT-002\n\\section*{Acknowledgements}\n\\section*{Acknowledgments}\n")},
      {"suppressed_rmd", "ZOP-XREF-002", "a.Rmd",
       crlf("Größe \\eqref{eq:a} % zop-lint: ignore\n"), crlf("Größe \\eqref{eq:a} % zop-lint: ignore\n")},
      {"abbr_tex", "ZOP-ABBR-001", "a.tex", tex_head() + crlf("Größe in the U.S.A. and\n"),
       tex_head() + crlf("Größe in the USA and\n")},
      {"abbr_rmd", "ZOP-ABBR-001", "a.Rmd", BOM + crlf(rmd_head + "Größe in the U.S.A. und\n"),
       BOM + crlf(rmd_head + "Größe in the USA und\n")},
      {"cite_rnw", "ZOP-CITE-003", "a.Rnw", BOM + crlf(chunk + hidden + "Größe (\\cite{key}) x\n"),
       BOM + crlf(chunk + hidden + "Größe \\citep{key} x\n")},
      {"cite_rmd", "ZOP-CITE-003", "a.Rmd", BOM + crlf(rmd_head + "Größe ( \\cite[p.~3]{key}\n) x\n"),
       BOM + crlf(rmd_head + "Größe \\citep[p.~3]{key} x\n")},
      {"house_comma_rnw", "ZOP-HOUSE-001", "a.Rnw", BOM + crlf(chunk + hidden + "Größe, e.g. the manual\n"),
       BOM + crlf(chunk + hidden + "Größe, e.g., the manual\n")},
      {"house_usepackage_tex", "ZOP-HOUSE-003", "a.tex",
       tex_head() + crlf("\\usepackage{hyperref}\n\\usepackage{amsmath}\n"), tex_head() + crlf("\\usepackage{amsmath}\n")},
      // The deleted line break is CR LF in the file and a line feed in the segment.
      {"house_usepackage_rmd", "ZOP-HOUSE-003", "a.Rmd",
       BOM + crlf(rmd_head + "Größe.\n\\usepackage{hyperref}\nmehr\n"), BOM + crlf(rmd_head + "Größe.\nmehr\n")},
      {"house_edition_bib", "ZOP-HOUSE-002", "a.bib",
       BOM + crlf("% Größe\n@book{a,\n  title = {Über},\n  edition = {Second},\n}\n"),
       BOM + crlf("% Größe\n@book{a,\n  title = {Über},\n  edition = {2nd},\n}\n"), {{"b.tex", "\\citet{a}"}}},
      {"oper_tex", "ZOP-OPER-001", "a.tex", tex_head() + crlf("Größe: the p-value is\n"),
       tex_head() + crlf("Größe: the $p$~value is\n")},
      {"oper_rmd", "ZOP-OPER-001", "a.Rmd", BOM + crlf(rmd_head + "Größe: the p-value is\n"),
       BOM + crlf(rmd_head + "Größe: the $p$~value is\n")},
      {"code_quote_tex", "ZOP-CODE-002", "a.tex", tex_head() + crlf("\\begin{Sinput}\nlibrary(MASS) # Größe\n\\end{Sinput}\n"),
       tex_head() + crlf("\\begin{Sinput}\nlibrary(\"MASS\") # Größe\n\\end{Sinput}\n")},
      {"code_quote_rnw", "ZOP-CODE-002", "a.Rnw", BOM + crlf(chunk + "<<b>>=\nz <- \"ö\"; library(MASS)\n@\n"),
       BOM + crlf(chunk + "<<b>>=\nz <- \"ö\"; library(\"MASS\")\n@\n")},
      {"code_quote_rmd", "ZOP-CODE-002", "a.Rmd",
       BOM + crlf(rmd_head + "Größe \\begin{Sinput}\nlibrary(MASS)\n\\end{Sinput}\n"),
       BOM + crlf(rmd_head + "Größe \\begin{Sinput}\nlibrary(\"MASS\")\n\\end{Sinput}\n")},
  };
}

TEST(FixCases, FixedBytesEqualExpectedAndSecondRunChangesNothing) {
  for (const FixCase& c : fix_cases()) {
    SCOPED_TRACE(c.name);
    Sources sources = {{c.path, c.input}};
    sources.insert(sources.end(), c.others.begin(), c.others.end());
    FixOutcome first = fix_sources(sources, lint_family(c.family));
    ASSERT_EQ(first.contents.size(), sources.size());
    EXPECT_EQ(first.contents[0], c.expected);
    EXPECT_EQ(first.applied[0] > 0, c.input != c.expected);
    EXPECT_EQ(first.skipped, 0u);
    sources[0].second = first.contents[0];
    FixOutcome second = fix_sources(sources, lint_family(c.family));
    EXPECT_EQ(second.contents[0], first.contents[0]);
    EXPECT_EQ(second.applied[0], 0u);
    EXPECT_EQ(second.rounds, 0u);
  }
}

// ---- the mapping itself ------------------------------------------------------

struct Placed {
  std::optional<TextSpan> span;
  std::string file_text;  // the file's code points at the span, re-encoded
};

// Places a fix of `len` code points at the first occurrence of `needle` in
// the parsed text of the only LaTeX-like document whose file holds `line`.
Placed place(const std::string& path, const std::string& contents, uint32_t line, std::u32string_view needle,
             size_t len, std::string replacement = "x") {
  ParsedDocument doc = ParsedDocument::from_sources({{path, contents}});
  Violation v;
  v.file = path;
  v.line = line;
  std::optional<FixTarget> target = fix_target(doc, v);
  if (!target) return {};
  size_t at = target->chars.find(needle);
  if (at == std::u32string_view::npos) return {};
  SourceMap map = build_source_map(path, contents);
  Placed p;
  p.span = place_fix(map, *target, Fix{replacement, "", at, at + len});
  if (p.span) {
    size_t b = byte_offset(map, p.span->start), e = byte_offset(map, p.span->end);
    p.file_text = std::string(map.text.substr(b, e - b));
  }
  return p;
}

TEST(FixMapping, SweaveLinesReplacedByTheWrappingAreNeverWrittenTo) {
  const std::string rnw = "A\n<<a, echo=TRUE>>=\nlibrary(x) \\Sexpr{1}\n@\n\\Sexpr{n} B\n";
  // The header is now "\begin{Sinput}": inserting at its end would land inside "<<a, echo=TRUE>>=".
  EXPECT_FALSE(place("p.Rnw", rnw, 2, U"\\begin{Sinput}", 14).span);
  EXPECT_FALSE(place("p.Rnw", rnw, 2, U"{Sinput}\n", 0).span);
  EXPECT_FALSE(place("p.Rnw", rnw, 4, U"\\end{Sinput}", 0).span);
  // Body lines keep their columns; blanked characters do not verify.
  EXPECT_EQ(place("p.Rnw", rnw, 3, U"library", 7).file_text, "library");
  EXPECT_FALSE(place("p.Rnw", rnw, 3, U"  Sexpr", 7).span);
  // An insertion inside blanked \Sexpr{} has blanks around it in the parsed text only.
  EXPECT_FALSE(place("p.Rnw", rnw, 5, U"   ", 0).span);
  Placed b = place("p.Rnw", rnw, 5, U"B", 1);
  ASSERT_TRUE(b.span);
  EXPECT_EQ(b.span->start, std::string_view(rnw).find('B'));
}

TEST(FixMapping, RmdSegmentsMapThroughTheirFileLinesWhateverTheLineBreak) {
  // CR LF, a lone CR and U+2028 all end lines; the segment text joins its lines with line feeds.
  const std::string rmd = BOM + "Intro ä.\r\n\r\nSecond ü line\r\nthird\rfourth\u2028fifth <!-- c --> end\n";
  Placed across = place("p.Rmd", rmd, 3, U"line\nthird\nfourth", 17);
  ASSERT_TRUE(across.span);
  EXPECT_EQ(across.file_text, "line\r\nthird\rfourth");
  EXPECT_EQ(place("p.Rmd", rmd, 5, U"fifth", 5).file_text, "fifth");
  // The blanked comment verifies neither as deletion nor as insertion point.
  EXPECT_FALSE(place("p.Rmd", rmd, 5, U"          ", 4).span);
  EXPECT_FALSE(place("p.Rmd", rmd, 5, U"           end", 2, "y").span);
  // A line outside every segment picks none.
  EXPECT_FALSE(place("p.Rmd", rmd, 2, U"Intro", 5).span);
}

TEST(FixMapping, PlannedEditsAreByteOffsetsOfTheContentsAsGiven) {
  const std::string tex = BOM + "\\begin{verbatim}\n$Ä$\n\\end{verbatim}\r\n\\section*{Acknowledgements}\r\n";
  ParsedDocument doc = ParsedDocument::from_sources({{"p.tex", tex}});
  ComplianceReport r = lint_family("ZOP-STRUCT-002")(doc);
  ASSERT_EQ(r.violations.size(), 1u);
  Violation stale = r.violations[0];
  // The pre-pass masked the dollars: the parsed text reads "?Ä?" where the file has "$Ä$".
  stale.fix->start = doc.tex_docs[0].parsed.chars.find(U"?Ä?");
  stale.fix->end = stale.fix->start + 3;
  std::vector<Violation> findings = {r.violations[0], stale};
  FixPlan plan = plan_fixes("p.tex", tex, doc, findings);
  EXPECT_EQ(plan.skipped, 1u);
  ASSERT_EQ(plan.edits.size(), 1u);
  EXPECT_EQ(tex.substr(plan.edits[0].begin, plan.edits[0].end - plan.edits[0].begin), "Acknowledgements");
  EXPECT_EQ(plan.edits[0].finding, 0u);
  EXPECT_TRUE(plan_fixes("other.tex", tex, doc, findings).edits.empty());
}

// ---- applying ------------------------------------------------------------------

TEST(FixApply, OverlapsKeepTheEarlierEditAndTheRestApplyBackwards) {
  const std::string text = "0123456789";
  struct Row {
    std::vector<FileEdit> edits;
    std::string want;
    uint32_t conflicts;
  };
  const Row rows[] = {
      {{{2, 4, "ab"}, {6, 6, "+"}}, "01ab45+6789", 0},
      {{{2, 5, "X"}, {4, 7, "Y"}}, "01X56789", 1},                  // overlap: the first wins
      {{{4, 7, "Y"}, {2, 5, "X"}}, "0123Y789", 1},                  // order decides, not position
      {{{2, 4, "A"}, {4, 6, "B"}}, "01AB6789", 0},                  // touching replacements are fine
      {{{2, 4, "A"}, {4, 4, "!"}, {2, 2, "?"}}, "01A456789", 2},    // insertions at either end are not
      {{{3, 3, "a"}, {3, 3, "b"}}, "012a3456789", 1},               // two insertions at one place
      {{{0, 10, ""}, {5, 6, "z"}, {11, 12, "q"}}, "", 2},           // beyond the end: left out
      {{{8, 9, "h"}, {1, 2, "l"}, {4, 5, "f"}, {2, 8, "-"}}, "0l23f567h9", 1},
  };
  for (const Row& row : rows) {
    AppliedEdits got = apply_edits(text, row.edits);
    EXPECT_EQ(got.text, row.want);
    EXPECT_EQ(got.conflicts, row.conflicts);
    EXPECT_EQ(got.applied, row.edits.size() - row.conflicts);
  }
}

// ---- diffs ------------------------------------------------------------------------

TEST(FixDiff, UnifiedDiffWithContextHunksAndMissingFinalLineBreak) {
  EXPECT_EQ(unified_diff("a.tex", "same\n", "same\n"), "");
  std::string before, after;
  for (int i = 1; i <= 20; ++i) {
    before += "l" + std::to_string(i) + "\n";
    after += (i == 2 ? "L2" : i == 17 ? "L17" : "l" + std::to_string(i)) + "\n";
  }
  after += "tail";
  EXPECT_EQ(unified_diff("./dir/a.tex", before, after),
            "--- a/dir/a.tex\n+++ b/dir/a.tex\n"
            "@@ -1,5 +1,5 @@\n l1\n-l2\n+L2\n l3\n l4\n l5\n"
            "@@ -14,7 +14,8 @@\n l14\n l15\n l16\n-l17\n+L17\n l18\n l19\n l20\n+tail\n\\ No newline at end of file\n");
  // Changes within two contexts of each other share one hunk; an empty side names the line before.
  EXPECT_EQ(unified_diff("b.tex", "a\nb\nc\nd\ne\nf\ng\nh\n", "A\nb\nc\nd\ne\nf\ng\nH\n"),
            "--- a/b.tex\n+++ b/b.tex\n@@ -1,8 +1,8 @@\n-a\n+A\n b\n c\n d\n e\n f\n g\n-h\n+H\n");
  EXPECT_EQ(unified_diff("c.tex", "", "x\n"), "--- a/c.tex\n+++ b/c.tex\n@@ -0,0 +1 @@\n+x\n");
  EXPECT_EQ(unified_diff("c.tex", "x\ny\n", "y\n"), "--- a/c.tex\n+++ b/c.tex\n@@ -1,2 +1 @@\n-x\n y\n");
}

TEST(FixDiff, LargeRewritesFallBackToOneBlock) {
  std::string before, after;
  for (int i = 0; i < 3000; ++i) {
    before += "a" + std::to_string(i) + "\n";
    after += "b" + std::to_string(i) + "\n";
  }
  std::string d = unified_diff("big.tex", before, after);
  EXPECT_TRUE(d.starts_with("--- a/big.tex\n+++ b/big.tex\n@@ -1,3000 +1,3000 @@\n-a0\n"));
  EXPECT_NE(d.find("\n+b2999\n"), std::string::npos);
}

// ---- SARIF fixes ---------------------------------------------------------------------

TEST(FixSarif, SweaveAndRmdFixesIndexTheFileTextAndUnplaceableOnesAreDropped) {
  const std::string rnw = BOM + crlf("<<a, echo=TRUE>>=\nx <- 1\n@\n\\section*{Acknowledgements}\n");
  const std::string rmd = crlf("First.\n\n```{r}\nz\n```\n\nSecond \\begin{figure}\\caption{Dichte}\\end{figure}\n");
  const std::string tex = BOM + "\\section*{Acknowledgements}\n";
  Sources sources = {{"a.Rnw", rnw}, {"b.Rmd", rmd}, {"c.tex", tex}};
  ParsedDocument doc = ParsedDocument::from_sources(sources);
  ComplianceReport report = lint_family("ZOP-")(doc);
  Violation bogus = report.violations.front();  // a Sweave fix that points at the rewritten header
  ASSERT_EQ(bogus.file, "a.Rnw");
  bogus.fix = Fix{"x", "bogus", 0, 0};
  report.violations.push_back(bogus);
  const ComplianceReport before = report;
  place_fixes_in_file_text(report, doc, sources);
  auto text_of = [&](const std::string& path) {
    for (const auto& [p, t] : sources) {
      std::string_view text = t;
      if (p == path) return utf8_decode(text.starts_with(BOM) ? text.substr(3) : text);
    }
    return std::u32string();
  };
  std::map<std::string, std::string> covered;
  size_t with_fix = 0;
  for (const Violation& v : report.violations) {
    if (!v.fix) continue;
    ++with_fix;
    std::u32string file = text_of(v.file);
    covered[v.rule_id + "@" + v.file] = utf8_encode(file.substr(v.fix->start, v.fix->end - v.fix->start)) + "|" +
                                         utf8_encode(file.substr(v.fix->start, 2));
  }
  EXPECT_EQ(with_fix, 3u);  // the bogus fix is gone
  EXPECT_EQ(covered["ZOP-STRUCT-002@a.Rnw"], "Acknowledgements|Ac");
  EXPECT_EQ(covered["ZOP-TYPO-001@b.Rmd"], "|}\\");
  EXPECT_EQ(covered["ZOP-STRUCT-002@c.tex"], "Acknowledgements|Ac");
  // LaTeX fixes keep their positions.
  for (size_t i = 0; i < report.violations.size(); ++i)
    if (report.violations[i].file == "c.tex") EXPECT_EQ(report.violations[i].fix->start, before.violations[i].fix->start);
}

// ---- the flawed samples -----------------------------------------------------------------

std::string read_sample(const std::string& name) {
  std::ifstream in(std::string(ZOP_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::map<std::pair<std::string, std::string>, int> finding_counts(const ComplianceReport& r) {
  std::map<std::pair<std::string, std::string>, int> counts;
  for (const Violation& v : r.violations) ++counts[{v.file, v.rule_id}];
  return counts;
}

// The samples as given and in generated variants: CR LF with a byte-order mark
// and non-ASCII text in front, as Sweave with chunks in front, and the LaTeX
// samples read as R Markdown prose with CR LF line breaks.
std::vector<Sources> sample_variants() {
  Sources plain = {{"flawed.tex", read_sample("flawed.tex")},
                   {"flawed-supplement.tex", read_sample("flawed-supplement.tex")},
                   {"flawed.bib", read_sample("flawed.bib")}};
  Sources dressed = plain, sweave = plain, markdown = plain;
  for (auto& [path, text] : dressed) text = BOM + crlf("% Größe – ünïcode\n" + text);
  for (auto& [path, text] : sweave) {
    if (!path.ends_with(".tex")) continue;
    path.replace(path.size() - 4, 4, ".Rnw");
    text = "<<setup, echo=TRUE>>=\nlibrary(MASS)\n@\n<<h, echo=FALSE>>=\nx\n@\n" + text;
  }
  for (auto& [path, text] : markdown) {
    if (!path.ends_with(".tex")) continue;
    path.replace(path.size() - 4, 4, ".Rmd");
    // The LaTeX samples hold no flaw that the prose rules fix; this paragraph does.
    text = crlf("Größe – \\eqref{eq:model} und Fig.\n\\ref{f}.\n\n```{r}\nlibrary(MASS)\n```\n\n" + text);
  }
  return {plain, dressed, sweave, markdown};
}

TEST(FixSamples, FixingTheFlawedSamplesAddsNoFindingAndIsStable) {
  for (const Sources& sources : sample_variants()) {
    SCOPED_TRACE(sources[0].first + (sources[0].second.starts_with(BOM) ? " (dressed)" : ""));
    ParsedDocument doc = ParsedDocument::from_sources(sources);
    const ComplianceReport before = lint_family()(doc);
    FixOutcome fixed = fix_sources(sources, lint_family());
    uint32_t applied = 0;
    for (uint32_t n : fixed.applied) applied += n;
    EXPECT_GT(applied, 0u);
    EXPECT_LT(fixed.rounds, FIX_ROUNDS);
    auto was = finding_counts(before);
    for (const auto& [key, n] : finding_counts(fixed.report))
      EXPECT_LE(n, was[key]) << key.first << " " << key.second;
    Sources again = sources;
    for (size_t i = 0; i < again.size(); ++i) again[i].second = fixed.contents[i];
    FixOutcome second = fix_sources(again, lint_family());
    EXPECT_EQ(second.contents, fixed.contents);
    EXPECT_EQ(second.rounds, 0u);
    // Whatever is still fixable was skipped for a reason that stays.
    EXPECT_EQ(second.skipped, fixed.skipped);
  }
}

}  // namespace
