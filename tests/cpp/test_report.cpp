/*
 * Checks the report helpers. These are the recall labels built from true-positive and
 * false-negative counts, the guide-source string built from an optional class and date, and the
 * ordering of violations. The ordering is tested twice. One test uses a fixed list with a known
 * key order. The other compares sort_violations with std::stable_sort under violation_less on
 * generated inputs, so the two must agree on every position, ties included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/report.hpp"

using namespace zop;

TEST(RecallStat, Labels) {
  struct Case { uint32_t tp, fn, min; const char* want; };
  // With no true positives and no false negatives a stat is unmeasured, even when the minimum is
  // 0. A total below the minimum gives the sample size, so 3+2=5 under 10 gives "limited (n=5)".
  // Otherwise tp/(tp+fn) is rounded to a whole percent: 1587/1967 is 80.7% and shows as 81%, and
  // 7/8 is 87.5% and shows as 88%.
  const Case cases[] = {
      {0, 0, 10, "unmeasured"}, {0, 0, 0, "unmeasured"}, {3, 2, 10, "limited (n=5)"},
      {1587, 380, 10, "81%"},   {1, 1, 0, "50%"},         {1, 2, 0, "33%"},
      {7, 1, 0, "88%"},
  };
  for (const auto& c : cases) EXPECT_EQ((RecallStat{c.tp, c.fn}.label(c.min)), c.want) << c.tp << "/" << c.fn;
}

TEST(RuleSetInfo, GuideSource) {
  RuleSetInfo info;
  // With no guide class there is no source at all; a date, once set, follows the class in
  // parentheses.
  EXPECT_FALSE(info.guide_source());
  info.guide_class = "zop.cls 3.3";
  EXPECT_EQ(*info.guide_source(), "zop.cls 3.3");
  info.guide_date = "2021-05-23";
  EXPECT_EQ(*info.guide_source(), "zop.cls 3.3 (2021-05-23)");
}

TEST(SortViolations, KeyOrder) {
  auto v = [](const char* f, uint32_t line, std::optional<uint32_t> col, const char* id) {
    Violation x;
    x.file = f;
    x.line = line;
    x.column = col;
    x.rule_id = id;
    return x;
  };
  std::vector<Violation> vs = {v("a.tex.bak", 1, 1, "A"), v("a.tex", 2, 1, "A"), v("a.tex", 2, std::nullopt, "B"),
                               v("B.tex", 9, 9, "Z"),     v("a.tex", 1, 3, "ZOP-B"), v("a.tex", 1, 3, "ZOP-A")};
  sort_violations(vs);
  std::vector<std::string> got;
  for (auto& x : vs) got.push_back(x.file + ":" + std::to_string(x.line) + ":" + x.rule_id);
  // Files compare bytewise, so "B.tex" comes before "a.tex" because upper case sorts first, and
  // "a.tex" comes before "a.tex.bak". Lines come next, then columns, where a missing column sorts
  // before column 1. Rule id breaks the last tie, so ZOP-A comes before ZOP-B.
  EXPECT_EQ(got, (std::vector<std::string>{"B.tex:9:Z", "a.tex:1:ZOP-A", "a.tex:1:ZOP-B", "a.tex:2:B", "a.tex:2:A",
                                           "a.tex.bak:1:A"}));
}

// Findings arrive as ascending runs of any number and length; the result must
// be the stable sort's, ties keeping their arrival order.
TEST(SortViolations, MatchesStableSortForAnyRuns) {
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so every run sees the same inputs; the comma
  // operator first advances seed, then yields 15 of its bits.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  // Shape 0 also mixes findings without a column, the widest column and rule ids.
  auto make = [](uint32_t file, uint32_t line, uint32_t serial, std::optional<uint32_t> column = 1,
                 const char* rule = "ZOP-X") {
    Violation x;
    x.file = file ? "b.tex" : "a.tex";
    x.line = line;
    x.column = column;
    x.rule_id = rule;
    // The serial number in the message marks each finding, so comparing messages checks both the
    // order and the placement of ties.
    x.message = std::to_string(serial);
    return x;
  };
  for (int shape = 0; shape < 4; ++shape) {
    std::vector<Violation> vs;
    for (uint32_t i = 0; i < 2000; ++i) {
      switch (shape) {
        case 0: {  // many short runs, many ties
          const uint32_t c = next() % 4;
          // Column 0 maps to no column, 3 maps to UINT32_MAX, and 1 and 2 are kept as they are.
          vs.push_back(make(next() % 2, next() % 50, i, c == 0 ? std::nullopt : std::optional<uint32_t>(c == 3 ? UINT32_MAX : c),
                            next() % 2 ? "ZOP-X" : "ZOP-W"));
          break;
        }
        // File 0 covers i 0..699, file 1 covers 700..1399 and file 0 again covers 1400..1999,
        // while the line rises inside each block, which gives three ascending runs.
        case 1: vs.push_back(make(i / 700 % 2, i % 700 / 3, i)); break;           // three long runs
        case 2: vs.push_back(make(0, 2000 - i, i)); break;                        // descending
        case 3: vs.push_back(make(0, i % 7 == 0 ? 5 : i, i)); break;              // ascending with dips
      }
    }
    std::vector<Violation> want = vs;
    std::stable_sort(want.begin(), want.end(), violation_less);
    sort_violations(vs);
    ASSERT_EQ(vs.size(), want.size());
    for (size_t i = 0; i < vs.size(); ++i) ASSERT_EQ(vs[i].message, want[i].message) << "shape " << shape << " at " << i;
  }
}
