#include "catalogue/catalogue.hpp"

namespace zop {

// Placeholder tables until the catalogue lands.
const std::vector<RuleMeta>& rule_catalogue() {
  static const std::vector<RuleMeta> rows;
  return rows;
}
const RuleMeta* lookup(std::string_view) { return nullptr; }
std::pair<uint32_t, uint32_t> recall(std::string_view) { return {0, 0}; }
RecallRun recall_run() { return {}; }
RuleSetInfo rule_set() { return {}; }
const std::vector<CoverageDirectiveData>& directives() {
  static const std::vector<CoverageDirectiveData> rows;
  return rows;
}
std::string counts_line(const std::vector<CoverageDirectiveData>&) { return {}; }
std::string footer_sentence(const std::vector<CoverageDirectiveData>&) { return {}; }
std::vector<const CoverageDirectiveData*> gaps(const std::vector<CoverageDirectiveData>&) { return {}; }

}  // namespace zop
