#include "report/report.hpp"

#include <algorithm>
#include <unordered_map>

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

namespace {

// A finding's place in the order of violation_less, in a few words: its
// file's rank among the files at hand, its line, its column (0 for none,
// otherwise one more than the column) and, for the rare ties, its rule id.
struct SortKey {
  uint32_t file;
  uint32_t line;
  uint64_t column;
  const std::string* rule;
};

bool key_less(const SortKey& a, const SortKey& b) {
  if (a.file != b.file) return a.file < b.file;
  if (a.line != b.line) return a.line < b.line;
  if (a.column != b.column) return a.column < b.column;
  return a.rule->compare(*b.rule) < 0;
}

// The keys of `v`. A run's findings come from a few files, most of them in
// long stretches of one file, so a file's name is compared only where the
// file changes.
std::vector<SortKey> sort_keys(const std::vector<Violation>& v) {
  std::vector<SortKey> keys(v.size());
  std::vector<const std::string*> files;  // distinct, in order of appearance
  std::unordered_map<std::string_view, uint32_t> file_ids;
  uint32_t id = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const Violation& f = v[i];
    if (i == 0 || f.file != v[i - 1].file) {
      auto [it, fresh] = file_ids.try_emplace(f.file, uint32_t(files.size()));
      if (fresh) files.push_back(&f.file);
      id = it->second;
    }
    keys[i] = {id, f.line, f.column ? uint64_t(*f.column) + 1 : 0, &f.rule_id};
  }
  if (files.size() > 1) {
    std::vector<uint32_t> by_name(files.size()), rank(files.size());
    for (uint32_t k = 0; k < by_name.size(); ++k) by_name[k] = k;
    std::sort(by_name.begin(), by_name.end(), [&files](uint32_t a, uint32_t b) { return *files[a] < *files[b]; });
    for (uint32_t r = 0; r < by_name.size(); ++r) rank[by_name[r]] = r;
    for (SortKey& k : keys) k.file = rank[k.file];
  }
  return keys;
}

}  // namespace

void sort_violations(std::vector<Violation>& v) {
  // A run's findings arrive as a few ascending runs (one per rule, or per
  // document of a rule), so the sort merges those runs rather than starting
  // from single findings: two runs cost one pass, whatever their length.
  if (v.size() < 2) return;
  const std::vector<SortKey> keys = sort_keys(v);
  std::vector<size_t> bounds{0};  // where each ascending run begins, then the end
  for (size_t i = 1; i < v.size(); ++i)
    if (key_less(keys[i], keys[i - 1])) bounds.push_back(i);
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
      while (a < mid && b < hi) merged[out++] = key_less(keys[order[b]], keys[order[a]]) ? order[b++] : order[a++];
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
