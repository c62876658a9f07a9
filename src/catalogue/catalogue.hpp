// The static rule catalogue, recall table and rule-set identity. The
// journal's coverage directives are in coverage/coverage.hpp.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "coverage/coverage.hpp"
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

const std::vector<RuleMeta>& rule_catalogue();   // in table order
const RuleMeta* lookup(std::string_view rule_id);
std::pair<uint32_t, uint32_t> recall(std::string_view rule_id);  // (tp, fn); (0, 0) if absent
RecallRun recall_run();
RuleSetInfo rule_set();

// The address of the journal's submission-guidelines page (every url starts with it).
inline constexpr const char* kGuidelinesUrl = "https://www.zop-journal.org/index.php/zop/about/submissions";

}  // namespace zop
