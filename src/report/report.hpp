// Value types that carry a run's result from the rules to the renderers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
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

// A finding's message. Almost every finding shows its rule's title, which
// lives as long as the process: such a message only points at it, so a
// hundred thousand findings do not hold a hundred thousand copies. Any other
// text (a parse problem) is owned, and shared between copies of the finding.
class MessageText {
 public:
  MessageText() = default;
  MessageText(std::string text)
      : owned_(std::make_shared<const std::string>(std::move(text))), view_(*owned_) {}
  MessageText(const char* text) : MessageText(std::string(text)) {}
  // A text that outlives every report made in this process (a catalogue
  // title), pointed at rather than copied.
  static MessageText lasting(std::string_view text) {
    MessageText m;
    m.view_ = text;
    return m;
  }

  operator std::string_view() const { return view_; }
  std::string_view view() const { return view_; }
  std::string str() const { return std::string(view_); }
  bool empty() const { return view_.empty(); }
  size_t size() const { return view_.size(); }

  friend bool operator==(const MessageText& a, std::string_view b) { return a.view_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const MessageText& m) { return out << m.view_; }

 private:
  std::shared_ptr<const std::string> owned_;
  std::string_view view_;
};

// An optional value kept out of line: few findings carry a fix, so a finding
// holds a pointer instead of the room for one. Copies copy the value.
template <class T>
class OutOfLine {
 public:
  OutOfLine() = default;
  OutOfLine(std::nullopt_t) {}
  OutOfLine(T value) : p_(std::make_unique<T>(std::move(value))) {}
  OutOfLine(std::optional<T> value) {
    if (value) p_ = std::make_unique<T>(std::move(*value));
  }
  OutOfLine(const OutOfLine& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }

 private:
  std::unique_ptr<T> p_;
};

// A run may hold hundreds of thousands of these: the small fields sit
// together, so that none of them pads a record out.
struct Violation {
  std::string file;
  uint32_t line = 0;
  std::optional<uint32_t> column;
  Severity severity = Severity::Error;
  std::string rule_id;
  MessageText message;
  std::optional<std::string> suggestion;
  OutOfLine<Fix> fix;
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
