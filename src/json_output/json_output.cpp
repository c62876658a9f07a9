// The machine-readable report: a JSON value tree built from the report and
// written with the house JSON writer (sorted keys, ASCII, two-space indent).
#include "json_output/json_output.hpp"

#include <algorithm>

#include "catalogue/catalogue.hpp"
#include "json_output/json_value.hpp"

namespace zop {
namespace {

// Builds an object by moving each value in; a braced list would copy every
// nested array once more, and the findings array can be large.
struct ObjectBuilder {
  json::Object obj;
  ObjectBuilder& add(const char* key, json::Value value) {
    obj.emplace_back(key, std::move(value));
    return *this;
  }
  json::Value done() { return json::Value(std::move(obj)); }
};

json::Value opt_string(const std::optional<std::string>& s) { return s ? json::Value(*s) : json::Value(); }

// (total + 200 tp) / (2 total): 100 tp / total rounded half up; null when nothing was measured.
json::Value percent_value(uint32_t tp, uint32_t fn) {
  uint64_t total = uint64_t(tp) + fn;
  if (total == 0) return json::Value();
  return json::Value(uint64_t((total + 200ull * tp) / (2ull * total)));
}

json::Value category_value(const CategorySummary& c, uint32_t min_plants) {
  RecallStat stat = c.recall.value_or(RecallStat{});
  uint32_t total = stat.tp + stat.fn;
  const char* state = total == 0 ? "unmeasured" : total < min_plants ? "limited" : "measured";
  json::Object recall{
      {"state", state},
      {"tp", stat.tp},
      {"fn", stat.fn},
      {"percent", total != 0 && total >= min_plants ? percent_value(stat.tp, stat.fn) : json::Value()},
  };
  return json::Object{
      {"category_id", c.category_id},
      {"title", c.title},
      {"status", status_name(c.status)},
      {"rules_applied", c.rules_applied},
      {"rules_passed", c.rules_passed},
      {"recall", std::move(recall)},
  };
}

json::Value violation_value(const Violation& v) {
  const RuleMeta* meta = lookup(v.rule_id);
  ObjectBuilder b;
  b.obj.reserve(11);
  b.add("file", v.file)
      .add("line", v.line)
      .add("column", v.column ? json::Value(*v.column) : json::Value())
      .add("rule_id", v.rule_id)
      .add("severity", severity_name(v.severity))
      .add("message", v.message)
      .add("suggestion", opt_string(v.suggestion))
      // Fixes carry code-point offsets into the parsed text, which mean
      // nothing to a consumer of this format.
      .add("fix", nullptr)
      .add("guide_section", meta ? meta->section : std::string())
      .add("guide_url", meta ? opt_string(meta->url) : json::Value())
      .add("confidence", meta ? meta->confidence : std::string("high"));
  return b.done();
}

json::Value rule_set_value(const RuleSetInfo& info) {
  json::Value recall;
  if (info.recall) {
    const RecallRun& r = *info.recall;
    recall = json::Object{
        {"run_timestamp", r.run_timestamp},
        {"corpus_hash", r.corpus_hash},
        {"min_plants", r.min_plants},
        {"papers", r.papers},
        {"tp", r.tp},
        {"fn", r.fn},
        {"percent", percent_value(r.tp, r.fn)},
    };
  }
  return json::Object{
      {"version", opt_string(info.version)},
      {"fingerprint", opt_string(info.fingerprint)},
      {"guide_source", opt_string(info.guide_source())},
      {"recall", std::move(recall)},
  };
}

json::Value coverage_value(const std::vector<CoverageDirectiveData>& directives) {
  uint32_t checked = 0, partial = 0, not_checked = 0, other = 0;
  std::vector<const CoverageDirectiveData*> items;
  for (const auto& d : directives) {
    if (d.status == "checked") {
      ++checked;
    } else if (d.status == "partial") {
      ++partial;
      items.push_back(&d);
    } else if (d.status == "not_checked") {
      ++not_checked;
      items.push_back(&d);
    } else {
      ++other;
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const CoverageDirectiveData* a, const CoverageDirectiveData* b) {
    if (a->status != b->status) return a->status < b->status;
    return a->id < b->id;
  });
  json::Array list;
  list.reserve(items.size());
  for (const auto* d : items)
    list.push_back(json::Object{
        {"id", d->id},
        {"source", d->source},
        {"section", d->location},
        {"status", d->status},
        {"reason", d->note},
    });
  ObjectBuilder b;
  b.add("counts",
        json::Object{{"checked", checked}, {"partial", partial}, {"not_checked", not_checked}, {"out_of_scope", other}})
      .add("items", std::move(list));
  return b.done();
}

json::Value to_payload(const ComplianceReport& report) {
  const uint32_t min_plants = report.rule_set.recall ? report.rule_set.recall->min_plants : 0;
  json::Array cats;
  for (const auto& c : report.categories) cats.push_back(category_value(c, min_plants));

  std::vector<Violation> sorted = report.violations;
  sort_violations(sorted);
  json::Array violations;
  violations.reserve(sorted.size());
  for (const auto& v : sorted) violations.push_back(violation_value(v));

  json::Array skipped;
  for (const auto& s : report.skipped_rules) skipped.push_back(json::Object{{"rule_id", s.rule_id}, {"reason", s.reason}});

  json::Value baseline;
  if (report.baseline) {
    const BaselineSummary& b = *report.baseline;
    baseline = json::Object{
        {"path", b.path},
        {"ruleset_version", opt_string(b.ruleset_version)},
        {"matched", b.matched},
        {"stale", b.stale},
        {"unevaluated", b.unevaluated},
    };
  }

  ObjectBuilder b;
  b.add("tool_version", report.tool_version)
      .add("journal_id", report.journal_id)
      .add("compliance_percentage",
           report.compliance_percentage ? json::Value(*report.compliance_percentage) : json::Value())
      .add("categories", std::move(cats))
      .add("violations", std::move(violations))
      .add("skipped_rules", std::move(skipped))
      .add("baseline", std::move(baseline))
      .add("rule_set", rule_set_value(report.rule_set))
      .add("coverage", report.coverage ? coverage_value(*report.coverage) : json::Value());
  return b.done();
}

}  // namespace

std::string render_json(const ComplianceReport& report) {
  std::string out = json::write(to_payload(report));
  out.push_back('\n');
  return out;
}

}  // namespace zop
