// The machine-readable report, written straight into the output text with
// the house JSON writer (sorted keys, ASCII, two-space indent). Every object's
// keys are written in byte order, which is what sorting them would give.
#include "json_output/json_output.hpp"

#include <algorithm>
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

void write_violation(json::Writer& w, const Violation& v) {
  const RuleMeta* meta = lookup(v.rule_id);
  w.object().field("column", v.column).key("confidence");
  if (meta)
    w.value(meta->confidence);
  else
    w.value("high");
  w.field("file", v.file)
      // Fixes carry code-point offsets into the parsed text, which mean
      // nothing to a consumer of this format.
      .field("fix", nullptr)
      .key("guide_section");
  if (meta)
    w.value(meta->section).field("guide_url", meta->url);
  else
    w.value("").field("guide_url", nullptr);
  w.field("line", v.line)
      .field("message", v.message)
      .field("rule_id", v.rule_id)
      .field("severity", severity_name(v.severity))
      .field("suggestion", v.suggestion)
      .end();
}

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
  for (size_t i : order) write_violation(w, all[i]);
  w.end().end();
  out.push_back('\n');
  return out;
}

}  // namespace zop
