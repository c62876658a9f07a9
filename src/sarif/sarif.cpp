/*
 * Renders a compliance report as a SARIF 2.1.0 log. write_log splits parse failures from other
 * findings and sorts both, then writes the rule descriptors sorted by identifier with the parse
 * pseudo-rule slotted into that order. Parse failures follow as tool execution notifications and
 * every other finding as a result. Each file's URI is resolved once, relative to the configured
 * source root, and shared by its notifications, results and fixes. Results go through
 * ResultWriter, which lays out the fixed JSON text once from the writer's current depth and indent
 * and appends each result straight into the writer's output.
 */
#include "sarif/sarif.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "util/utf8.hpp"

namespace zop {

std::string render_sarif(const ComplianceReport& report, const ToolConfig& config) {
  return render_sarif(report, config, json::Drain());
}

std::string render_sarif(const ComplianceReport& report, const ToolConfig& config, const json::Drain& drain) {
  std::string out;
  json::Writer w(out);
  // A drain is attached only when the one passed in tests true; the overload above passes a
  // default-constructed one.
  if (drain) w.drain_into(drain);
  sarif::write_log(w, report, config);
  out.push_back('\n');
  return out;
}

namespace sarif {
namespace {

namespace fs = std::filesystem;

// The return after the switch covers a Severity value outside the three named ones.
const char* level_name(Severity s) {
  switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "note";
  }
  return "error";
}

// SARIF readers expect the documented key order, so every object below is
// written in that order rather than sorted.

void write_text_object(json::Writer& w, std::string_view text) { w.object().field("text", text).end(); }

// With no plants counted the status is unmeasured; below min_plants it is limited and percent is
// null. Otherwise percent is 100·tp/total rounded half up: tp=2, fn=1 gives (3 + 400) / 6 = 67.
// The sum is taken in 64 bits so two large counts cannot wrap.
void write_recall(json::Writer& w, uint32_t tp, uint32_t fn, uint32_t min_plants) {
  const uint64_t total = uint64_t(tp) + fn;
  const char* status = total == 0 ? "unmeasured" : total < min_plants ? "limited" : "measured";
  w.object().field("status", status).field("tp", tp).field("fn", fn).key("percent");
  if (total != 0 && total >= min_plants)
    w.value(int64_t((total + 200 * uint64_t(tp)) / (2 * total)));
  else
    w.value(nullptr);
  w.end();
}

void write_parse_rule_descriptor(json::Writer& w) {
  w.object().field("id", kParseRuleId).field("name", kParseRuleId).key("shortDescription");
  write_text_object(w, "Parser failed to process the input file.");
  w.key("fullDescription");
  write_text_object(w,
                    "Emitted when the parser could not analyse a file. The file is reported under "
                    "runs[0].invocations[0].toolExecutionNotifications rather than runs[0].results.");
  w.key("defaultConfiguration").object().field("level", "error").end();
  // The pseudo-rule has no confidence, and recall 0/0 makes its status unmeasured.
  w.key("properties").object().key("tags").array().value("parse").end().field("confidence", nullptr).key("recall");
  write_recall(w, 0, 0, 0);
  w.end().end();
}

bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

// Empty and "." components are dropped, so a trailing separator or a "./" step does not end the
// common prefix that relativise counts.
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
  // A finding without a column sorts as column 0; full ties keep report order because the sort is
  // stable.
  auto less = [](const Violation* a, const Violation* b) {
    return std::forward_as_tuple(a->file, a->line, a->column.value_or(0), a->rule_id) <
           std::forward_as_tuple(b->file, b->line, b->column.value_or(0), b->rule_id);
  };
  // The report's own order nearly always is this one already.
  if (!std::is_sorted(v.begin(), v.end(), less)) std::stable_sort(v.begin(), v.end(), less);
}

}  // namespace

std::string as_posix(const fs::path& path) { return utf8_sanitize(path.generic_string()); }

// Fallbacks in order: canonical (the path must exist), then the path made absolute against the
// working directory, then weakly_canonical (resolves the existing prefix), then a purely lexical
// normalisation. If the working directory cannot be read, the path stays relative.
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

void write_rule_descriptor(json::Writer& w, const RuleMeta& row, uint32_t min_plants) {
  std::string short_text = row.title;
  // The section is shown in the short text unless it is empty or "internal"; the full description
  // stays the bare title.
  if (!row.section.empty() && row.section != "internal") short_text += " (" + row.section + ")";
  auto [tp, fn] = recall(row.id);
  w.object().field("id", row.id).field("name", row.id).key("shortDescription");
  write_text_object(w, short_text);
  w.key("fullDescription");
  write_text_object(w, row.title);
  w.key("defaultConfiguration").object().field("level", level_name(row.severity)).end();
  w.key("properties")
      .object()
      .key("tags")
      .array()
      .value(row.category)
      .end()
      .field("confidence", row.confidence)
      .key("recall");
  write_recall(w, tp, fn, min_plants);
  w.end();
  // helpUri is written only when the row has a URL, after properties.
  if (row.url) w.field("helpUri", *row.url);
  w.end();
}

void write_location(json::Writer& w, const Violation& v, const std::string& uri) {
  w.object().key("physicalLocation").object();
  w.key("artifactLocation").object().field("uri", uri).end();
  w.key("region").object().field("startLine", v.line);
  // startColumn is left out when the finding has no column.
  if (v.column) w.field("startColumn", *v.column);
  w.end().end().end();
}

namespace {

// The results are most of a log, and a result repeats its rule's texts and
// its file's address: those parts are laid out once and each result goes
// straight into the output, in the order SARIF readers expect,
// as the writer would lay it out.
class ResultWriter {
 public:
  // nl_[k] is a line break plus indentation for depth + k levels, so the writer must already stand
  // inside the results array. With depth 5 and indent 2, nl_[1] is a line feed and twelve blanks.
  explicit ResultWriter(json::Writer& w) : w_(w) {
    const size_t depth = w.depth(), step = size_t(w.indent());
    for (size_t k = 0; k < kLevels; ++k) nl_[k].assign("\n").append((depth + k) * step, ' ');
    // The fixed text between a result's values, each run in one piece.
    auto lay = [this](std::string& t, std::initializer_list<std::pair<size_t, std::string_view>> parts) {
      for (const auto& [level, text] : parts) {
        if (level != kNoBreak) t += nl_[level];
        t += text;
      }
    };
    lay(after_uri_, {{4, "},"}, {4, "\"region\": {"}, {5, "\"startLine\": "}});
    lay(before_column_, {{kNoBreak, ","}, {5, "\"startColumn\": "}});
    lay(after_region_, {{4, "}"}, {3, "}"}, {2, "}"}, {1, "]"}});
    lay(before_description_, {{kNoBreak, ","}, {1, "\"fixes\": ["}, {2, "{"}, {3, "\"description\": {"}, {4, "\"text\": "}});
    lay(before_fix_uri_, {{3, "},"}, {3, "\"artifactChanges\": ["}, {4, "{"}, {5, "\"artifactLocation\": {"}, {6, "\"uri\": "}});
    lay(before_offset_, {{5, "},"}, {5, "\"replacements\": ["}, {6, "{"}, {7, "\"deletedRegion\": {"}, {8, "\"byteOffset\": "}});
    lay(before_length_, {{kNoBreak, ","}, {8, "\"byteLength\": "}});
    lay(before_inserted_, {{7, "},"}, {7, "\"insertedContent\": {"}, {8, "\"text\": "}});
    lay(after_fix_, {{7, "}"}, {6, "}"}, {5, "]"}, {4, "}"}, {3, "]"}, {2, "}"}, {1, "]"}});
    lay(close_, {{0, "}"}});
  }

  // The URI's JSON text is cached by the string's address; uri_of hands out references into a
  // std::map, whose nodes stay put, so one file always yields the same address. Output is appended
  // between raw_value and raw_done.
  void write(const Violation& v, const std::string& uri) {
    std::string& out = w_.raw_value();
    out += head(v);
    if (&uri != last_uri_) {
      last_uri_ = &uri;
      uri_json_.clear();
      json::write_string(uri, true, uri_json_);
    }
    out += uri_json_;
    out += after_uri_;
    put_number(out, v.line);
    if (v.column) {
      out += before_column_;
      put_number(out, *v.column);
    }
    out += after_region_;
    if (v.fix) write_fix(out, *v.fix);
    out += close_;
    w_.raw_done();
  }

 private:
  // Nine levels cover the deepest key, byteOffset at level 8; kNoBreak equals kLevels, one past
  // the last index of nl_, so it can mark "no break".
  static constexpr size_t kLevels = 9;
  static constexpr size_t kNoBreak = kLevels;

  // A fix whose end precedes its start is written with length 0 at its start.
  void write_fix(std::string& out, const Fix& f) {
    // Fix positions are code-point offsets into the parsed text; they are
    // passed on unchanged, as the report carries them.
    const uint64_t length = f.end >= f.start ? uint64_t(f.end - f.start) : 0;
    out += before_description_;
    json::write_string(f.description, true, out);
    out += before_fix_uri_;
    out += uri_json_;
    out += before_offset_;
    put_number(out, uint64_t(f.start));
    out += before_length_;
    put_number(out, length);
    out += before_inserted_;
    json::write_string(f.replacement, true, out);
    out += after_fix_;
  }

  // What a result writes before its file's address: rule, level, message
  // and the keys leading to the address.
  struct Head {
    Severity severity;
    std::string_view message;
    std::string text;
  };

  // Twenty-four bytes hold the twenty digits of the largest uint64_t.
  static void put_number(std::string& out, uint64_t n) {
    char buf[24];
    out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
  }

  // The cached text for a rule is reused while the severity and the message's address and length
  // are unchanged; equal message text at another address rebuilds it, which costs time but not
  // correctness.
  const std::string& head(const Violation& v) {
    const std::string_view message = v.message;
    auto [it, fresh] = heads_.try_emplace(v.rule_id);
    Head& h = it->second;
    if (!fresh && h.severity == v.severity && h.message.data() == message.data() && h.message.size() == message.size())
      return h.text;
    h.severity = v.severity;
    h.message = message;
    std::string& t = h.text;
    t.assign("{").append(nl_[1]).append("\"ruleId\": ");
    json::write_string(v.rule_id, true, t);
    t.append(",").append(nl_[1]).append("\"level\": \"").append(level_name(v.severity)).append("\",");
    t.append(nl_[1]).append("\"message\": {").append(nl_[2]).append("\"text\": ");
    json::write_string(message, true, t);
    t.append(nl_[1]).append("},").append(nl_[1]).append("\"locations\": [");
    t.append(nl_[2]).append("{").append(nl_[3]).append("\"physicalLocation\": {");
    t.append(nl_[4]).append("\"artifactLocation\": {").append(nl_[5]).append("\"uri\": ");
    return t;
  }

  json::Writer& w_;
  std::string nl_[kLevels];  // line break and indentation, k levels in
  std::string after_uri_, before_column_, after_region_, before_description_, before_fix_uri_, before_offset_,
      before_length_, before_inserted_, after_fix_, close_;
  // Keyed by rule identifier; each value caches the text written before a result's URI.
  std::unordered_map<std::string, Head> heads_;
  // Null until the first result, so the first write always fills uri_json_.
  const std::string* last_uri_ = nullptr;
  std::string uri_json_;
};

}  // namespace

// A notification carries the parse rule's identifier as its descriptor, always at error level,
// with the finding's message and location.
void write_notification(json::Writer& w, const Violation& v, const std::string& uri) {
  w.object();
  w.key("descriptor").object().field("id", kParseRuleId).end();
  w.field("level", "error").key("message");
  write_text_object(w, v.message);
  w.key("locations").array();
  write_location(w, v, uri);
  w.end().end();
}

void write_log(json::Writer& w, const ComplianceReport& report, const ToolConfig& config) {
  std::vector<const Violation*> findings, parse_findings;
  // Parse failures go to notifications and every other finding to results.
  for (const auto& v : report.violations) (v.rule_id == kParseRuleId ? parse_findings : findings).push_back(&v);
  sort_for_output(findings);
  sort_for_output(parse_findings);

  // Resolving a path asks the file system; do it once per distinct file.
  std::map<std::string, std::string> uris;
  auto uri_of = [&](const Violation& v) -> const std::string& {
    auto it = uris.find(v.file);
    if (it == uris.end()) it = uris.emplace(v.file, relativise(v.file, config.source_root)).first;
    return it->second;
  };

  // Without a recall configuration min_plants is 0, so any measured rule with a nonzero total gets
  // a percent.
  const uint32_t min_plants = report.rule_set.recall ? report.rule_set.recall->min_plants : 0;
  // The rule descriptors in identifier order, the parse pseudo-rule among them.
  std::vector<const RuleMeta*> rows;
  for (const RuleMeta& row : rule_catalogue()) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(), [](const RuleMeta* a, const RuleMeta* b) { return a->id < b->id; });
  // The parse descriptor goes right before the first row whose identifier sorts after
  // kParseRuleId, or after all rows when none does.
  const auto parse_at = std::upper_bound(rows.begin(), rows.end(), std::string_view(kParseRuleId),
                                         [](std::string_view id, const RuleMeta* row) { return id < row->id; });

  w.object().field("$schema", kSchemaUri).field("version", "2.1.0").key("runs").array().object();
  w.key("tool").object().key("driver").object();
  w.field("name", "zop-lint").field("version", report.tool_version).field("informationUri", kInformationUri);
  w.key("rules").array();
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (it == parse_at) write_parse_rule_descriptor(w);
    write_rule_descriptor(w, **it, min_plants);
  }
  if (parse_at == rows.end()) write_parse_rule_descriptor(w);
  w.end().end().end();  // rules, driver, tool

  w.key("invocations").array().object().field("executionSuccessful", true);
  w.key("toolExecutionNotifications").array();
  for (const Violation* v : parse_findings) write_notification(w, *v, uri_of(*v));
  w.end().end().end();  // notifications, invocation, invocations

  w.key("results").array();
  // Built after the results array is opened, so its indentation matches that depth.
  ResultWriter results(w);
  for (const Violation* v : findings) results.write(*v, uri_of(*v));
  w.end();
  // Closes the run, the runs array and the log.
  w.end().end().end();  // run, runs, log
}

}  // namespace sarif
}  // namespace zop
