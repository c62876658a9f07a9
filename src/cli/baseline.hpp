// The baseline: findings recorded once and hidden from later runs, so a
// project can adopt the checker without fixing everything first.
//
// An entry is keyed on the file (relative to the baseline file's directory),
// the rule, a fingerprint of the text of the finding's line and the
// occurrence of that (file, rule, fingerprint) among the run's findings, not
// on the line number: inserting lines above a finding keeps it matched, and
// editing the line itself makes it a new finding.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/report.hpp"

namespace zop::cli {

inline constexpr int kBaselineFormat = 1;

struct BaselineEntry {
  std::string file;
  std::string rule_id;
  std::string fingerprint;  // 16 lower-case hexadecimal digits
  uint32_t occurrence = 0;
  uint32_t line = 0;        // where it was when recorded; informative only
  std::string message;      // informative only
};

struct Baseline {
  std::optional<std::string> ruleset_version;
  std::vector<BaselineEntry> entries;
};

struct BaselineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws BaselineError naming the file and what is wrong with it.
Baseline read_baseline(const std::string& path);
Baseline parse_baseline(const std::string& path, std::string_view text);
std::string baseline_json(const Baseline& baseline);

// Fingerprint of a line's text, white space around it ignored.
std::string line_fingerprint(std::string_view line_text);

// Keys findings the way the baseline stores them.
class FindingKeys {
 public:
  // `sources`: (path as shown, contents) of the run; `baseline_path`: the
  // baseline file, whose directory file keys are relative to.
  FindingKeys(const std::vector<std::pair<std::string, std::string>>& sources, const std::string& baseline_path);
  std::string file_key(const std::string& shown_path) const;
  std::string fingerprint(const Violation& v);
  // The entries of a list of findings in the list's order (parse findings,
  // which no rule produces, are left out).
  std::vector<BaselineEntry> entries(const std::vector<Violation>& findings);
  // File keys of every file of the run.
  std::vector<std::string> run_files() const;

 private:
  std::string base_;
  std::unordered_map<std::string, std::string_view> contents_;
  std::unordered_map<std::string, std::vector<size_t>> line_starts_;  // built on first use
  mutable std::unordered_map<std::string, std::string> keys_;
};

// Hides the findings a baseline lists, rule by rule, and tallies the result.
class BaselineMatcher {
 public:
  BaselineMatcher(const Baseline& baseline, FindingKeys& keys);
  // For RunExtras::hide: removes the findings of one rule that the baseline lists.
  void hide(std::vector<Violation>& found);
  // matched: hidden findings; stale: entries of files and rules that were
  // checked in this run but match nothing; unevaluated: the other unmatched
  // entries (files not in this run, rules that did not run).
  BaselineSummary summary(const std::string& path, const std::vector<std::string>& run_files,
                          const std::vector<std::string>& rules_not_run) const;

 private:
  using Key = std::tuple<std::string, std::string, std::string, uint32_t>;
  const Baseline& baseline_;
  FindingKeys& keys_;
  std::map<Key, size_t> index_;  // entry key -> entry index
  std::vector<bool> matched_;
  std::map<std::tuple<std::string, std::string, std::string>, uint32_t> seen_;  // occurrences so far
  uint32_t hidden_ = 0;
};

}  // namespace zop::cli
