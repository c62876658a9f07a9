/*
 * Checks the rule catalogue, its recall figures, the rule-set identity and the directive coverage
 * table against fixed expected values, so any edit to those tables means updating the numbers
 * here. Catalogue rows are reached through rule_catalogue() and lookup(), and every id is
 * cross-checked against the three engine registries. recall() gives per-rule found/missed counts
 * whose sums must equal recall_run(). directives() feeds counts_line(), footer_sentence() and
 * gaps(), and each rule named by a directive must resolve through lookup().
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "catalogue/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/registry.hpp"

using namespace zop;

TEST(Catalogue, RowsAreCompleteAndConsistent) {
  const auto& rows = rule_catalogue();
  // The row count is pinned; adding or removing a rule also shifts the totals below (60
  // registered, 10 own descriptions).
  ASSERT_EQ(rows.size(), 62u);
  std::set<std::string> ids;
  // Maps each non-project category to the fragment appended to kGuidelinesUrl; a row whose
  // category is missing here stops the test at the ASSERT below.
  std::map<std::string, std::string> fragment_of = {
      {"preamble", "#preamble"},
      {"structure", "#structure"},
      {"citations", "#citations"},
      {"references", "#references"},
      {"markup", "#markup"},
      {"code_style", "#code-style"},
      {"typography", "#typography"},
      {"operators", "#mathematical-notation"},
      {"crossrefs", "#cross-references"},
      {"bibtex", "#bibliography"},
      {"naming", "#naming"},
      {"capitalization", "#capitalisation"},
      {"abbreviations", "#abbreviations"},
      {"code_width", "#line-width"},
      {"house_style", "#house-style"},
  };
  // Counts rows whose description says more than the title plus a period.
  size_t own_descriptions = 0;
  for (const auto& r : rows) {
    // set::insert returns false in .second for an id already seen, so each duplicate is reported
    // by name.
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    // lookup must hand back the address of this very row, so the catalogue's storage must not move
    // between calls.
    EXPECT_EQ(lookup(r.id), &r);
    if (r.category == "project") {
      EXPECT_FALSE(r.url) << r.id;
      EXPECT_EQ(r.section, "internal");
    } else {
      ASSERT_TRUE(fragment_of.count(r.category)) << r.id;
      EXPECT_EQ(r.url, std::string(kGuidelinesUrl) + fragment_of[r.category]) << r.id;
    }
    // Title "Foo" with description "Foo." is not counted; any other description is.
    if (r.description != r.title + ".") ++own_descriptions;
    // No catalogue row may carry a third confidence word such as low.
    EXPECT_TRUE(r.confidence == "high" || r.confidence == "medium") << r.id;
  }
  EXPECT_EQ(own_descriptions, 10u);
  // Every registered rule has a catalogue row, and only the project rules lack one in the registry.
  size_t registered = 0;
  // Each registry entry adds 1 if it has a row; the registries hold 42 + 13 + 5 = 60 entries
  // (pinned in test_engine), so reaching 60 means every entry has a row.
  for (const auto& e : tex_rules()) registered += lookup(e.id) != nullptr;
  for (const auto& e : bib_rules()) registered += lookup(e.id) != nullptr;
  for (const auto& e : doc_rules()) registered += lookup(e.id) != nullptr;
  EXPECT_EQ(registered, 60u);
}

TEST(Catalogue, VerbatimTexts) {
  // The first row is checked field by field, including severity, section and anchor text.
  const RuleMeta* pre = lookup("ZOP-PRE-001");
  ASSERT_NE(pre, nullptr);
  EXPECT_EQ(pre->category, "preamble");
  EXPECT_EQ(pre->severity, Severity::Error);
  EXPECT_EQ(pre->confidence, "high");
  EXPECT_EQ(pre->section, "§2.1 Preamble");
  EXPECT_EQ(pre->anchor, "zop.cls:37");
  // lookup is an exact, case-sensitive match, so a lower-cased id finds nothing.
  EXPECT_EQ(lookup("zop-pre-001"), nullptr);
  // The parse-error id has no catalogue row; the engine files its findings under a separate parse
  // category.
  EXPECT_EQ(lookup("ZOP-PARSE-000"), nullptr);
  EXPECT_EQ(lookup(""), nullptr);

  // Titles are compared byte for byte, escaped quotes and the Unicode ellipsis and em dash
  // included.
  EXPECT_EQ(lookup("ZOP-HOUSE-001")->title,
            "\"e.g.\" and \"i.e.\" are followed by a comma so LaTeX does not treat the period as a sentence end");
  EXPECT_EQ(lookup("ZOP-BIBTEX-003")->title,
            "BibTeX entries carry the fields required for their entry type (article, book, inproceedings, \u2026)");
  EXPECT_EQ(lookup("ZOP-REFS-006")->title,
            "BibTeX titles are in title style \u2014 loose heuristic (flags lowercase first word or unusual mixed case)");
  EXPECT_EQ(lookup("ZOP-XREF-007")->description,
            "Cross-reference nouns are spelled out (Figure/Section/Table), not abbreviated (Fig./Sec./Tab.); the "
            "figure/section/table analogue of ZOP-XREF-002's Eq. -> Equation rule.");
  // An anchor may name a macro rather than a line.
  EXPECT_EQ(lookup("ZOP-MARKUP-001")->anchor, "zop.cls:\\proglang");
  // applies_to is an ordered vector, so the kinds must also appear in this order.
  EXPECT_EQ(lookup("ZOP-PROJECT-002")->applies_to, (std::vector<std::string>{"tex_files", "bib_files"}));
  EXPECT_EQ(lookup("ZOP-WIDTH-001")->applies_to, (std::vector<std::string>{"raw_source"}));
  EXPECT_EQ(lookup("ZOP-HOUSE-003")->severity, Severity::Info);
  EXPECT_EQ(lookup("ZOP-CAP-002")->confidence, "medium");
}

TEST(Catalogue, RecallLookupsAndTotals) {
  // recall() yields (found, missed); an unmeasured rule and an unknown or wrongly cased id both
  // give (0, 0).
  EXPECT_EQ(recall("ZOP-BIBTEX-001"), std::make_pair(0u, 0u));
  EXPECT_EQ(recall("ZOP-MARKUP-003"), std::make_pair(168u, 114u));
  EXPECT_EQ(recall("zop-markup-003"), std::make_pair(0u, 0u));
  uint32_t tp = 0, fn = 0, measured = 0;
  for (const auto& r : rule_catalogue()) {
    auto [t, f] = recall(r.id);
    tp += t, fn += f;
    // A rule counts as measured when it has at least one case, found or missed; 53 of the 62 rows
    // do.
    measured += (t + f) > 0;
  }
  EXPECT_EQ(measured, 53u);
  RecallRun run = recall_run();
  // The per-rule sums equal the run totals, so no recall count sits outside the rows: 1587 found
  // of 1587 + 380 = 1967 cases.
  EXPECT_EQ(tp, run.tp);
  EXPECT_EQ(fn, run.fn);
  EXPECT_EQ(run.tp, 1587u);
  EXPECT_EQ(run.fn, 380u);
}

TEST(Catalogue, RecallPerCategoryLabels) {
  std::map<std::string, RecallStat> per;
  for (const auto& r : rule_catalogue()) {
    auto [t, f] = recall(r.id);
    // operator[] creates a zeroed stat the first time a category is seen.
    per[r.category].tp += t;
    per[r.category].fn += f;
  }
  const std::map<std::string, std::string> expected = {
      {"preamble", "limited (n=8)"}, {"structure", "86%"},     {"markup", "63%"},
      {"citations", "93%"},          {"references", "79%"},    {"bibtex", "88%"},
      {"naming", "92%"},             {"capitalization", "80%"}, {"typography", "91%"},
      {"abbreviations", "limited (n=4)"}, {"code_style", "92%"}, {"code_width", "68%"},
      {"operators", "68%"},          {"crossrefs", "100%"},    {"house_style", "63%"},
      {"project", "unmeasured"},
  };
  // With label(10), a category with no cases reads unmeasured, one with fewer than 10 shows its
  // count (preamble has 8), and the rest show a whole percentage: markup sums to 210 found and 124
  // missed, 210/334 = 62.9%, shown as 63%.
  for (const auto& [cat, label] : expected) EXPECT_EQ(per[cat].label(10), label) << cat;
  // Equal sizes prove that no category outside the expected 16 is present in the catalogue.
  EXPECT_EQ(per.size(), expected.size());
}

TEST(Catalogue, RuleSetIdentity) {
  RuleSetInfo info = rule_set();
  EXPECT_EQ(info.version, "2026-09-07");
  EXPECT_EQ(info.fingerprint, "sha256:e9715b94cfb8d199fcce76c4fb17862a35ebcae4ada77c41cd3db08267aceab5");
  EXPECT_EQ(info.guide_source(), "zop.cls 3.3 (2021-05-23)");
  // recall is optional; the ASSERT keeps the dereferences below from running on an empty value.
  // min_plants equals the 10 passed to label() above.
  ASSERT_TRUE(info.recall);
  EXPECT_EQ(info.recall->run_timestamp, "2026-09-09T19:13:46Z");
  EXPECT_EQ(info.recall->corpus_hash, "70951d5371df0734");
  EXPECT_EQ(info.recall->min_plants, 10u);
  EXPECT_EQ(info.recall->papers, 17u);
}

TEST(Coverage, CountsFooterAndGaps) {
  const auto& d = directives();
  // The four counts below add up to the table size: 76 + 4 + 5 + 64 = 149.
  ASSERT_EQ(d.size(), 149u);
  EXPECT_EQ(counts_line(d), "76 checked, 4 partial, 5 not checked, 64 out of scope");
  // The footer leaves out-of-scope directives: 76 checked + 4 partial = 80 of the 85 in scope (80
  // + 5 not checked).
  EXPECT_EQ(footer_sentence(d),
            "zop-lint checks 80 of 85 guide directives (5 not checked, 4 partial). Run zop-lint coverage for the list.");
  std::vector<std::string> ids;
  // Nine gaps, one per not-checked or partial directive; the order is compared exactly and is not
  // id order (SG-022 precedes SG-010).
  for (const auto* g : gaps(d)) ids.push_back(g->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"SG-008", "SG-013", "SG-017", "SG-022", "SG-010", "SG-024", "SG-041",
                                           "SG-043", "TEX-023"}));
  for (const auto* g : gaps(d)) {
    // Each gap needs both a provision and a note.
    EXPECT_FALSE(g->provision.empty()) << g->id;
    EXPECT_FALSE(g->note.empty()) << g->id;
  }
  // An empty table yields zeros in both sentences rather than failing.
  EXPECT_EQ(counts_line({}), "0 checked, 0 partial, 0 not checked, 0 out of scope");
  EXPECT_EQ(footer_sentence({}),
            "zop-lint checks 0 of 0 guide directives (0 not checked, 0 partial). Run zop-lint coverage for the list.");
}

TEST(Coverage, DirectiveTableShape) {
  std::map<std::string, size_t> by_prefix;
  std::set<std::string> ids;
  for (const auto& d : directives()) {
    EXPECT_TRUE(ids.insert(d.id).second) << d.id;
    // The prefix is the text before the first dash; an id with no dash gives npos, and substr then
    // keeps the whole id.
    by_prefix[d.id.substr(0, d.id.find('-'))]++;
    // A directive lists rules exactly when it is checked or partial, and every rule it names must
    // exist in the catalogue.
    bool enforced = d.status == "checked" || d.status == "partial";
    EXPECT_EQ(enforced, !d.rules.empty()) << d.id;
    for (const auto& r : d.rules) EXPECT_NE(lookup(r), nullptr) << d.id << " " << r;
  }
  // 24 + 38 + 61 + 26 = 149, the table size pinned above.
  EXPECT_EQ(by_prefix, (std::map<std::string, size_t>{{"AI", 24}, {"CLS", 38}, {"SG", 61}, {"TEX", 26}}));
  // The table starts with the CLS group and ends with the AI group, so it is kept in its own
  // order, not sorted by id.
  EXPECT_EQ(directives().front().id, "CLS-001");
  EXPECT_EQ(directives().back().id, "AI-024");
  const CoverageDirectiveData* tex023 = nullptr;
  for (const auto& d : directives())
    if (d.id == "TEX-023") tex023 = &d;
  ASSERT_NE(tex023, nullptr);
  EXPECT_EQ(tex023->provision, "R code inputs use `R> ` as the prompt and `+  ` as the continuation prompt");
}
