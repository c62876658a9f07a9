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
  // A run's findings arrive as a few ascending runs (one per rule, or per
  // document of a rule), so the sort merges those runs rather than starting
  // from single findings: two runs cost one pass, whatever their length.
  std::vector<size_t> bounds{0};  // where each ascending run begins, then the end
  for (size_t i = 1; i < v.size(); ++i)
    if (violation_less(v[i], v[i - 1])) bounds.push_back(i);
  if (bounds.size() == 1) return;  // already in order: the usual case for one rule's findings
  bounds.push_back(v.size());
  // Sorting positions rather than the findings themselves keeps the sort's
  // scratch space at a few bytes per finding; the findings are then moved
  // into place along the cycles of the permutation.
  std::vector<size_t> order(v.size()), merged(v.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Neighbouring runs merge pairwise, pass by pass; on a tie the earlier run
  // goes first, which keeps the sort stable.
  while (bounds.size() > 2) {
    std::vector<size_t> next{0};
    const size_t runs = bounds.size() - 1;
    for (size_t r = 0; r < runs; r += 2) {
      const size_t lo = bounds[r], mid = bounds[r + 1], hi = r + 2 <= runs ? bounds[r + 2] : mid;
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) merged[out++] = violation_less(v[order[b]], v[order[a]]) ? order[b++] : order[a++];
      while (a < mid) merged[out++] = order[a++];
      while (b < hi) merged[out++] = order[b++];
      next.push_back(hi);
    }
    order.swap(merged);
    bounds.swap(next);
  }
  std::vector<size_t>().swap(merged);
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
