#include "sarif/sarif.hpp"

#include <algorithm>
#include <map>
#include <system_error>
#include <tuple>
#include <vector>

#include "util/utf8.hpp"

namespace zop {

std::string render_sarif(const ComplianceReport& report, const ToolConfig& config) {
  json::WriteOptions options;
  options.indent = 2;
  options.sort_keys = false;  // SARIF readers expect the documented key order
  options.ensure_ascii = true;
  return json::write(sarif::to_payload(report, config), options) + "\n";
}

namespace sarif {
namespace {

namespace fs = std::filesystem;

const char* level_name(Severity s) {
  switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "note";
  }
  return "error";
}

json::Value text_object(std::string text) { return json::Object{{"text", std::move(text)}}; }

json::Value recall_value(uint32_t tp, uint32_t fn, uint32_t min_plants) {
  const uint64_t total = uint64_t(tp) + fn;
  const char* status = total == 0 ? "unmeasured" : total < min_plants ? "limited" : "measured";
  json::Value percent;
  if (total != 0 && total >= min_plants) percent = json::Value(int64_t((total + 200 * uint64_t(tp)) / (2 * total)));
  return json::Object{{"status", status}, {"tp", tp}, {"fn", fn}, {"percent", std::move(percent)}};
}

json::Value parse_rule_descriptor() {
  return json::Object{
      {"id", kParseRuleId},
      {"name", kParseRuleId},
      {"shortDescription", text_object("Parser failed to process the input file.")},
      {"fullDescription",
       text_object("Emitted when the parser could not analyse a file. The file is reported under "
                   "runs[0].invocations[0].toolExecutionNotifications rather than runs[0].results.")},
      {"defaultConfiguration", json::Object{{"level", "error"}}},
      {"properties", json::Object{{"tags", json::Array{"parse"}},
                                  {"confidence", nullptr},
                                  {"recall", recall_value(0, 0, 0)}}},
  };
}

bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> parts;
  for (const auto& c : p) {
    const std::string& s = c.native();
    if (s.empty() || s == ".") continue;
    parts.push_back(s);
  }
  return parts;
}

// Python-compatible stable order: (file, line, column or 0, rule id).
void sort_for_output(std::vector<const Violation*>& v) {
  std::stable_sort(v.begin(), v.end(), [](const Violation* a, const Violation* b) {
    return std::forward_as_tuple(a->file, a->line, a->column.value_or(0), a->rule_id) <
           std::forward_as_tuple(b->file, b->line, b->column.value_or(0), b->rule_id);
  });
}

}  // namespace

std::string as_posix(const fs::path& path) { return utf8_sanitize(path.generic_string()); }

fs::path resolve_path(const fs::path& path) {
  std::error_code ec;
  // A name holding NUL cannot be handed to the system (it would be cut short
  // and might resolve to something else): treat it as unresolvable.
  const bool usable = !has_nul(path);
  if (usable) {
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) return resolved;
  }
  fs::path absolute = path;
  if (!absolute.is_absolute()) {
    fs::path cwd = fs::current_path(ec);
    if (!ec) absolute = cwd / path;
  }
  if (usable) {
    ec.clear();
    fs::path weak = fs::weakly_canonical(absolute, ec);
    if (!ec) return weak;
  }
  return absolute.lexically_normal();
}

std::string relativise(const std::string& path, const std::string& base) {
  const fs::path p(path), b(base);
  const std::vector<std::string> target = components(resolve_path(p.is_absolute() ? p : b / p));
  const std::vector<std::string> root = components(resolve_path(b));
  size_t common = 0;
  while (common < target.size() && common < root.size() && target[common] == root[common]) ++common;
  fs::path rel;
  for (size_t i = common; i < root.size(); ++i) rel /= "..";
  for (size_t i = common; i < target.size(); ++i) rel /= target[i];
  return rel.empty() ? std::string(".") : as_posix(rel);
}

json::Value rule_descriptor(const RuleMeta& row, uint32_t min_plants) {
  std::string short_text = row.title;
  if (!row.section.empty() && row.section != "internal") short_text += " (" + row.section + ")";
  auto [tp, fn] = recall(row.id);
  json::Object d{
      {"id", row.id},
      {"name", row.id},
      {"shortDescription", text_object(std::move(short_text))},
      {"fullDescription", text_object(row.title)},
      {"defaultConfiguration", json::Object{{"level", level_name(row.severity)}}},
      {"properties", json::Object{{"tags", json::Array{row.category}},
                                  {"confidence", row.confidence},
                                  {"recall", recall_value(tp, fn, min_plants)}}},
  };
  if (row.url) d.emplace_back("helpUri", *row.url);
  return d;
}

json::Value location_value(const Violation& v, const std::string& uri) {
  json::Object region{{"startLine", v.line}};
  if (v.column) region.emplace_back("startColumn", *v.column);
  return json::Object{{"physicalLocation", json::Object{{"artifactLocation",
                                                         json::Object{{"uri", uri}}},
                                                        {"region", std::move(region)}}}};
}

json::Value result_value(const Violation& v, const std::string& uri) {
  json::Object r{
      {"ruleId", v.rule_id},
      {"level", level_name(v.severity)},
      {"message", text_object(v.message)},
      {"locations", json::Array{location_value(v, uri)}},
  };
  if (v.fix) {
    // Fix positions are code-point offsets into the parsed text; they are
    // passed on unchanged, as the report carries them.
    const Fix& f = *v.fix;
    const uint64_t length = f.end >= f.start ? uint64_t(f.end - f.start) : 0;
    json::Object replacement{
        {"deletedRegion", json::Object{{"byteOffset", uint64_t(f.start)}, {"byteLength", length}}},
        {"insertedContent", text_object(f.replacement)},
    };
    json::Object change{
        {"artifactLocation", json::Object{{"uri", uri}}},
        {"replacements", json::Array{std::move(replacement)}},
    };
    r.emplace_back("fixes", json::Array{json::Object{{"description", text_object(f.description)},
                                                     {"artifactChanges", json::Array{std::move(change)}}}});
  }
  return r;
}

json::Value notification_value(const Violation& v, const std::string& uri) {
  return json::Object{
      {"descriptor", json::Object{{"id", kParseRuleId}}},
      {"level", "error"},
      {"message", text_object(v.message)},
      {"locations", json::Array{location_value(v, uri)}},
  };
}

json::Value to_payload(const ComplianceReport& report, const ToolConfig& config) {
  std::vector<const Violation*> findings, parse_findings;
  for (const auto& v : report.violations) (v.rule_id == kParseRuleId ? parse_findings : findings).push_back(&v);
  sort_for_output(findings);
  sort_for_output(parse_findings);

  json::Array results, notifications;
  results.reserve(findings.size());
  notifications.reserve(parse_findings.size());
  // Resolving a path asks the file system; do it once per distinct file.
  std::map<std::string, std::string> uris;
  auto uri_of = [&](const Violation& v) -> const std::string& {
    auto it = uris.find(v.file);
    if (it == uris.end()) it = uris.emplace(v.file, relativise(v.file, config.source_root)).first;
    return it->second;
  };
  for (const Violation* v : findings) results.push_back(result_value(*v, uri_of(*v)));
  for (const Violation* v : parse_findings) notifications.push_back(notification_value(*v, uri_of(*v)));

  const uint32_t min_plants = report.rule_set.recall ? report.rule_set.recall->min_plants : 0;
  std::vector<std::pair<std::string, json::Value>> descriptors;
  for (const RuleMeta& row : rule_catalogue()) descriptors.emplace_back(row.id, rule_descriptor(row, min_plants));
  descriptors.emplace_back(kParseRuleId, parse_rule_descriptor());
  std::stable_sort(descriptors.begin(), descriptors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  json::Array rules;
  rules.reserve(descriptors.size());
  for (auto& d : descriptors) rules.push_back(std::move(d.second));

  json::Object driver{
      {"name", "zop-lint"},
      {"version", report.tool_version},
      {"informationUri", kInformationUri},
      {"rules", std::move(rules)},
  };
  json::Object invocation{
      {"executionSuccessful", true},
      {"toolExecutionNotifications", std::move(notifications)},
  };
  json::Object run{
      {"tool", json::Object{{"driver", std::move(driver)}}},
      {"invocations", json::Array{std::move(invocation)}},
      {"results", std::move(results)},
  };
  return json::Object{
      {"$schema", kSchemaUri},
      {"version", "2.1.0"},
      {"runs", json::Array{std::move(run)}},
  };
}

}  // namespace sarif
}  // namespace zop
