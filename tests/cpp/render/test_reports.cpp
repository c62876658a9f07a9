// The terminal and HTML documents for hand-built reports, so that the views
// can be checked without running any rule.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "html_output/html_output.hpp"
#include "render/render.hpp"
#include "terminal/terminal.hpp"
#include "util/utf8.hpp"

using namespace zop;

namespace {

// Builds one finding. The column is optional so tests can cover the line-only location, and
// suggestion and severity default to none and error.
Violation finding(std::string file, uint32_t line, std::optional<uint32_t> col, std::string rule,
                  std::string message, std::optional<std::string> suggestion = std::nullopt,
                  Severity sev = Severity::Error) {
  Violation v;
  v.file = std::move(file);
  v.line = line;
  v.column = col;
  v.rule_id = std::move(rule);
  v.severity = sev;
  v.message = std::move(message);
  v.suggestion = std::move(suggestion);
  return v;
}

// Builds one guide-coverage row; the status strings are the ones the renderers sort into checked,
// partial, not checked and out of scope.
CoverageDirectiveData directive(std::string id, std::string status, std::string provision) {
  CoverageDirectiveData d;
  d.id = std::move(id);
  d.status = std::move(status);
  d.provision = std::move(provision);
  return d;
}

const std::vector<CoverageDirectiveData>& sample_directives() {
  static const std::vector<CoverageDirectiveData> rows = {
      directive("SG-040", "checked", "checked one"),
      directive("SG-030", "not_checked", "Figures need alt text & captions"),
      directive("SG-020", "partial", "Use <code> markup"),
      directive("SG-010", "not_checked", "Write in British English"),
      directive("SG-050", "out_of_scope", "Submit through the portal"),
      directive("SG-011", "partial", "Number equations"),
  };
  return rows;
}

// A recall run with 1587 hits and 380 misses gives 1967 instances; 1587/1967 is about 80.7%,
// printed as 81%. min_plants of 10 is the count below which a category's recall is printed as
// limited.
RecallRun sample_run() {
  RecallRun r;
  r.run_timestamp = "2026-09-09T19:13:46Z";
  r.corpus_hash = "70951d5371df0734";
  r.min_plants = 10;
  r.papers = 17;
  r.tp = 1587;
  r.fn = 380;
  return r;
}

// Smallest report: only tool version and journal are set, so there are no findings, recall or
// coverage.
ComplianceReport base_report() {
  ComplianceReport r;
  r.tool_version = "1.2.0";
  r.journal_id = "zop";
  return r;
}

// Splits rendered text at newlines so tests can index lines; a trailing newline yields no empty
// last element.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Counts non-overlapping matches by resuming each search just past the previous match.
size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

// Config for one report mode, with verbose off unless asked.
ToolConfig config(ReportMode mode, bool verbose = false) {
  ToolConfig c;
  c.mode = mode;
  c.verbose = verbose;
  return c;
}

}  // namespace

// With neither recall run nor coverage, the author view is the one-line footer alone; with both,
// the footer becomes a recall sentence and a coverage sentence.
TEST(TerminalReport, AuthorWithoutFindingsIsTheFooterOnly) {
  ComplianceReport r = base_report();
  EXPECT_EQ(render_terminal(r, config(ReportMode::Author)),
            "zop-lint has no recall or coverage data for journal zop.\n");

  r.rule_set.recall = sample_run();
  r.coverage = &sample_directives();
  EXPECT_EQ(render_terminal(r, config(ReportMode::Author)),
            "No findings does not mean compliant. Measured recall: 81% (1967 annotated instances, 17 papers).\n"
            "zop-lint checks 3 of 5 guide directives (2 not checked, 2 partial). Run zop-lint coverage for the "
            "list.\n");
  // Colour is never emitted, whatever is asked.
  EXPECT_EQ(render_terminal(r, config(ReportMode::Author), true), render_terminal(r, config(ReportMode::Author)));
}

// Findings in two files, given out of file order, one without a column and one from the parse
// pseudo-rule.
TEST(TerminalReport, AuthorGroupsByFileWithCatalogueNotes) {
  ComplianceReport r = base_report();
  r.violations = {
      finding("b.tex", 3, 7, "ZOP-CAP-002", "Title case", std::string("Write \"Data Analysis\"")),
      finding("a.tex", 12, std::nullopt, "ZOP-PRE-001", "Use the zop class"),
      finding("b.tex", 9, 1, "ZOP-PARSE-000", "Parser failed", std::nullopt, Severity::Warning),
  };
  const std::string out = render_terminal(r, config(ReportMode::Author));
  const auto lines = lines_of(out);
  // a.tex comes first, each file under its own rule line.
  ASSERT_GT(lines.size(), 10u);
  EXPECT_NE(lines[0].find(" a.tex "), std::string::npos);
  // The file heading line is padded to 120 characters; utf8_length counts characters, not bytes,
  // because the box glyphs are multi-byte.
  EXPECT_EQ(utf8_length(lines[0]), 120u);
  const size_t b_at = out.find(" b.tex ");
  ASSERT_NE(b_at, std::string::npos);
  EXPECT_LT(out.find("ZOP-PRE-001"), b_at);
  // The table's top-left corner glyph starts the line right after the file heading.
  EXPECT_EQ(lines[1].rfind("\u250f", 0), 0u);
  EXPECT_NE(lines[2].find("Line:Col"), std::string::npos);
  // The line alone when there is no column.
  EXPECT_NE(out.find("\u2502 12       \u2502 error"), std::string::npos);
  EXPECT_NE(out.find("\u2502 3:7      \u2502 error"), std::string::npos);
  EXPECT_NE(out.find("warning"), std::string::npos);
  // Catalogue notes: section after the message, confidence under the identifier.
  EXPECT_NE(out.find("Use the zop class (see \u00a72.1 Preamble)"), std::string::npos);
  EXPECT_NE(out.find("(medium conf.)"), std::string::npos);
  // The parse pseudo-rule has no catalogue row: no note at all.
  EXPECT_NE(out.find("Parser failed "), std::string::npos);
  EXPECT_EQ(out.find("Parser failed (see"), std::string::npos);
  // No escape byte appears anywhere, so no colour codes reach the output.
  EXPECT_EQ(out.find("\x1b"), std::string::npos);
  // The footer still closes the report when there are findings.
  EXPECT_EQ(lines.back(), "zop-lint has no recall or coverage data for journal zop.");
}

TEST(TerminalReport, ReviewerView) {
  ComplianceReport r = base_report();
  // Preamble found 3 of 8 instances, which is under the run's min_plants of 10, so it prints
  // "limited (n=8)". Structure found 86 of 100 and prints 86%. Parse has no recall stat and prints
  // n/a.
  CategorySummary pre{"preamble", "Preamble", {}, RecallStat{3, 5}, 4, 3, CategoryStatus::Fail};
  CategorySummary str{"structure", "Structure", {}, RecallStat{86, 14}, 12, 12, CategoryStatus::Pass};
  CategorySummary parse{"parse", "Parse errors", {}, std::nullopt, 0, 0, CategoryStatus::Fail};
  r.categories = {pre, str, parse};
  r.compliance_percentage = 87.5;
  r.rule_set.recall = sample_run();
  r.coverage = &sample_directives();

  const std::string out = render_terminal(r, config(ReportMode::Reviewer));
  const auto lines = lines_of(out);
  // The title is centred over the table, with 18 spaces on each side.
  EXPECT_EQ(lines[0], std::string(18, ' ') + "Journal compliance \u2014 zop" + std::string(18, ' '));
  EXPECT_EQ(lines[2], "\u2503 Category     \u2503 Status \u2503 Applied \u2503 Passed \u2503 Recall        \u2503");
  EXPECT_EQ(lines[4], "\u2502 Preamble     \u2502 FAIL   \u2502       4 \u2502      3 \u2502 limited (n=8) \u2502");
  EXPECT_EQ(lines[5], "\u2502 Structure    \u2502 PASS   \u2502      12 \u2502     12 \u2502 86%           \u2502");
  EXPECT_EQ(lines[6], "\u2502 Parse errors \u2502 FAIL   \u2502       0 \u2502      0 \u2502 n/a           \u2502");
  EXPECT_EQ(lines[8], "Overall: 87.5%");
  EXPECT_EQ(lines[9], "Measured recall: 81% (1967 annotated instances, 17 papers, run 2026-09-09)");
  EXPECT_NE(lines[10].find(" Not checked by zop-lint "), std::string::npos);
  // partial rows first, then not checked, each by identifier
  const size_t a = out.find("SG-011"), b = out.find("SG-020"), c = out.find("SG-010"), d = out.find("SG-030");
  EXPECT_TRUE(a < b && b < c && c < d) << out;
  // The checked directive is left out of the not-checked table.
  EXPECT_EQ(out.find("SG-040"), std::string::npos);
  EXPECT_NE(out.find("\u2502 SG-030    \u2502 not checked \u2502"), std::string::npos);
  // The closing line counts all six rows, including the out-of-scope one.
  EXPECT_EQ(lines.back(), "Run zop-lint coverage for the full matrix (1 checked, 2 partial, 2 not checked, 1 out of scope).");

  // Dropping the percentage and the run turns Overall into n/a and removes the recall line.
  r.compliance_percentage.reset();
  r.rule_set.recall.reset();
  const std::string bare = render_terminal(r, config(ReportMode::Reviewer));
  EXPECT_NE(bare.find("\nOverall: n/a\n"), std::string::npos);
  EXPECT_EQ(bare.find("Measured recall"), std::string::npos);
  // Without a recall run the threshold is 0, so small counts are measured.
  EXPECT_NE(bare.find(" 38% "), std::string::npos);

  // When every directive is checked, the heading stays but the table with its Directive header is
  // dropped, and the counts show zeros.
  static const std::vector<CoverageDirectiveData> all_checked = {directive("SG-001", "checked", "x")};
  r.coverage = &all_checked;
  const std::string no_gaps = render_terminal(r, config(ReportMode::Reviewer));
  EXPECT_NE(no_gaps.find(" Not checked by zop-lint "), std::string::npos);
  EXPECT_EQ(no_gaps.find("Directive"), std::string::npos);
  EXPECT_NE(no_gaps.find("(1 checked, 0 partial, 0 not checked, 0 out of scope)."), std::string::npos);
}

TEST(TerminalReport, BaselineAndSkippedRules) {
  ComplianceReport r = base_report();
  // 4 findings hidden, 1 stale and 2 unevaluated. The baseline's rule set version differs from the
  // report's, which appends the update hint.
  r.baseline = BaselineSummary{"base.json", std::string("2026-01-01"), 4, 1, 2};
  r.rule_set.version = "2026-09-09";
  r.skipped_rules = {{"ZOP-BIBTEX-001", "no .bib files provided"}};

  const std::string quiet = render_terminal(r, config(ReportMode::Author));
  EXPECT_EQ(quiet,
            "zop-lint has no recall or coverage data for journal zop.\n"
            "Baseline: 4 findings hidden by base.json (1 stale, 2 unevaluated) \u2014 written for rule set "
            "2026-01-01, current 2026-09-09; run --update-baseline\n");

  // In verbose reviewer mode the skipped-rules table comes after the baseline line.
  const std::string verbose = render_terminal(r, config(ReportMode::Reviewer, true));
  const size_t base = verbose.find("Baseline: 4"), skipped = verbose.find(" Skipped rules ");
  ASSERT_NE(skipped, std::string::npos);
  EXPECT_LT(base, skipped);
  EXPECT_NE(verbose.find("\u2502 ZOP-BIBTEX-001 \u2502 no .bib files provided \u2502"), std::string::npos);

  // Once the two versions match, the hint is dropped and the line ends after the counts.
  r.baseline->ruleset_version = "2026-09-09";
  EXPECT_NE(render_terminal(r, config(ReportMode::Author)).find("(1 stale, 2 unevaluated)\n"), std::string::npos);
}

// Angle brackets, ampersand and both quote marks become entities, with numeric codes for the
// quotes. Non-ASCII text passes through unchanged, and an existing entity is escaped again.
TEST(HtmlReport, EscapeHtml) {
  EXPECT_EQ(escape_html("x<y & z"), "x&lt;y &amp; z");
  EXPECT_EQ(escape_html("it's \"q\" <b>"), "it&#39;s &#34;q&#34; &lt;b&gt;");
  EXPECT_EQ(escape_html("na\u00efve \u2014 ok"), "na\u00efve \u2014 ok");
  EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
}

// Four findings in three files, including a file name full of markup, an empty suggestion and one
// with quotes.
TEST(HtmlReport, AuthorDocument) {
  ComplianceReport r = base_report();
  r.violations = {
      finding("b.tex", 2, 5, "ZOP-PRE-001", "x<y & z", std::string("")),
      finding("<script>alert('p')</script>.tex", 1, 1, "ZOP-CAP-002", "T", std::string("use \"A\" & 'B'")),
      finding("b.tex", 1, std::nullopt, "ZOP-PARSE-000", "Parser failed", std::nullopt, Severity::Info),
      finding("a.tex", 7, std::nullopt, "ZOP-PRE-001", "m"),
  };
  const std::string out = render_html(r, false);
  EXPECT_EQ(out.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>zop-lint report \u2014 zop</title>\n<style>\n  body {",
                      0),
            0u);
  EXPECT_NE(out.find("<p>Journal: <strong>zop</strong> \u00b7 Tool version: <code>1.2.0</code></p>\n"),
            std::string::npos);
  // One table per file group, so three files give three tables.
  EXPECT_EQ(count(out, "<table>"), 3u);
  // Groups in byte order: '<' sorts before letters.
  const size_t s = out.find("<h2>&lt;script&gt;alert(&#39;p&#39;)&lt;/script&gt;.tex</h2>");
  const size_t a = out.find("<h2>a.tex</h2>"), b = out.find("<h2>b.tex</h2>");
  ASSERT_NE(s, std::string::npos);
  EXPECT_TRUE(s < a && a < b);
  // The file name is escaped wherever it appears, so no raw script tag survives.
  EXPECT_EQ(out.find("<script"), std::string::npos);
  // Inside the b.tex group findings keep report order.
  EXPECT_LT(out.find("x&lt;y &amp; z"), out.find("Parser failed"));
  EXPECT_NE(out.find("<td class=\"loc\">2:5</td>"), std::string::npos);
  // A location without a column shows the line alone, and info severity gets its own class.
  EXPECT_NE(out.find("<td class=\"loc\">1</td>\n      <td class=\"sev-info\">info</td>"), std::string::npos);
  EXPECT_NE(out.find("<td>use &#34;A&#34; &amp; &#39;B&#39;</td>"), std::string::npos);
  // An empty or absent suggestion shows the dash; the pseudo-rule has no section.
  EXPECT_EQ(count(out, "<span class=\"none\">\u2014</span>"), 3u);
  EXPECT_NE(out.find("<td>Parser failed</td>\n      <td><span class=\"none\">internal</span></td>"),
            std::string::npos);
  EXPECT_NE(out.find(std::string("<a href=\"") + kGuidelinesUrl + "#preamble\">\u00a72.1 Preamble</a>"),
            std::string::npos);
  // The a.tex row with its exact whitespace, so any change to the template's indentation fails
  // this check.
  const std::string row =
      "\n    \n    <tr>\n      <td class=\"loc\">7</td>\n      <td class=\"sev-error\">error</td>\n"
      "      <td class=\"rid\">ZOP-PRE-001</td>\n      <td>m</td>\n      <td><a href=\"";
  EXPECT_NE(out.find(row), std::string::npos);
  // The footer note comes after the last table.
  EXPECT_NE(out.find("\n  </tbody>\n</table>\n\n\n<p class=\"note\">zop-lint has no recall"), std::string::npos);
  // The document ends with the closing body and html tags and a final newline, 16 bytes in all.
  EXPECT_EQ(out.substr(out.size() - 16), "</body>\n</html>\n");
}

TEST(HtmlReport, AuthorWithoutFindingsAndTwoLineFooter) {
  ComplianceReport r = base_report();
  // The journal id holds markup characters so the title's escaping is checked.
  r.journal_id = "j&<";
  r.rule_set.recall = sample_run();
  r.coverage = &sample_directives();
  const std::string out = render_html(r, false);
  EXPECT_NE(out.find("<title>zop-lint report \u2014 j&amp;&lt;</title>"), std::string::npos);
  EXPECT_EQ(out.find("<table"), std::string::npos);
  // With no findings there is no table, only the "no violations" line, and the two footer
  // sentences share one note joined by a br tag.
  EXPECT_NE(out.find("</code></p>\n\n<p class=\"ok\">No violations found.</p>\n\n<p class=\"note\">No findings does "
                     "not mean compliant. Measured recall: 81% (1967 annotated instances, 17 papers).<br>zop-lint "
                     "checks 3 of 5 guide directives (2 not checked, 2 partial). Run zop-lint coverage for the "
                     "list.</p>\n</body>\n</html>\n"),
            std::string::npos);
}

TEST(HtmlReport, ReviewerDocument) {
  ComplianceReport r = base_report();
  // The category name holds markup, and the parse row is skipped with no recall stat.
  r.categories = {{"preamble", "Pre<amble>", {}, RecallStat{3, 5}, 4, 3, CategoryStatus::Fail},
                  {"parse", "Parse errors", {}, std::nullopt, 0, 0, CategoryStatus::Skipped}};
  r.compliance_percentage = 80.0;
  r.rule_set.recall = sample_run();
  r.coverage = &sample_directives();
  // render_html has no skipped-rules section, so this identifier must not appear anywhere.
  r.skipped_rules = {{"ZOP-X-001", "never listed here"}};
  const std::string out = render_html(r, true);
  EXPECT_NE(out.find("<title>zop-lint compliance \u2014 zop</title>"), std::string::npos);
  EXPECT_NE(out.find("<h1>Journal compliance \u2014 zop</h1>\n<p>Tool version: <code>1.2.0</code></p>\n<table>"),
            std::string::npos);
  // The category name is escaped, and the status cell's class carries the upper-case status.
  EXPECT_NE(out.find("\n    <tr>\n      <td>Pre&lt;amble&gt;</td>\n      <td class=\"status-FAIL\">FAIL</td>\n"
                     "      <td class=\"num\">4</td>\n      <td class=\"num\">3</td>\n"
                     "      <td>limited (n=8)</td>\n    </tr>\n  "),
            std::string::npos);
  EXPECT_NE(out.find("<td class=\"status-SKIPPED\">SKIPPED</td>"), std::string::npos);
  EXPECT_NE(out.find("<td>n/a</td>"), std::string::npos);
  EXPECT_NE(out.find("\n  </tbody>\n</table>\n\n<p class=\"overall\">Overall: <strong>80.0%</strong></p>\n\n"
                     "<p class=\"note\">Measured recall: 81% (1967 annotated instances, 17 papers, run 2026-09-09)</p>\n"
                     "<h2>Not checked by zop-lint</h2>\n<table class=\"coverage\">"),
            std::string::npos);
  // Same order as the terminal view: partial rows by identifier, then not-checked rows by
  // identifier.
  const size_t a = out.find("<td>SG-011</td>"), b = out.find("<td>SG-020</td>"), c = out.find("<td>SG-010</td>"),
               d = out.find("<td>SG-030</td>");
  EXPECT_TRUE(a < b && b < c && c < d);
  EXPECT_NE(out.find("<td>SG-030</td>\n      <td>not checked</td>\n      <td>Figures need alt text &amp; captions</td>"),
            std::string::npos);
  EXPECT_NE(out.find("<td>Use &lt;code&gt; markup</td>"), std::string::npos);
  EXPECT_NE(out.find("<p class=\"note\">Run zop-lint coverage for the full matrix (1 checked, 2 partial, 2 not "
                     "checked, 1 out of scope).</p>\n</body>"),
            std::string::npos);
  EXPECT_EQ(out.find("ZOP-X-001"), std::string::npos);

  // Without percentage, run or coverage, Overall gets the extra "none" class and the coverage
  // section disappears; a null coverage pointer is accepted.
  r.compliance_percentage.reset();
  r.rule_set.recall.reset();
  r.coverage = nullptr;
  const std::string bare = render_html(r, true);
  EXPECT_NE(bare.find("<p class=\"overall none\">Overall: n/a</p>\n\n</body>"), std::string::npos);
  EXPECT_EQ(bare.find("Not checked"), std::string::npos);
}

// No baseline gives an empty note.
TEST(HtmlReport, BaselineNote) {
  ComplianceReport r = base_report();
  EXPECT_EQ(html::baseline_note(r), "");
  // The file name is escaped; with equal versions there is no update hint.
  r.baseline = BaselineSummary{"<b>.json", std::string("2026-01-01"), 4, 1, 2};
  r.rule_set.version = "2026-01-01";
  EXPECT_EQ(html::baseline_note(r),
            "<p class=\"note\">Baseline: 4 findings hidden by &lt;b&gt;.json (1 stale, 2 unevaluated)</p>\n");
  r.rule_set.version = "2026-09-09";
  EXPECT_EQ(html::baseline_note(r),
            "<p class=\"note\">Baseline: 4 findings hidden by &lt;b&gt;.json (1 stale, 2 unevaluated) \u2014 written "
            "for rule set 2026-01-01, current 2026-09-09; run --update-baseline</p>\n");
  // In reviewer HTML the baseline note is the last element before the closing body tag.
  EXPECT_NE(render_html(r, true).find("run --update-baseline</p>\n</body>"), std::string::npos);
}

TEST(Reports, DrainedPiecesMakeTheSameText) {
  // Enough findings, over two files and with non-ASCII texts, that each long
  // format passes the piece size several times: the pieces handed on, then
  // the rest returned, must be the text rendered whole.
  ComplianceReport r = base_report();
  // 40000 findings: 30000 in a.tex and 10000 in a path with an accented letter. Columns cycle
  // through 0 to 6, and the texts carry curly quotes and a dash, so multi-byte characters can fall
  // on piece boundaries.
  for (uint32_t i = 0; i < 40000; ++i)
    r.violations.push_back(finding(i < 30000 ? "a.tex" : "b/\u00e9.tex", i + 1, i % 7, "ZOP-TYPO-001",
                                   "Caption \u2014 no final period", "add \u201c.\u201d at the end of line " +
                                   std::to_string(i)));
  // Every output format in both modes.
  for (OutputFormat format : {OutputFormat::Json, OutputFormat::Sarif, OutputFormat::Html, OutputFormat::Terminal}) {
    for (ReportMode mode : {ReportMode::Author, ReportMode::Reviewer}) {
      ToolConfig c = config(mode);
      c.output = format;
      // A default Drain hands nothing on, so the whole text comes back as the return value.
      const std::string whole = render_prepared_report(r, c, Drain());
      std::vector<std::string> pieces;
      std::string joined;
      // The callback gets the piece by reference; moving it out and clearing it leaves the
      // renderer an empty buffer to refill.
      const std::string rest = render_prepared_report(r, c, [&](std::string& piece) {
        EXPECT_TRUE(utf8_valid(piece));  // a piece never ends inside a character
        joined += piece;
        pieces.push_back(std::move(piece));
        piece.clear();
      });
      EXPECT_EQ(joined + rest, whole) << int(format) << " " << int(mode);
      // Reviewer mode is checked only for equal text; author mode must also exceed the piece size
      // at least once.
      if (mode == ReportMode::Author) EXPECT_GT(pieces.size(), 1u) << int(format);
    }
  }
}
