// Value types that carry a run's result from the rules to the renderers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>
#include <vector>

namespace zop {

enum class Severity : uint8_t { Error = 0, Warning = 1, Info = 2 };
const char* severity_name(Severity s);
std::optional<Severity> parse_severity(std::string_view name);  // "error"/"warning"/"info"

enum class ConfidenceLevel : uint8_t { Low = 0, Medium = 1, High = 2 };
const char* confidence_name(ConfidenceLevel c);

struct Fix {
  std::string replacement;
  std::string description;
  size_t start = 0;
  size_t end = 0;
};

struct Violation {
  std::string file;
  uint32_t line = 0;
  std::optional<uint32_t> column;
  std::string rule_id;
  Severity severity = Severity::Error;
  std::string message;
  std::optional<std::string> suggestion;
  std::optional<Fix> fix;
};

enum class CategoryStatus : uint8_t { Pass = 0, Fail = 1, Skipped = 2 };
const char* status_name(CategoryStatus s);  // "PASS", "FAIL", "SKIPPED"

struct RecallStat {
  uint32_t tp = 0;
  uint32_t fn = 0;
  std::string label(uint32_t min_plants) const;
};

// A category's row. Its findings live once, in ComplianceReport::violations;
// the row only counts them.
struct CategorySummary {
  std::string category_id;
  std::string title;
  uint32_t findings = 0;
  std::optional<RecallStat> recall;
  uint32_t rules_applied = 0;
  uint32_t rules_passed = 0;
  CategoryStatus status = CategoryStatus::Skipped;
};

struct SkippedRule {
  std::string rule_id;
  std::string reason;
};

struct RecallRun {
  std::string run_timestamp;
  std::string corpus_hash;
  uint32_t min_plants = 0;
  uint32_t papers = 0;
  uint32_t tp = 0;
  uint32_t fn = 0;
};

struct RuleSetInfo {
  std::optional<std::string> version;
  std::optional<std::string> fingerprint;
  std::optional<std::string> guide_class;
  std::optional<std::string> guide_date;
  std::optional<RecallRun> recall;
  std::optional<std::string> guide_source() const;
};

struct BaselineSummary {
  std::string path;
  std::optional<std::string> ruleset_version;
  uint32_t matched = 0;
  uint32_t stale = 0;
  uint32_t unevaluated = 0;
};

struct CoverageDirectiveData;  // coverage/coverage.hpp

struct ComplianceReport {
  std::optional<double> compliance_percentage;
  std::string tool_version;
  std::string journal_id;
  std::vector<Violation> violations;  // every finding, sorted by sort_violations
  std::vector<CategorySummary> categories;
  std::vector<SkippedRule> skipped_rules;
  std::optional<BaselineSummary> baseline;
  RuleSetInfo rule_set;
  // Refers to the static directive table; never owned, never copied.
  const std::vector<CoverageDirectiveData>* coverage = nullptr;
};

// Report order: (file, line, column, rule_id); byte-wise strings, absent column first.
bool violation_less(const Violation& a, const Violation& b);
// Stable sort into report order.
void sort_violations(std::vector<Violation>& v);

// Raised for broken invariants (for example an unknown rule id); the binding
// turns it into a Python exception.
struct InternalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A report format that is not available in this build; the binding raises
// NotImplementedError with the message.
struct NotImplementedYet : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zop
