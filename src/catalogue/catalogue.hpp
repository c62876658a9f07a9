// The static rule catalogue, recall table, rule-set identity and the journal's
// coverage directives.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report.hpp"

namespace zop {

struct RuleMeta {
  std::optional<std::string> url;
  std::string id;
  std::string category;
  std::string title;
  std::string source;
  std::string anchor;
  std::string description;
  std::vector<std::string> applies_to;
  std::string confidence;
  std::string section;
  Severity severity = Severity::Error;
};

struct CoverageDirectiveData {
  std::string id;
  std::string source;
  std::string location;
  std::string provision;
  std::string status;
  std::vector<std::string> rules;
  std::string note;
};

const std::vector<RuleMeta>& rule_catalogue();   // the 62 rows in table order
const RuleMeta* lookup(std::string_view rule_id);
std::pair<uint32_t, uint32_t> recall(std::string_view rule_id);  // (tp, fn); (0, 0) if absent
RecallRun recall_run();
RuleSetInfo rule_set();
const std::vector<CoverageDirectiveData>& directives();  // the 149 rows in stored order

std::string counts_line(const std::vector<CoverageDirectiveData>& directives);
std::string footer_sentence(const std::vector<CoverageDirectiveData>& directives);
std::vector<const CoverageDirectiveData*> gaps(const std::vector<CoverageDirectiveData>& directives);

// The address of the journal's submission-guidelines page (every url starts with it).
inline constexpr const char* kGuidelinesUrl = "https://www.zop-journal.org/index.php/zop/about/submissions";

}  // namespace zop
