/*
 * Renders the command's own text outputs from a compliance report or from the rule and directive
 * catalogues, each function building one string and returning it without writing anything. Report
 * renderers walk report.violations in order; the catalogue renderers walk directives() or
 * rule_catalogue() and pad columns with spaces. The helpers above them supply workflow-command
 * escaping, status wording, joining and category titles.
 */
#include "cli/report_text.hpp"

#include <algorithm>
#include <map>

#include "catalogue/catalogue.hpp"
#include "engine/engine.hpp"
#include "json_output/json_output.hpp"
#include "report/version.hpp"
#include "sarif/sarif.hpp"
#include "terminal/terminal.hpp"

namespace zop::cli {

namespace {

// Workflow-command escaping: data escapes %, CR and LF; properties also the
// characters that separate them (":" and ",").
std::string escape_data(std::string_view s, bool property) {
  // Each input character is handled once, so the "%" an escape adds is never escaped again: "a%:b"
  // as a property gives "a%25%3Ab", as data "a%25:b".
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':': out += property ? "%3A" : ":"; break;
      case ',': out += property ? "%2C" : ","; break;
      default: out += c;
    }
  }
  return out;
}

// Only these two underscored statuses are reworded; any other status passes through unchanged.
std::string status_words(std::string_view status) {
  if (status == "not_checked") return "not checked";
  if (status == "out_of_scope") return "out of scope";
  return std::string(status);
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  // The separator goes before every item but the first; an empty list gives "".
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : "") + items[i];
  return out;
}

// An id no category has falls back to itself as its title.
std::string category_title(std::string_view id) {
  for (const auto& c : categories())
    if (id == c.id) return c.title;
  return std::string(id);
}

}  // namespace

std::string render_github(const ComplianceReport& report, const ToolConfig& config) {
  std::string out;
  for (const auto& v : report.violations) {
    // Any severity other than Error or Warning is reported as a notice.
    const char* level = v.severity == Severity::Error ? "error" : v.severity == Severity::Warning ? "warning" : "notice";
    out += "::";
    out += level;
    // The file is a property, so a ":" or "," in its relative path is escaped and cannot split the
    // command.
    out += " file=" + escape_data(sarif::relativise(v.file, config.source_root), true);
    out += ",line=" + std::to_string(v.line);
    // The col property appears only when the finding carries a column.
    if (v.column) out += ",col=" + std::to_string(*v.column);
    out += ",title=" + escape_data(v.rule_id, true);
    std::string message = v.message.str();
    // The suggestion goes on its own line; escape_data turns that line feed into %0A, so the
    // command stays on one output line.
    if (v.suggestion && !v.suggestion->empty()) message += "\n" + *v.suggestion;
    out += "::" + escape_data(message, false) + "\n";
  }
  return out;
}

std::string render_statistics(const ComplianceReport& report) {
  std::map<std::string, std::pair<size_t, std::string>> counts;  // rule -> (count, message)
  for (const auto& v : report.violations) {
    auto& slot = counts[v.rule_id];
    // The post-increment tests the old count, so only a rule's first finding stores its message;
    // later ones just count.
    if (slot.first++ == 0) slot.second = v.message;
  }
  std::vector<std::pair<std::string, std::pair<size_t, std::string>>> rows(counts.begin(), counts.end());
  // The map yields rules in id order and the sort is stable, so rules with equal counts stay in id
  // order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  std::string out;
  for (const auto& [id, cm] : rows) {
    std::string n = std::to_string(cm.first);
    // The count is right-aligned in five columns ("12" becomes "   12") and the id padded to 16;
    // an id of 16 characters or more still gets one space.
    out += std::string(n.size() < 5 ? 5 - n.size() : 0, ' ') + n + "  " + id +
           std::string(id.size() < 16 ? 16 - id.size() : 1, ' ') + cm.second + "\n";
  }
  return out;
}

std::string render_coverage_table() {
  std::vector<term::Column> headers = {{"Directive", true, false}, {"Source", true, false}, {"Location", false, false},
                                       {"Status", true, false},    {"Rules", false, false},  {"Provision", false, false}};
  std::vector<std::vector<term::Cell>> rows;
  for (const auto& d : directives()) {
    std::string text = d.provision;
    // A note follows the provision on its own line, with no leading line feed when there is no
    // provision.
    if (!d.note.empty()) text += (text.empty() ? "" : "\n") + std::string("Note: ") + d.note;
    rows.push_back({d.id, d.source, d.location, status_words(d.status), join(d.rules, ", "), text});
  }
  std::string out = term::render_table(std::string("Coverage of the journal's directives"), headers, rows);
  out += counts_line(directives()) + "\n";
  return out;
}

std::string render_coverage_json() {
  // An empty note or provision is written as JSON null rather than "".
  auto text_or_null = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string_view>(s); };
  std::string out;
  json::Writer w(out);  // keys in byte order
  w.object();
  write_coverage_counts(w, count_statuses(directives()));
  w.key("directives").array();
  for (const auto& d : directives()) {
    // Fields are written by hand in key order; the first end() below closes the rules array before
    // source and status follow.
    w.object()
        .field("id", d.id)
        .field("location", d.location)
        .field("note", text_or_null(d.note))
        .field("provision", text_or_null(d.provision))
        .key("rules")
        .array();
    for (const auto& r : d.rules) w.value(r);
    w.end().field("source", d.source).field("status", d.status).end();
  }
  w.end().end();
  out.push_back('\n');
  return out;
}

std::string render_rule(const std::string& id) {
  const RuleMeta* r = lookup(id);
  // An id not in the catalogue yields an empty string.
  if (!r) return "";
  auto field = [](std::string_view name, const std::string& value) {
    // Each label is padded to twelve columns, so "Guide:" gets six spaces and "Applies to:" one.
    return std::string(name) + std::string(12 - name.size(), ' ') + value + "\n";
  };
  std::string out = r->id + ": " + r->title + "\n\n";
  out += field("Category:", r->category + " (" + category_title(r->category) + ")");
  out += field("Severity:", severity_name(r->severity));
  out += field("Confidence:", r->confidence);
  out += field("Section:", r->section);
  out += field("Guide:", r->url ? *r->url : std::string("-"));
  out += field("Source:", r->source + " " + r->anchor);
  out += field("Applies to:", join(r->applies_to, ", "));
  out += "\n" + r->description + "\n";
  return out;
}

std::string render_rule_list() {
  std::string out;
  for (const auto& r : rule_catalogue()) {
    std::string sev = severity_name(r.severity);
    // The id is padded to 17 columns and the confidence to 8, each with at least one space; the
    // severity to 9.
    out += r.id + std::string(r.id.size() < 17 ? 17 - r.id.size() : 1, ' ') + sev + std::string(9 - sev.size(), ' ') +
           r.confidence + std::string(r.confidence.size() < 8 ? 8 - r.confidence.size() : 1, ' ') + r.title + "\n";
  }
  return out;
}

std::string render_version() {
  const RuleSetInfo info = rule_set();
  // Gives "zop-lint V (engine E, rule set R, guide G)", each of the last two parts only when the
  // rule set knows it.
  std::string out = std::string("zop-lint ") + kToolVersion + " (engine " + kEngineId;
  if (info.version) out += ", rule set " + *info.version;
  if (auto g = info.guide_source()) out += ", guide " + *g;
  return out + ")\n";
}

}  // namespace zop::cli
