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

bool violation_less(const Violation& a, const Violation& b) {
  if (int c = a.file.compare(b.file); c != 0) return c < 0;
  if (a.line != b.line) return a.line < b.line;
  if (a.column != b.column) {
    if (!a.column) return true;
    if (!b.column) return false;
    return *a.column < *b.column;
  }
  return a.rule_id.compare(b.rule_id) < 0;
}

void sort_violations(std::vector<Violation>& v) {
  if (std::is_sorted(v.begin(), v.end(), violation_less)) return;  // the usual case for one rule's findings
  // Sorting positions rather than the findings themselves keeps the sort's
  // scratch space at a few bytes per finding; the findings are then moved
  // into place along the cycles of the permutation.
  std::vector<size_t> order(v.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&v](size_t i, size_t j) { return violation_less(v[i], v[j]); });
  // Slot j receives the finding at order[j]; a finished slot is marked order[j] == j.
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Violation held = std::move(v[i]);
    size_t j = i;
    while (order[j] != i) {
      const size_t k = order[j];
      v[j] = std::move(v[k]);
      order[j] = j;
      j = k;
    }
    v[j] = std::move(held);
    order[j] = j;
  }
}

}  // namespace zop
