/*
 * Tests how render_json lays out a compliance report. Keys come out in sorted order with two-space
 * indent and a closing newline, and unset optional values show as null. Findings are ordered by
 * the renderer, not kept in input order, and each one gains a guide section and URL looked up from
 * its rule id. Category recall gains a percent and a state worked out from tp, fn and the run's
 * min_plants.
 */
#include <gtest/gtest.h>

#include "catalogue/catalogue.hpp"
#include "json_output/json_output.hpp"

using namespace zop;

namespace {

// Sets only the two fields every report below needs, so the rest shows the default rendering.
ComplianceReport bare_report() {
  ComplianceReport r;
  r.tool_version = "1.2.0";
  r.journal_id = "zop";
  return r;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

}  // namespace

TEST(JsonReport, EmptyReportLayout) {
  // Every top-level key is present even when empty, as null or [], and rule_set keeps its nested
  // object with all fields null.
  EXPECT_EQ(render_json(bare_report()),
            "{\n"
            "  \"baseline\": null,\n"
            "  \"categories\": [],\n"
            "  \"compliance_percentage\": null,\n"
            "  \"coverage\": null,\n"
            "  \"journal_id\": \"zop\",\n"
            "  \"rule_set\": {\n"
            "    \"fingerprint\": null,\n"
            "    \"guide_source\": null,\n"
            "    \"recall\": null,\n"
            "    \"version\": null\n"
            "  },\n"
            "  \"skipped_rules\": [],\n"
            "  \"tool_version\": \"1.2.0\",\n"
            "  \"violations\": []\n"
            "}\n");
}

TEST(JsonReport, FindingObjects) {
  ComplianceReport r = bare_report();
  Violation parse;
  parse.file = "b.Rmd";
  parse.line = 3;
  parse.rule_id = "ZOP-PARSE-000";
  parse.message = "unterminated";
  Violation xref;
  xref.file = "a.tex";
  xref.line = 7;
  xref.column = 4;
  xref.rule_id = "ZOP-XREF-002";
  xref.severity = Severity::Info;
  xref.message = "m";
  xref.suggestion = "tab\there \"na\u00efve\" \U0001F600";
  xref.fix = Fix{"Equation~\\ref{x}", "replace", 1, 2};
  // Deliberately unsorted: the renderer orders findings itself.
  r.violations = {parse, xref};
  // After rendering, a.tex comes before b.Rmd; an unset column shows as null and an unset severity
  // as "error".
  std::string out = render_json(r);
  EXPECT_TRUE(contains(out,
                       "  \"violations\": [\n"
                       "    {\n"
                       "      \"column\": 4,\n"
                       "      \"confidence\": \"high\",\n"
                       "      \"file\": \"a.tex\",\n"
                       "      \"fix\": null,\n"
                       "      \"guide_section\": \"\\u00a74.5 Cross-references\",\n"
                       "      \"guide_url\": \"https://www.zop-journal.org/index.php/zop/about/"
                       "submissions#cross-references\",\n"
                       "      \"line\": 7,\n"
                       "      \"message\": \"m\",\n"
                       "      \"rule_id\": \"ZOP-XREF-002\",\n"
                       "      \"severity\": \"info\",\n"
                       "      \"suggestion\": \"tab\\there \\\"na\\u00efve\\\" \\ud83d\\ude00\"\n"
                       "    },\n"
                       "    {\n"
                       "      \"column\": null,\n"
                       "      \"confidence\": \"high\",\n"
                       "      \"file\": \"b.Rmd\",\n"
                       "      \"fix\": null,\n"
                       "      \"guide_section\": \"\",\n"
                       "      \"guide_url\": null,\n"
                       "      \"line\": 3,\n"
                       "      \"message\": \"unterminated\",\n"
                       "      \"rule_id\": \"ZOP-PARSE-000\",\n"
                       "      \"severity\": \"error\",\n"
                       "      \"suggestion\": null\n"
                       "    }\n"
                       "  ]\n"))
      << out;

  Violation project;
  project.file = "a.tex";
  project.line = 1;
  project.rule_id = "ZOP-PROJECT-001";
  r.violations = {project};
  out = render_json(r);
  // This rule id maps to the section "internal" with no URL, unlike the parse rule above, which
  // gets an empty section.
  EXPECT_TRUE(contains(out, "\"guide_section\": \"internal\",\n      \"guide_url\": null,")) << out;
}

TEST(JsonReport, RecallStatesAndPercentage) {
  struct Case {
    uint32_t tp, fn, min_plants;
    const char* state;
    const char* percent;
  };
  // The cases show percent as tp over tp plus fn, rounded: 3 of 5 is 60, 7 of 8 is 87.5 shown as
  // 88, 1 of 3 is 33. With 5 counted against a min_plants of 10 the state is limited and percent
  // null, while 5 against 5 is measured. With no counts at all the state is unmeasured.
  const Case cases[] = {
      {3, 2, 10, "limited", "null"}, {3, 2, 5, "measured", "60"}, {0, 0, 0, "unmeasured", "null"},
      {7, 1, 8, "measured", "88"},   {1, 2, 0, "measured", "33"},
  };
  for (const auto& c : cases) {
    ComplianceReport r = bare_report();
    RecallRun run;
    run.min_plants = c.min_plants;
    r.rule_set.recall = run;
    CategorySummary s;
    s.category_id = "markup";
    s.title = "Markup";
    s.recall = RecallStat{c.tp, c.fn};
    s.status = CategoryStatus::Pass;
    r.categories.push_back(s);
    std::string out = render_json(r);
    std::string expected = "      \"recall\": {\n        \"fn\": " + std::to_string(c.fn) + ",\n        \"percent\": " +
                           c.percent + ",\n        \"state\": \"" + c.state + "\",\n        \"tp\": " +
                           std::to_string(c.tp) + "\n      },";
    EXPECT_TRUE(contains(out, expected)) << out;
  }
  ComplianceReport r = bare_report();
  // A default summary, with no recall, still renders a recall object with zero counts and the
  // unmeasured state.
  CategorySummary s;  // no recall at all
  r.categories.push_back(s);
  EXPECT_TRUE(contains(render_json(r), "\"percent\": null,\n        \"state\": \"unmeasured\",\n        \"tp\": 0"));

  // A whole number keeps its ".0" and the others keep their shortest decimal form.
  for (auto [value, text] : {std::pair{80.0, "80.0"}, {93.3, "93.3"}, {100.0, "100.0"}, {6.2, "6.2"}}) {
    ComplianceReport p = bare_report();
    p.compliance_percentage = value;
    EXPECT_TRUE(contains(render_json(p), std::string("\"compliance_percentage\": ") + text + ",\n"));
  }
}

TEST(JsonReport, BaselineAndCoverage) {
  ComplianceReport r = bare_report();
  // The unset version renders as null, and the keys are written sorted, not in field order.
  r.baseline = BaselineSummary{"base.json", std::nullopt, 3, 1, 0};
  // The coverage counts and percent checked below come from the catalogue's directives() as it
  // stands.
  r.coverage = &directives();
  r.rule_set = rule_set();
  std::string out = render_json(r);
  EXPECT_TRUE(contains(out,
                       "  \"baseline\": {\n    \"matched\": 3,\n    \"path\": \"base.json\",\n"
                       "    \"ruleset_version\": null,\n    \"stale\": 1,\n    \"unevaluated\": 0\n  },\n"));
  EXPECT_TRUE(contains(out,
                       "    \"counts\": {\n      \"checked\": 76,\n      \"not_checked\": 5,\n"
                       "      \"out_of_scope\": 64,\n      \"partial\": 4\n    },\n"));
  EXPECT_TRUE(contains(out, "\"percent\": 81,"));
  EXPECT_TRUE(contains(out, "\"guide_source\": \"zop.cls 3.3 (2021-05-23)\","));
  EXPECT_EQ(out.back(), '\n');
  // The output ends with the closing brace followed by a newline.
  EXPECT_EQ(out[out.size() - 2], '}');
}
