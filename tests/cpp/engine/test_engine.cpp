// Engine dispatch and post-processing, observed through stand-in rules that
// log their calls and return findings the test chooses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "catalogue/catalogue.hpp"
#include "engine/engine.hpp"
#include "json_output/json_output.hpp"

using namespace zop;

namespace {

// One stand-in rule per non-project category (the id decides the category).
constexpr const char* kIds[] = {
    "ZOP-PRE-001",   "ZOP-STRUCT-001", "ZOP-MARKUP-001", "ZOP-CITE-003", "ZOP-REFS-001",
    "ZOP-BIBTEX-001", "ZOP-NAME-001",  "ZOP-CAP-001",    "ZOP-TYPO-001", "ZOP-ABBR-001",
    "ZOP-CODE-001",  "ZOP-WIDTH-001",  "ZOP-OPER-003",   "ZOP-XREF-004", "ZOP-HOUSE-002",
};

// Shared by all fake rules below; EngineTest::SetUp clears them, and tests that run the engine
// several times call SetUp again between runs.
std::vector<std::string> g_calls;                           // "id@path" per call
std::set<std::string> g_failing;                            // ids that report one finding per call
std::map<std::string, std::vector<Violation>> g_custom;     // ids with a fixed list instead

std::vector<Violation> emit(const char* id, std::string_view path) {
  g_calls.push_back(std::string(id) + "@" + std::string(path));
  if (auto it = g_custom.find(id); it != g_custom.end()) return it->second;
  if (!g_failing.count(id)) return {};
  Violation v;
  v.file = std::string(path);
  v.line = 1;
  v.rule_id = id;
  v.severity = Severity::Warning;
  return {v};
}

// The template index picks the rule's id from kIds; the parsed content and width are ignored.
template <int I>
std::vector<Violation> fake_tex(std::string_view path, const ParsedTex&, uint32_t) {
  return emit(kIds[I], path);
}
template <int I>
std::vector<Violation> fake_bib(std::string_view path, const std::u32string&, const bib::Library&,
                                const std::vector<Slots>& tex_like,
                                const std::vector<TexLineIndexRef>& indexes) {
  // The logged path records how many LaTeX slots and line indexes the bib rule received, so
  // r0.bib+3/3 means three of each: one .tex file plus two R Markdown segments.
  return emit(kIds[I], std::string(path) + "+" + std::to_string(tex_like.size()) + "/" +
                           std::to_string(indexes.size()));
}
template <int I>
std::vector<Violation> fake_doc(const std::vector<TexDocRef>& docs) {
  std::string paths;
  // Paths are joined with commas; an R Markdown file with two segments therefore appears twice.
  for (const auto& d : docs) paths += (paths.empty() ? "" : ",") + d.first;
  return emit(kIds[I], paths);
}

// Listed out of order on purpose: the engine must sort them itself.
const std::vector<TexRuleEntry> TEX = {
    {kIds[11], fake_tex<11>, TexInputs::Latex},  // WIDTH-001: neither flag
    {kIds[8], fake_tex<8>, TexInputs::LatexAndRmd},     // TYPO-001
    {kIds[12], fake_tex<12>, TexInputs::LatexRequired},   // OPER-003: requires LaTeX
    {kIds[0], fake_tex<0>, TexInputs::LatexRequired},     // PRE-001: requires LaTeX
    {kIds[1], fake_tex<1>, TexInputs::Latex},    // STRUCT-001
    {kIds[2], fake_tex<2>, TexInputs::LatexAndRmd},     // MARKUP-001 (medium confidence)
    {kIds[3], fake_tex<3>, TexInputs::LatexAndRmd},     // CITE-003
    {kIds[6], fake_tex<6>, TexInputs::LatexAndRmd},     // NAME-001
    {kIds[9], fake_tex<9>, TexInputs::LatexAndRmd},     // ABBR-001
    {kIds[10], fake_tex<10>, TexInputs::LatexAndRmd},   // CODE-001
};
// Also listed out of category order; HOUSE-002 is called last although it comes first here.
const std::vector<BibRuleEntry> BIB = {
    {kIds[14], fake_bib<14>},
    {kIds[5], fake_bib<5>},
    {kIds[4], fake_bib<4>},
};
const std::vector<DocRuleEntry> DOC = {
    {kIds[13], fake_doc<13>},
    {kIds[7], fake_doc<7>},
};
// The tables hold no project rules, yet reports still show a project row with two rules applied,
// so those rules come from the engine itself.
const RuleTables kTables{TEX, BIB, DOC};

ParsedTexFileDoc tex_doc(const std::string& path) {
  ParsedTexFileDoc d;
  d.path = path;
  return d;
}

// Each R Markdown file gets rmd_segments_per_file LaTeX documents, all sharing the file's own
// path.
ParsedDocument make_doc(int tex, int bib, int rmd_segments_per_file, int rmd_files) {
  ParsedDocument doc;
  for (int i = 0; i < tex; ++i) doc.tex_docs.push_back(tex_doc("t" + std::to_string(i) + ".tex"));
  for (int i = 0; i < bib; ++i) {
    ParsedBibFileDoc b;
    b.path = "r" + std::to_string(i) + ".bib";
    doc.bib_docs.push_back(std::move(b));
  }
  for (int i = 0; i < rmd_files; ++i) {
    ParsedRmdFileDoc r;
    r.path = "m" + std::to_string(i) + ".Rmd";
    for (int k = 0; k < rmd_segments_per_file; ++k) r.documents.push_back(tex_doc(r.path));
    doc.rmd_docs.push_back(std::move(r));
  }
  return doc;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_failing.clear();
    g_custom.clear();
  }
};

// Returns a static empty row after recording the failure, so callers can keep reading fields
// without crashing.
const CategorySummary& row(const ComplianceReport& r, const std::string& id) {
  for (const auto& c : r.categories)
    if (c.category_id == id) return c;
  static CategorySummary none;
  ADD_FAILURE() << "no row " << id;
  return none;
}

// The report's findings that belong to one category row.
std::vector<Violation> in_category(const ComplianceReport& r, std::string_view id) {
  std::vector<Violation> out;
  for (const auto& v : r.violations) {
    const RuleMeta* meta = lookup(v.rule_id);
    // Parse findings map to the parse row, others to their catalogue category; an id without a row
    // maps to an empty name and matches no row.
    std::string_view category = v.rule_id == "ZOP-PARSE-000" ? "parse" : meta ? std::string_view(meta->category) : "";
    if (category == id) out.push_back(v);
  }
  return out;
}

}  // namespace

TEST_F(EngineTest, RunsCategoryByCategoryOnTheRightDocuments) {
  // One .tex, one .bib and one R Markdown file with two segments.
  ParsedDocument doc = make_doc(1, 1, 2, 1);
  ComplianceReport r = run(ToolConfig::defaults(), doc, kTables);
  // Calls follow the catalogue's category order, not table order; within a rule the .tex file
  // comes first, then each segment. STRUCT, WIDTH, OPER and PRE see only t0.tex because their
  // flags exclude R Markdown.
  EXPECT_EQ(g_calls, (std::vector<std::string>{
                         "ZOP-PRE-001@t0.tex",
                         "ZOP-STRUCT-001@t0.tex",
                         "ZOP-MARKUP-001@t0.tex", "ZOP-MARKUP-001@m0.Rmd", "ZOP-MARKUP-001@m0.Rmd",
                         "ZOP-CITE-003@t0.tex", "ZOP-CITE-003@m0.Rmd", "ZOP-CITE-003@m0.Rmd",
                         "ZOP-REFS-001@r0.bib+3/3",
                         "ZOP-BIBTEX-001@r0.bib+3/3",
                         "ZOP-NAME-001@t0.tex", "ZOP-NAME-001@m0.Rmd", "ZOP-NAME-001@m0.Rmd",
                         "ZOP-CAP-001@t0.tex,m0.Rmd,m0.Rmd",
                         "ZOP-TYPO-001@t0.tex", "ZOP-TYPO-001@m0.Rmd", "ZOP-TYPO-001@m0.Rmd",
                         "ZOP-ABBR-001@t0.tex", "ZOP-ABBR-001@m0.Rmd", "ZOP-ABBR-001@m0.Rmd",
                         "ZOP-CODE-001@t0.tex", "ZOP-CODE-001@m0.Rmd", "ZOP-CODE-001@m0.Rmd",
                         "ZOP-WIDTH-001@t0.tex",
                         "ZOP-OPER-003@t0.tex",
                         "ZOP-XREF-004@t0.tex,m0.Rmd,m0.Rmd",
                         "ZOP-HOUSE-002@r0.bib+3/3",
                     }));
  EXPECT_TRUE(r.skipped_rules.empty());
  // Both project rules apply and pass.
  EXPECT_EQ(row(r, "project").rules_applied, 2u);
  EXPECT_EQ(row(r, "project").status, CategoryStatus::Pass);
  ASSERT_TRUE(r.compliance_percentage);
  // All 16 categories pass, so 16 of 16 = 100.
  EXPECT_EQ(*r.compliance_percentage, 100.0);
  EXPECT_EQ(r.tool_version, "1.2.0");
  EXPECT_EQ(r.journal_id, "zop");
  // The report points at the shared directive table rather than holding its own.
  EXPECT_EQ(r.coverage, &directives());
  EXPECT_EQ(r.rule_set.version, "2026-09-07");
  EXPECT_FALSE(r.baseline);
}

TEST_F(EngineTest, DispatchTableByInputKinds) {
  struct Case {
    int tex, bib, rmd;
    std::vector<std::string> skipped;  // "id|inputs"
    std::set<std::string> applied;     // categories with rules_applied > 0
  };
  const std::set<std::string> all_but_pre_oper = {"structure", "markup", "citations", "references", "bibtex",
                                                  "naming", "capitalization", "typography", "abbreviations",
                                                  "code_style", "code_width", "crossrefs", "house_style",
                                                  "project"};
  // With no input at all, every LaTeX rule is skipped and nothing counts as applied. With any
  // input, only the two rules that require LaTeX are skipped, while every other category counts as
  // applied even if its rules had no document to read.
  const Case cases[] = {
      {0, 0, 0,
       {"ZOP-PRE-001|[]", "ZOP-STRUCT-001|[]", "ZOP-MARKUP-001|[]", "ZOP-CITE-003|[]", "ZOP-NAME-001|[]",
        "ZOP-TYPO-001|[]", "ZOP-ABBR-001|[]", "ZOP-CODE-001|[]", "ZOP-WIDTH-001|[]", "ZOP-OPER-003|[]"},
       {}},
      {0, 1, 0, {"ZOP-PRE-001|['bib']", "ZOP-OPER-003|['bib']"}, all_but_pre_oper},
      {0, 0, 1, {"ZOP-PRE-001|['rmd']", "ZOP-OPER-003|['rmd']"}, all_but_pre_oper},
      {0, 2, 1, {"ZOP-PRE-001|['bib', 'rmd']", "ZOP-OPER-003|['bib', 'rmd']"}, all_but_pre_oper},
  };
  for (const auto& c : cases) {
    SetUp();
    ComplianceReport r = run(ToolConfig::defaults(), make_doc(c.tex, c.bib, 1, c.rmd), kTables);
    std::vector<std::string> skipped;
    for (const auto& s : r.skipped_rules) {
      // The reason text is checked against this prefix and then reduced to the inputs list by
      // dropping the prefix and the closing parenthesis.
      std::string prefix = "format mismatch (rule formats=['rnw', 'tex']; inputs=";
      ASSERT_EQ(s.reason.rfind(prefix, 0), 0u) << s.reason;
      skipped.push_back(s.rule_id + "|" + s.reason.substr(prefix.size(), s.reason.size() - prefix.size() - 1));
    }
    EXPECT_EQ(skipped, c.skipped) << c.tex << c.bib << c.rmd;
    std::set<std::string> applied;
    for (const auto& s : r.categories) {
      if (s.rules_applied) applied.insert(s.category_id);
      // No rule fails here, so a category passes exactly when at least one rule applied.
      EXPECT_EQ(s.status, s.rules_applied ? CategoryStatus::Pass : CategoryStatus::Skipped) << s.category_id;
    }
    EXPECT_EQ(applied, c.applied) << c.tex << c.bib << c.rmd;
    // A percentage is reported only if some category applied.
    EXPECT_EQ(r.compliance_percentage.has_value(), !c.applied.empty());
  }
  // With only R Markdown input the LaTeX-only rules without the R Markdown flag never run.
  SetUp();
  // Structure and width still counted as applied in the case above even though their rules were
  // never called.
  run(ToolConfig::defaults(), make_doc(0, 0, 1, 1), kTables);
  for (const auto& call : g_calls) {
    EXPECT_NE(call.rfind("ZOP-STRUCT-001", 0), 0u);
    EXPECT_NE(call.rfind("ZOP-WIDTH-001", 0), 0u);
  }
}

TEST_F(EngineTest, IgnoreAndConfidence) {
  ToolConfig config;
  // Ignored rules never run and are not listed as skipped; matching is exact, so the lower-case
  // structure id is still applied, and ignoring one project rule leaves one.
  config.ignore_rules = {"ZOP-PRE-001", "zop-struct-001", "ZOP-PROJECT-002"};
  config.min_confidence = ConfidenceLevel::High;
  ComplianceReport r = run(config, make_doc(1, 0, 0, 0), kTables);
  ASSERT_EQ(r.skipped_rules.size(), 1u);
  EXPECT_EQ(r.skipped_rules[0].rule_id, "ZOP-MARKUP-001");
  // The markup category's only rule has medium confidence, below the high minimum.
  EXPECT_EQ(r.skipped_rules[0].reason, "confidence medium below min_confidence=high");
  for (const auto& call : g_calls) EXPECT_NE(call.rfind("ZOP-PRE-001", 0), 0u);
  EXPECT_EQ(row(r, "preamble").status, CategoryStatus::Skipped);  // its only rule is ignored
  EXPECT_EQ(row(r, "structure").rules_applied, 1u);               // ignoring is case-sensitive
  EXPECT_EQ(row(r, "markup").status, CategoryStatus::Skipped);
  EXPECT_EQ(row(r, "project").rules_applied, 1u);

  SetUp();
  config = ToolConfig::defaults();
  // At a medium minimum the medium-confidence rule runs, so nothing is skipped.
  config.min_confidence = ConfidenceLevel::Medium;
  r = run(config, make_doc(1, 0, 0, 0), kTables);
  EXPECT_TRUE(r.skipped_rules.empty());
}

namespace {
Violation finding(const char* file, uint32_t line, std::optional<uint32_t> col, const char* rule,
                  const char* message = "") {
  Violation v;
  v.file = file;
  v.line = line;
  v.column = col;
  v.rule_id = rule;
  v.severity = Severity::Warning;
  v.message = message;
  return v;
}
std::vector<std::string> keys(const std::vector<Violation>& vs) {
  std::vector<std::string> out;
  for (const auto& v : vs)
    out.push_back(v.file + ":" + std::to_string(v.line) + ":" + (v.column ? std::to_string(*v.column) : "-") + ":" +
                  v.rule_id + ":" + severity_name(v.severity) + v.message.str());
  return out;
}
}  // namespace

TEST_F(EngineTest, FindingsAreSortedOverriddenAndBooked) {
  g_custom["ZOP-TYPO-001"] = {finding("t0.tex", 9, 2, "ZOP-TYPO-001", "b"), finding("t0.tex", 3, 5, "ZOP-TYPO-001"),
                              finding("t0.tex", 3, std::nullopt, "ZOP-TYPO-001"),
                              finding("t0.tex", 9, 2, "ZOP-TYPO-001", "a")};
  g_custom["ZOP-PRE-001"] = {finding("t0.tex", 4, 1, "ZOP-PRE-001")};
  ToolConfig config;
  // Lowers ZOP-PRE-001 to info for this run.
  config.severity_overrides["ZOP-PRE-001"] = Severity::Info;
  ParsedDocument doc = make_doc(1, 0, 0, 0);
  Violation parse = finding("m.Rmd", 1, std::nullopt, "ZOP-PARSE-000");
  parse.severity = Severity::Error;
  ParsedRmdFileDoc rmd;
  rmd.path = "m.Rmd";
  rmd.violations = {parse};
  doc.rmd_docs.push_back(std::move(rmd));
  config.ignore_rules = {"ZOP-PARSE-000"};  // parse-time findings bypass ignoring

  ComplianceReport r = run(config, doc, kTables);
  // Per rule: sorted by (file, line, column, id), equal keys keep their order.
  EXPECT_EQ(row(r, "typography").findings, 4u);
  EXPECT_EQ(keys(in_category(r, "typography")),
            (std::vector<std::string>{"t0.tex:3:-:ZOP-TYPO-001:warning", "t0.tex:3:5:ZOP-TYPO-001:warning",
                                      "t0.tex:9:2:ZOP-TYPO-001:warningb", "t0.tex:9:2:ZOP-TYPO-001:warninga"}));
  // An override changes severity, not the outcome: any finding fails the category.
  EXPECT_EQ(row(r, "preamble").findings, 1u);
  EXPECT_EQ(keys(in_category(r, "preamble")), (std::vector<std::string>{"t0.tex:4:1:ZOP-PRE-001:info"}));
  EXPECT_EQ(row(r, "preamble").status, CategoryStatus::Fail);
  EXPECT_EQ(row(r, "preamble").rules_passed, 0u);
  EXPECT_EQ(row(r, "typography").status, CategoryStatus::Fail);

  // 16 category rows plus a parse row appended last; the parse row is present only because there
  // are parse findings (with no input there are 16 rows).
  ASSERT_EQ(r.categories.size(), 17u);
  const CategorySummary& parse_row = r.categories.back();
  EXPECT_EQ(parse_row.category_id, "parse");
  EXPECT_EQ(parse_row.title, "Parse errors");
  EXPECT_EQ(parse_row.status, CategoryStatus::Fail);
  EXPECT_EQ(parse_row.rules_applied, 0u);
  // The parse row carries a recall value with no cases.
  ASSERT_TRUE(parse_row.recall);
  EXPECT_EQ(parse_row.recall->tp + parse_row.recall->fn, 0u);
  EXPECT_EQ(parse_row.findings, 1u);
  EXPECT_EQ(keys(in_category(r, "parse")), (std::vector<std::string>{"m.Rmd:1:-:ZOP-PARSE-000:error"}));

  // The overall list: every category's findings (parse row included), sorted.
  EXPECT_EQ(keys(r.violations),
            (std::vector<std::string>{"m.Rmd:1:-:ZOP-PARSE-000:error", "t0.tex:3:-:ZOP-TYPO-001:warning",
                                      "t0.tex:3:5:ZOP-TYPO-001:warning", "t0.tex:4:1:ZOP-PRE-001:info",
                                      "t0.tex:9:2:ZOP-TYPO-001:warningb", "t0.tex:9:2:ZOP-TYPO-001:warninga"}));
  // 16 categories ran (R Markdown makes the LaTeX-flagged ones run too), 2 failed; parse row not counted.
  ASSERT_TRUE(r.compliance_percentage);
  // 16 categories ran and preamble and typography failed: 14 of 16 = 87.5.
  EXPECT_EQ(*r.compliance_percentage, 87.5);
}

TEST_F(EngineTest, RecallSumsPerCategory) {
  // Even with no input, each category row carries the recall summed over all catalogue rules of
  // its category, not only the rules in these tables.
  ComplianceReport r = run(ToolConfig::defaults(), make_doc(0, 0, 0, 0), kTables);
  ASSERT_EQ(r.categories.size(), 16u);
  // 210 found and 124 missed, the real markup totals from the catalogue.
  EXPECT_EQ(row(r, "markup").recall->tp, 210u);
  EXPECT_EQ(row(r, "markup").recall->fn, 124u);
  EXPECT_EQ(row(r, "preamble").recall->label(10), "limited (n=8)");
  EXPECT_EQ(row(r, "project").recall->label(10), "unmeasured");
  // Nothing applied, so there is no percentage.
  EXPECT_FALSE(r.compliance_percentage);
}

TEST_F(EngineTest, CompliancePercentageRoundsToOneDecimalHalfEven) {
  // Project rules count as one passing category whenever there is input.
  struct Case {
    int failing;        // how many of the 15 stand-in categories fail
    bool drop_project;  // ignore both project rules: 15 categories instead of 16
    double expected;
  };
  // Ties round to the even digit: 6.25 becomes 6.2 and 18.75 becomes 18.8; 14 of 15 = 93.33 gives
  // 93.3.
  const Case cases[] = {
      {15, false, 6.2},   // 1 of 16 = 6.25
      {13, false, 18.8},  // 3 of 16 = 18.75
      {1, true, 93.3},    // 14 of 15
      {3, true, 80.0},    // 12 of 15
      {0, false, 100.0},
      {15, true, 0.0},
  };
  for (const auto& c : cases) {
    SetUp();
    // Each of the first failing ids in kIds fails its own category.
    for (int i = 0; i < c.failing; ++i) g_failing.insert(kIds[i]);
    ToolConfig config;
    if (c.drop_project) config.ignore_rules = {"ZOP-PROJECT-001", "ZOP-PROJECT-002"};
    // One .tex and one .bib make every LaTeX-reading category apply.
    ComplianceReport r = run(config, make_doc(1, 1, 1, 0), kTables);
    ASSERT_TRUE(r.compliance_percentage);
    EXPECT_EQ(*r.compliance_percentage, c.expected) << c.failing;
  }
}

TEST(EngineRegistry, RealRunWithoutInputSkipsEveryLatexRuleInOrder) {
  // All 42 LaTeX rules of the real registry are skipped in category order; ZOP-STRUCT-001 is at
  // index 8 because the eight preamble rules come first.
  ComplianceReport r = run(ToolConfig::defaults(), ParsedDocument{});
  ASSERT_EQ(r.skipped_rules.size(), 42u);
  std::vector<std::string> ids;
  for (const auto& s : r.skipped_rules) {
    ids.push_back(s.rule_id);
    EXPECT_EQ(s.reason, "format mismatch (rule formats=['rnw', 'tex']; inputs=[])");
  }
  EXPECT_EQ(ids.front(), "ZOP-PRE-001");
  EXPECT_EQ(ids[8], "ZOP-STRUCT-001");
  EXPECT_EQ(ids.back(), "ZOP-HOUSE-003");
  for (const auto& c : r.categories) EXPECT_EQ(c.status, CategoryStatus::Skipped);
}

// Nine rules require LaTeX and seven read LaTeX only; the other 26 of the 42 carry some other
// flag.
TEST(EngineRegistry, FlagsMatchTheRuleTable) {
  std::set<std::string> requires_latex, plain;
  for (const auto& e : tex_rules()) {
    if (e.reads == TexInputs::LatexRequired) requires_latex.insert(e.id);
    if (e.reads == TexInputs::Latex) plain.insert(e.id);
  }
  EXPECT_EQ(requires_latex, (std::set<std::string>{"ZOP-OPER-003", "ZOP-PRE-001", "ZOP-PRE-002", "ZOP-PRE-003",
                                                   "ZOP-PRE-004", "ZOP-PRE-005", "ZOP-PRE-006", "ZOP-PRE-007",
                                                   "ZOP-PRE-008"}));
  EXPECT_EQ(plain, (std::set<std::string>{"ZOP-WIDTH-001", "ZOP-STRUCT-001", "ZOP-STRUCT-002", "ZOP-STRUCT-003",
                                          "ZOP-STRUCT-004", "ZOP-STRUCT-005", "ZOP-STRUCT-006"}));
  // 42 + 13 + 5 = 60, the registered count the catalogue test expects.
  EXPECT_EQ(tex_rules().size(), 42u);
  EXPECT_EQ(bib_rules().size(), 13u);
  EXPECT_EQ(doc_rules().size(), 5u);
}

TEST(EngineHelpers, PythonListRepr) {
  // Formats a list the way the skip reasons print it, quoted and comma-separated, with [] for
  // empty.
  EXPECT_EQ(python_list_repr({}), "[]");
  EXPECT_EQ(python_list_repr({"bib"}), "['bib']");
  EXPECT_EQ(python_list_repr({"rnw", "tex"}), "['rnw', 'tex']");
}

// Rules run on several threads; the report must not depend on how many.
TEST(EngineThreads, ReportIsTheSameOnAnyNumberOfThreads) {
  std::vector<std::pair<std::string, std::string>> sources;
  for (const char* name : {"article.tex", "flawed.tex", "flawed-supplement.tex", "flawed-xref.tex", "flawed.bib",
                           "refs.bib"}) {
    // ifstream fails without throwing on a missing file, so the ASSERT on empty text is what
    // catches it.
    std::ifstream in(std::string(ZOP_SOURCE_DIR) + "/examples/" + name);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << name;
    sources.emplace_back(name, text.str());
  }
  sources.emplace_back("notes.Rmd", "---\ntitle: x\n---\n\nSee Table 1 and \\cite{a}.\n");
  const ParsedDocument doc = ParsedDocument::from_sources(sources);
  const ToolConfig config = ToolConfig::defaults();
  const RuleTables tables{tex_rules(), bib_rules(), doc_rules()};
  // The single-thread JSON is the reference; every other run must render identical bytes.
  const std::string one = render_json(run(config, doc, tables, 1));
  // Ensures there are findings, so the comparison covers more than an empty report.
  EXPECT_FALSE(run(config, doc, tables, 1).violations.empty());
  for (unsigned threads : {2u, 3u, 16u}) EXPECT_EQ(render_json(run(config, doc, tables, threads)), one) << threads;
  // The default thread count must match too.
  EXPECT_EQ(render_json(run(config, doc)), one);
}

// A rule that fails fails the run however the rules are spread over threads.
TEST(EngineThreads, FirstFailureInRegistryOrderIsRaised) {
  // The lambdas capture nothing, so unary + turns them into plain function pointers for the
  // entries.
  static const auto throws_a = [](TexContext&) -> void { throw InternalError("a"); };
  static const auto throws_b = [](TexContext&) -> void { throw InternalError("b"); };
  // TYPO is listed first, but the engine orders rules by category, so PRE's "a" must be raised
  // even when both rules throw on different threads.
  const std::vector<TexRuleEntry> tex = {{"ZOP-TYPO-001", +throws_b, TexInputs::Latex},
                                         {"ZOP-PRE-001", +throws_a, TexInputs::Latex}};
  const std::vector<BibRuleEntry> no_bib;
  const std::vector<DocRuleEntry> no_doc;
  const ParsedDocument doc = make_doc(1, 0, 0, 0);
  for (unsigned threads : {1u, 2u}) {
    try {
      run(ToolConfig::defaults(), doc, RuleTables{tex, no_bib, no_doc}, threads);
      // Reached only if run returned without throwing.
      ADD_FAILURE() << "no failure";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "a") << threads;  // PRE runs before TYPO
    }
  }
}
