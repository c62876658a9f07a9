#include "report/report.hpp"

#include <algorithm>

namespace zop {

const char* severity_name(Severity s) {
  switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "info";
  }
  return "error";
}

std::optional<Severity> parse_severity(std::string_view name) {
  if (name == "error") return Severity::Error;
  if (name == "warning") return Severity::Warning;
  if (name == "info") return Severity::Info;
  return std::nullopt;
}

const char* confidence_name(ConfidenceLevel c) {
  switch (c) {
    case ConfidenceLevel::Low: return "low";
    case ConfidenceLevel::Medium: return "medium";
    case ConfidenceLevel::High: return "high";
  }
  return "low";
}

const char* status_name(CategoryStatus s) {
  switch (s) {
    case CategoryStatus::Pass: return "PASS";
    case CategoryStatus::Fail: return "FAIL";
    case CategoryStatus::Skipped: return "SKIPPED";
  }
  return "SKIPPED";
}

std::string RecallStat::label(uint32_t min_plants) const {
  uint32_t total = tp + fn;
  if (total == 0) return "unmeasured";
  if (total < min_plants) return "limited (n=" + std::to_string(total) + ")";
  uint64_t pct = (uint64_t(total) + 200ull * tp) / (2ull * total);
  return std::to_string(pct) + "%";
}

std::optional<std::string> RuleSetInfo::guide_source() const {
  if (!guide_class) return std::nullopt;
  if (guide_date) return *guide_class + " (" + *guide_date + ")";
  return *guide_class;
}

void sort_violations(std::vector<Violation>& v) {
  std::stable_sort(v.begin(), v.end(), [](const Violation& a, const Violation& b) {
    if (int c = a.file.compare(b.file); c != 0) return c < 0;
    if (a.line != b.line) return a.line < b.line;
    if (a.column != b.column) {
      if (!a.column) return true;
      if (!b.column) return false;
      return *a.column < *b.column;
    }
    return a.rule_id.compare(b.rule_id) < 0;
  });
}

}  // namespace zop
