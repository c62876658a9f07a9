// The machine-readable report, written straight into the output text with
// the house JSON writer (sorted keys, ASCII, two-space indent). Every object's
// keys are written in byte order, which is what sorting them would give.
#include "json_output/json_output.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <numeric>

#include "catalogue/catalogue.hpp"
#include "json_output/json_writer.hpp"

namespace zop {
namespace {

// (total + 200 tp) / (2 total): 100 tp / total rounded half up; null when nothing was measured.
void write_percent(json::Writer& w, uint32_t tp, uint32_t fn) {
  uint64_t total = uint64_t(tp) + fn;
  if (total == 0)
    w.value(nullptr);
  else
    w.value(uint64_t((total + 200ull * tp) / (2ull * total)));
}

void write_category(json::Writer& w, const CategorySummary& c, uint32_t min_plants) {
  RecallStat stat = c.recall.value_or(RecallStat{});
  uint32_t total = stat.tp + stat.fn;
  const char* state = total == 0 ? "unmeasured" : total < min_plants ? "limited" : "measured";
  w.object().field("category_id", c.category_id);
  w.key("recall").object().field("fn", stat.fn).key("percent");
  if (total != 0 && total >= min_plants)
    write_percent(w, stat.tp, stat.fn);
  else
    w.value(nullptr);
  w.field("state", state).field("tp", stat.tp).end();
  w.field("rules_applied", c.rules_applied)
      .field("rules_passed", c.rules_passed)
      .field("status", status_name(c.status))
      .field("title", c.title)
      .end();
}

// The findings' array is most of a report, and its findings repeat their
// rules' texts: each rule's constant part is escaped once and each finding is
// laid out straight into the output, byte for byte as the writer (two-space
// indent, ASCII) would lay out its object with sorted keys.
class ViolationWriter {
 public:
  explicit ViolationWriter(json::Writer& w) : w_(w) {
    const size_t depth = w.depth();
    member_.assign("\n").append((depth + 1) * size_t(w.indent()), ' ');
    close_.assign("\n").append(depth * size_t(w.indent()), ' ').push_back('}');
    open_.assign("{").append(member_).append("\"column\": ");
    before_message_.assign(",").append(member_).append("\"message\": ");
    for (Severity s : {Severity::Error, Severity::Warning, Severity::Info})
      severity_[size_t(s)].assign("\"").append(severity_name(s)).append("\",").append(member_).append("\"suggestion\": ");
  }

  void write(const Violation& v) {
    RuleText& rule = rule_text(v.rule_id);
    std::string& out = w_.raw_value();
    out += open_;
    if (v.column)
      put_number(out, *v.column);
    else
      out += "null";
    out += rule.before_file;
    if (v.file != last_file_ || !have_file_) {
      last_file_ = v.file;
      have_file_ = true;
      file_json_.clear();
      json::write_string(v.file, true, file_json_);
    }
    out += file_json_;
    out += rule.before_line;
    put_number(out, v.line);
    out += before_message_;
    const std::string_view message = v.message;
    if (!rule.have_message || message.data() != rule.message.data() || message.size() != rule.message.size()) {
      rule.message = message;
      rule.have_message = true;
      rule.message_json.clear();
      json::write_string(message, true, rule.message_json);
    }
    out += rule.message_json;
    out += rule.before_severity;
    out += severity_[size_t(v.severity)];
    if (v.suggestion)
      json::write_string(*v.suggestion, true, out);
    else
      out += "null";
    out += close_;
    w_.raw_done();
  }

 private:
  // A rule's texts between the finding's own values.
  struct RuleText {
    std::string before_file;      // after the column: confidence, then the file's key
    std::string before_line;      // after the file: fix, guide section and url, the line's key
    std::string before_severity;  // after the message: the rule id, the severity's key
    std::string_view message;     // the message last escaped, and its text
    std::string message_json;
    bool have_message = false;
  };

  static void put_number(std::string& out, uint32_t n) {
    char buf[12];
    out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
  }

  RuleText& rule_text(const std::string& rule_id) {
    auto it = rules_.find(rule_id);
    if (it != rules_.end()) return it->second;
    const RuleMeta* meta = lookup(rule_id);
    RuleText t;
    auto key = [this](std::string& out, const char* name) {
      out += ',';
      out += member_;
      out += '"';
      out += name;
      out += "\": ";
    };
    key(t.before_file, "confidence");
    json::write_string(meta ? std::string_view(meta->confidence) : "high", true, t.before_file);
    key(t.before_file, "file");
    key(t.before_line, "fix");
    t.before_line += "null";
    key(t.before_line, "guide_section");
    json::write_string(meta ? std::string_view(meta->section) : "", true, t.before_line);
    key(t.before_line, "guide_url");
    if (meta && meta->url)
      json::write_string(*meta->url, true, t.before_line);
    else
      t.before_line += "null";
    key(t.before_line, "line");
    key(t.before_severity, "rule_id");
    json::write_string(rule_id, true, t.before_severity);
    key(t.before_severity, "severity");
    return rules_.emplace(rule_id, std::move(t)).first->second;
  }

  json::Writer& w_;
  std::string member_;  // line break and indentation before a member
  std::string close_;   // line break, indentation and the closing brace
  std::string open_;            // the opening brace up to the column's value
  std::string before_message_;  // after the line: the message's key
  std::string severity_[3];     // each severity's value up to the suggestion's value
  std::unordered_map<std::string, RuleText> rules_;
  std::string last_file_, file_json_;
  bool have_file_ = false;
};

void write_rule_set(json::Writer& w, const RuleSetInfo& info) {
  w.object().field("fingerprint", info.fingerprint).field("guide_source", info.guide_source()).key("recall");
  if (info.recall) {
    const RecallRun& r = *info.recall;
    w.object()
        .field("corpus_hash", r.corpus_hash)
        .field("fn", r.fn)
        .field("min_plants", r.min_plants)
        .field("papers", r.papers)
        .key("percent");
    write_percent(w, r.tp, r.fn);
    w.field("run_timestamp", r.run_timestamp).field("tp", r.tp).end();
  } else {
    w.value(nullptr);
  }
  w.field("version", info.version).end();
}

void write_coverage(json::Writer& w, const std::vector<CoverageDirectiveData>& directives) {
  std::vector<const CoverageDirectiveData*> items;
  for (const auto& d : directives)
    if (d.status == "partial" || d.status == "not_checked") items.push_back(&d);
  std::stable_sort(items.begin(), items.end(), [](const CoverageDirectiveData* a, const CoverageDirectiveData* b) {
    if (a->status != b->status) return a->status < b->status;
    return a->id < b->id;
  });
  w.object();
  write_coverage_counts(w, count_statuses(directives));
  w.key("items").array();
  for (const auto* d : items)
    w.object()
        .field("id", d->id)
        .field("reason", d->note)
        .field("section", d->location)
        .field("source", d->source)
        .field("status", d->status)
        .end();
  w.end().end();
}

}  // namespace

void write_coverage_counts(json::Writer& w, const StatusCounts& counts) {
  w.key("counts")
      .object()
      .field("checked", counts.checked)
      .field("not_checked", counts.not_checked)
      .field("out_of_scope", counts.other)
      .field("partial", counts.partial)
      .end();
}

std::string render_json(const ComplianceReport& report) { return render_json(report, json::Drain()); }

std::string render_json(const ComplianceReport& report, const json::Drain& drain) {
  std::string out;
  json::Writer w(out);
  if (drain) w.drain_into(drain);
  w.object().key("baseline");
  if (report.baseline) {
    const BaselineSummary& b = *report.baseline;
    w.object()
        .field("matched", b.matched)
        .field("path", b.path)
        .field("ruleset_version", b.ruleset_version)
        .field("stale", b.stale)
        .field("unevaluated", b.unevaluated)
        .end();
  } else {
    w.value(nullptr);
  }

  const uint32_t min_plants = report.rule_set.recall ? report.rule_set.recall->min_plants : 0;
  w.key("categories").array();
  for (const auto& c : report.categories) write_category(w, c, min_plants);
  w.end();

  w.field("compliance_percentage", report.compliance_percentage).key("coverage");
  if (report.coverage)
    write_coverage(w, *report.coverage);
  else
    w.value(nullptr);
  w.field("journal_id", report.journal_id).key("rule_set");
  write_rule_set(w, report.rule_set);

  w.key("skipped_rules").array();
  for (const auto& s : report.skipped_rules) w.object().field("reason", s.reason).field("rule_id", s.rule_id).end();
  w.end();
  w.field("tool_version", report.tool_version);

  // The engine hands the findings over sorted; a report assembled elsewhere
  // may not be, so they are visited in sorted order without being copied.
  const std::vector<Violation>& all = report.violations;
  std::vector<size_t> order(all.size());
  std::iota(order.begin(), order.end(), size_t(0));
  if (!std::is_sorted(all.begin(), all.end(), violation_less))
    std::stable_sort(order.begin(), order.end(),
                     [&all](size_t a, size_t b) { return violation_less(all[a], all[b]); });
  w.key("violations").array();
  ViolationWriter findings(w);
  for (size_t i : order) findings.write(all[i]);
  w.end().end();
  out.push_back('\n');
  return out;
}

}  // namespace zop
