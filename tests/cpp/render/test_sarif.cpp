/*
 * Checks the SARIF writer by parsing its text back as key-ordered JSON, so both the values and the
 * order of members are tested. A scratch directory holding a symbolic link gives the path
 * relativiser real files to canonicalise, while resolve_path is probed on paths that do not exist.
 * Whole logs come from hand-built reports through render_sarif, and single rule descriptors from
 * write_rule_descriptor into a json::Writer. The tests cover the empty log's fixed shape,
 * descriptor fields and recall states, result order, fixes, and how parse failures go to
 * notifications instead of results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "sarif/sarif.hpp"

using namespace zop;
namespace fs = std::filesystem;

namespace {

// The SARIF text read back with its key order kept.
using J = nlohmann::ordered_json;

// Finds a key by scanning items in order. On a miss it records a test failure and returns a static
// null instead of throwing, so the rest of the test still runs.
const J& at(const J& v, std::string_view key) {
  if (v.is_object())
    for (const auto& [k, val] : v.items())
      if (k == key) return val;
  static const J missing;
  ADD_FAILURE() << "no key " << key;
  return missing;
}
bool has(const J& v, std::string_view key) { return v.contains(std::string(key)); }
const J& at(const J& v, size_t i) { return v.at(i); }
size_t size(const J& v) { return v.size(); }
// Keys in the order they appear in the text, which ordered_json keeps.
std::vector<std::string> keys(const J& v) {
  std::vector<std::string> out;
  for (const auto& [k, val] : v.items()) out.push_back(k);
  return out;
}
std::string str(const J& v) { return v.get<std::string>(); }
int64_t num(const J& v) { return v.get<int64_t>(); }
bool is_null(const J& v) { return v.is_null(); }

// Renders a whole log with default settings and parses it back.
J log_of(const ComplianceReport& r) { return J::parse(render_sarif(r, ToolConfig::defaults())); }
// Writes one descriptor into a fresh string and parses it on its own.
J descriptor_of(const RuleMeta& row, uint32_t min_plants) {
  std::string text;
  json::Writer w(text);
  sarif::write_rule_descriptor(w, row, min_plants);
  return J::parse(text);
}

// The message is built from the rule id so results can be told apart. The suggestion is set so its
// absence from the result keys shows SARIF leaves it out.
Violation finding(std::string file, uint32_t line, std::optional<uint32_t> col, std::string rule,
                  Severity sev = Severity::Error) {
  Violation v;
  v.file = std::move(file);
  v.line = line;
  v.column = col;
  v.rule_id = std::move(rule);
  v.severity = sev;
  v.message = "msg " + v.rule_id;
  v.suggestion = "never written";
  return v;
}

// Runs the body with the working directory set to a fresh scratch tree.
struct ScratchDir {
  // The previous working directory, restored by the destructor, and the scratch root.
  fs::path old, root;
  ScratchDir() : old(fs::current_path()), root(fs::temp_directory_path() / "zop_sarif_test") {
    // Clears what an earlier run left behind, then builds proj/src, other, one file in each, and
    // proj/link pointing at other.
    fs::remove_all(root);
    fs::create_directories(root / "proj" / "src");
    fs::create_directories(root / "other");
    std::ofstream(root / "proj" / "paper.tex") << "x";
    std::ofstream(root / "other" / "refs.bib") << "x";
    fs::create_directory_symlink(root / "other", root / "proj" / "link");
    // The working directory becomes proj, so "." in the cases below means proj.
    fs::current_path(root / "proj");
  }
  ~ScratchDir() {
    fs::current_path(old);
    fs::remove_all(root);
  }
};

}  // namespace

TEST(Sarif, Relativise) {
  ScratchDir scratch;
  const std::string abs_other = (scratch.root / "other" / "refs.bib").string();
  struct Case { std::string path, base, want; };
  // Cases cover lexical removal of "./" and "..", paths leaving the base, a link resolved to its
  // target, relative paths taken under a non-dot base, missing paths cleaned lexically, empty
  // becoming ".", an absolute path against "/" giving the canonical path without its root, and an
  // embedded NUL kept as is.
  const Case cases[] = {
      {"paper.tex", ".", "paper.tex"},
      {"./paper.tex", ".", "paper.tex"},
      {"src/../paper.tex", ".", "paper.tex"},
      {"../other/refs.bib", ".", "../other/refs.bib"},
      {abs_other, ".", "../other/refs.bib"},
      {"link/refs.bib", ".", "../other/refs.bib"},  // links are followed
      {"paper.tex", "src", "paper.tex"},             // relative paths are taken under the base
      {"../paper.tex", "src", "../paper.tex"},
      {"paper.tex", "..", "paper.tex"},
      {"missing/new.tex", ".", "missing/new.tex"},
      {"missing/../gone.tex", ".", "gone.tex"},
      {".", ".", "."},
      {"", ".", "."},
      {(scratch.root / "proj" / "paper.tex").string(), "/", (fs::canonical(scratch.root) / "proj" / "paper.tex").relative_path().string()},
      {std::string("a\0b.tex", 7), ".", std::string("a\0b.tex", 7)},
  };
  for (const auto& c : cases) EXPECT_EQ(sarif::relativise(c.path, c.base), c.want) << c.path << " vs " << c.base;
}

// Paths that do not exist still resolve to an absolute path, ".." is removed lexically, and an
// overlong component stays whole.
TEST(Sarif, ResolvePathNeverThrows) {
  EXPECT_TRUE(sarif::resolve_path("no/such/dir/../file").is_absolute());
  EXPECT_EQ(sarif::resolve_path("/no_such_root_dir/x/../y"), fs::path("/no_such_root_dir/y"));
  EXPECT_EQ(sarif::resolve_path(std::string(5000, 'a')).filename(), std::string(5000, 'a'));
}

// A report with no findings still has the full log shape with fixed member order.
TEST(Sarif, EmptyReport) {
  ComplianceReport r;
  r.tool_version = "1.2.0";
  const J log = log_of(r);
  EXPECT_EQ(keys(log), (std::vector<std::string>{"$schema", "version", "runs"}));
  EXPECT_EQ(str(at(log, "$schema")), sarif::kSchemaUri);
  EXPECT_EQ(str(at(log, "version")), "2.1.0");
  ASSERT_EQ(size(at(log, "runs")), 1u);
  const J& run = at(at(log, "runs"), 0);
  EXPECT_EQ(keys(run), (std::vector<std::string>{"tool", "invocations", "results"}));
  EXPECT_EQ(size(at(run, "results")), 0u);
  const J& inv = at(at(run, "invocations"), 0);
  EXPECT_EQ(keys(inv), (std::vector<std::string>{"executionSuccessful", "toolExecutionNotifications"}));
  EXPECT_EQ(size(at(inv, "toolExecutionNotifications")), 0u);
  const J& driver = at(at(run, "tool"), "driver");
  EXPECT_EQ(keys(driver), (std::vector<std::string>{"name", "version", "informationUri", "rules"}));
  EXPECT_EQ(str(at(driver, "name")), "zop-lint");

  const J& rules = at(driver, "rules");
  // One descriptor per catalogue rule plus the parse pseudo-rule; each id strictly greater than
  // the one before shows they are sorted with no duplicates.
  ASSERT_EQ(size(rules), rule_catalogue().size() + 1);
  for (size_t i = 1; i < size(rules); ++i) EXPECT_LT(str(at(at(rules, i - 1), "id")), str(at(at(rules, i), "id")));

  // The pseudo-rule sits among the others in identifier order.
  const J* parse = nullptr;
  for (size_t i = 0; i < size(rules); ++i)
    if (str(at(at(rules, i), "id")) == "ZOP-PARSE-000") parse = &at(rules, i);
  ASSERT_TRUE(parse);
  EXPECT_EQ(keys(*parse), (std::vector<std::string>{"id", "name", "shortDescription", "fullDescription",
                                                    "defaultConfiguration", "properties"}));
  // The pseudo-rule has a null confidence and unmeasured recall.
  EXPECT_TRUE(is_null(at(at(*parse, "properties"), "confidence")));
  EXPECT_EQ(str(at(at(at(*parse, "properties"), "recall"), "status")), "unmeasured");
}

TEST(Sarif, RuleDescriptors) {
  RuleMeta row;
  row.id = "ZOP-T-001";
  row.category = "typography";
  row.title = "Use en dashes";
  row.section = "\u00a74.3 Typography";
  row.confidence = "medium";
  row.severity = Severity::Info;
  row.url = std::string("https://example.org/#typography");
  const J d = descriptor_of(row, 10);
  EXPECT_EQ(keys(d), (std::vector<std::string>{"id", "name", "shortDescription", "fullDescription",
                                               "defaultConfiguration", "properties", "helpUri"}));
  // The short description adds the section in parentheses, the full one is the title alone, and
  // info severity maps to level "note".
  EXPECT_EQ(str(at(at(d, "shortDescription"), "text")), "Use en dashes (\u00a74.3 Typography)");
  EXPECT_EQ(str(at(at(d, "fullDescription"), "text")), "Use en dashes");
  EXPECT_EQ(str(at(at(d, "defaultConfiguration"), "level")), "note");
  EXPECT_EQ(str(at(at(at(d, "properties"), "tags"), 0)), "typography");
  EXPECT_EQ(str(at(at(d, "properties"), "confidence")), "medium");

  // Section "internal" drops the parentheses, and with no URL helpUri is left out entirely.
  row.section = "internal";
  row.url.reset();
  const J internal = descriptor_of(row, 10);
  EXPECT_EQ(str(at(at(internal, "shortDescription"), "text")), "Use en dashes");
  EXPECT_FALSE(has(internal, "helpUri"));

  // Recall states from the catalogue's figures.
  for (const RuleMeta& r : rule_catalogue()) {
    const J rec = at(at(descriptor_of(r, 10), "properties"), "recall");
    auto [tp, fn] = recall(r.id);
    EXPECT_EQ(num(at(rec, "tp")), tp);
    EXPECT_EQ(num(at(rec, "fn")), fn);
    const uint32_t total = tp + fn;
    const std::string status = str(at(rec, "status"));
    // No instances is unmeasured, fewer than min_plants of 10 is limited, and anything else is
    // measured.
    EXPECT_EQ(status, total == 0 ? "unmeasured" : total < 10 ? "limited" : "measured") << r.id;
    // The percent rounds half up: tp 1587 and fn 380 give (1967 + 317400) / 3934 = 81.
    if (status == "measured")
      EXPECT_EQ(num(at(rec, "percent")), (total + 200 * tp) / (2 * total));
    else
      EXPECT_TRUE(is_null(at(rec, "percent")));
  }
}

TEST(Sarif, ResultsNotificationsAndFixes) {
  ScratchDir scratch;
  ComplianceReport r;
  r.tool_version = "1.2.0";
  Violation fixed = finding("paper.tex", 4, 2, "ZOP-XREF-002", Severity::Warning);
  fixed.fix = Fix{"Equation~\\ref{a}", "replace \\eqref{} with Equation~\\ref{}", 10, 14};
  // Four findings; the parse one must become a notification, not a result.
  r.violations = {finding("paper.tex", 9, std::nullopt, "ZOP-BIBTEX-001", Severity::Info),
                  finding("m.Rmd", 1, 1, "ZOP-PARSE-000"), fixed,
                  finding("../other/refs.bib", 2, std::nullopt, "ZOP-BIBTEX-002")};
  const J run = at(at(log_of(r), "runs"), 0);
  const J& results = at(run, "results");
  // Only three results: the parse finding is left out.
  ASSERT_EQ(size(results), 3u);
  EXPECT_EQ(str(at(at(results, 0), "ruleId")), "ZOP-BIBTEX-002");  // "../" sorts first
  EXPECT_EQ(str(at(at(results, 1), "ruleId")), "ZOP-XREF-002");
  EXPECT_EQ(str(at(at(results, 2), "ruleId")), "ZOP-BIBTEX-001");

  const J& bib = at(results, 0);
  EXPECT_EQ(keys(bib), (std::vector<std::string>{"ruleId", "level", "message", "locations"}));
  const J& loc = at(at(at(bib, "locations"), 0), "physicalLocation");
  EXPECT_EQ(str(at(at(loc, "artifactLocation"), "uri")), "../other/refs.bib");
  // With no column, the region holds startLine alone.
  EXPECT_EQ(keys(at(loc, "region")), (std::vector<std::string>{"startLine"}));
  EXPECT_EQ(str(at(at(results, 2), "level")), "note");

  const J& xref = at(results, 1);
  EXPECT_EQ(keys(xref), (std::vector<std::string>{"ruleId", "level", "message", "locations", "fixes"}));
  EXPECT_EQ(str(at(xref, "level")), "warning");
  EXPECT_EQ(str(at(at(xref, "message"), "text")), "msg ZOP-XREF-002");
  const J& region = at(at(at(at(xref, "locations"), 0), "physicalLocation"), "region");
  EXPECT_EQ(num(at(region, "startLine")), 4);
  EXPECT_EQ(num(at(region, "startColumn")), 2);
  const J& fix = at(at(xref, "fixes"), 0);
  EXPECT_EQ(str(at(at(fix, "description"), "text")), "replace \\eqref{} with Equation~\\ref{}");
  const J& change = at(at(fix, "artifactChanges"), 0);
  EXPECT_EQ(str(at(at(change, "artifactLocation"), "uri")), "paper.tex");
  const J& rep = at(at(change, "replacements"), 0);
  // The fix's start 10 and end 14 become byteOffset 10 and byteLength 4.
  EXPECT_EQ(num(at(at(rep, "deletedRegion"), "byteOffset")), 10);
  EXPECT_EQ(num(at(at(rep, "deletedRegion"), "byteLength")), 4);
  EXPECT_EQ(str(at(at(rep, "insertedContent"), "text")), "Equation~\\ref{a}");

  const J& notes = at(at(at(run, "invocations"), 0), "toolExecutionNotifications");
  // The parse finding appears once, as an error notification carrying its file location.
  ASSERT_EQ(size(notes), 1u);
  const J& note = at(notes, 0);
  EXPECT_EQ(keys(note), (std::vector<std::string>{"descriptor", "level", "message", "locations"}));
  EXPECT_EQ(str(at(at(note, "descriptor"), "id")), "ZOP-PARSE-000");
  EXPECT_EQ(str(at(note, "level")), "error");
  EXPECT_EQ(str(at(at(at(at(at(note, "locations"), 0), "physicalLocation"), "artifactLocation"), "uri")), "m.Rmd");
}
