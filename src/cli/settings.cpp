/*
 * Reads the command's configuration file strictly and merges it with the command-line overrides.
 * load_settings chooses the file, falls back to the call overrides alone when the default file is
 * absent, and otherwise hands the text to parse_settings. That function rejects oversized,
 * non-UTF-8, structurally unsafe or unparsable text with a ConfigError carrying a position, then
 * gathers warnings for every value the lenient reader would drop silently. The file layer is
 * applied before the call layer, so the command line wins.
 */
#include "cli/settings.hpp"

#include <filesystem>

#include "catalogue/catalogue.hpp"
#include "cli/files.hpp"
#include "cli/options.hpp"
#include "config/toml_reader.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop::cli {

namespace {

// "PATH:LINE:COLUMN" of a byte offset, the column counted in code points.
std::string position(const std::string& path, std::string_view text, size_t offset) {
  // An offset past the end reports the text's last position instead.
  offset = std::min(offset, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') ++line, line_start = i + 1;
  const size_t column = 1 + utf8_length(text.substr(line_start, offset - line_start));
  return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string single_quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

void check_word(std::vector<std::string>& warnings, const std::string& path, std::string_view key,
                const toml::node& value, std::initializer_list<std::string_view> words, std::string_view fallback) {
  const auto* s = value.as_string();
  if (!s) {
    warnings.push_back(path + ": " + single_quoted(key) + " must be a string; ignored");
    return;
  }
  // An empty word list, as journal, source_root and baseline pass, only checks that the value is a
  // string.
  if (words.size() == 0) return;
  for (auto w : words)
    if (s->get() == w) return;
  std::string list;
  for (auto w : words) list += (list.empty() ? "" : ", ") + std::string(w);
  // The warning lists the allowed words and says, through the fallback, what the run does instead.
  warnings.push_back(path + ": " + single_quoted(key) + " = " + single_quoted(s->get()) + " is not one of " + list + "; " +
                     std::string(fallback));
}

void check_rule_id(std::vector<std::string>& warnings, const std::string& path, std::string_view where,
                   const std::string& id) {
  // Known ids pass silently; an unknown one is reported with the closest catalogued id as a
  // suggestion.
  if (lookup(id)) return;
  warnings.push_back(path + ": " + std::string(where) + " names unknown rule " + single_quoted(id) + " (did you mean " +
                     single_quoted(closest_rule_id(id)) + "?)");
}

// Everything the module tolerates silently, said out loud.
std::vector<std::string> table_warnings(const std::string& path, const toml::table& top,
                                        const std::vector<std::string>& unrecognised) {
  std::vector<std::string> w;
  // All unrecognised keys go into one warning, in the order given, which read_toml_overrides
  // sorts.
  if (!unrecognised.empty()) {
    std::string keys;
    for (const auto& k : unrecognised) keys += (keys.empty() ? "" : ", ") + k;
    w.push_back(path + " has unrecognised keys: " + keys);
  }
  for (const auto& [k, v] : top) {
    const std::string_view key = k.str();
    if (key == "journal" || key == "source_root" || key == "baseline") check_word(w, path, key, v, {}, "");
    else if (key == "mode") check_word(w, path, key, v, {"author", "reviewer"}, "the author view is used");
    else if (key == "output")
      check_word(w, path, key, v, {"terminal", "json", "sarif", "html"}, "terminal output is used");
    else if (key == "color") check_word(w, path, key, v, {"auto", "always", "never"}, "ignored");
    else if (key == "min_confidence") check_word(w, path, key, v, {"low", "medium", "high"}, "ignored");
    else if (key == "fail_on") check_word(w, path, key, v, {"error", "warning", "info"}, "ignored");
    else if (key == "verbose" && !v.is_boolean()) w.push_back(path + ": 'verbose' must be true or false; ignored");
    else if (key == "code_width" && !v.is_integer()) w.push_back(path + ": 'code_width' must be an integer; ignored");
    else if (key == "ignore_rules") {
      // A value of the wrong type gets one warning and skips the per-item checks below.
      if (!v.is_string() && !v.is_array()) {
        w.push_back(path + ": 'ignore_rules' must be a string or an array of strings; no rule is ignored");
        continue;
      }
      if (const auto* arr = v.as_array())
        for (const auto& item : *arr)
          if (!item.is_string()) w.push_back(path + ": 'ignore_rules' holds a value that is not a string; skipped");
      // Each non-string item was warned about above; the ids left after toml_value_to_string_list
      // splits, trims and drops empty entries are checked.
      for (const auto& id : toml_value_to_string_list(v)) check_rule_id(w, path, "ignore_rules", id);
    } else if (key == "severity_overrides") {
      const auto* t = v.as_table();
      if (!t) {
        w.push_back(path + ": 'severity_overrides' must be a table; ignored");
        continue;
      }
      for (const auto& [ek, ev] : *t) {
        // The key is stripped and upper-cased as apply_overrides does, so "zop-pre-001" is checked
        // as the rule it will override.
        const std::string id = py_upper(py_strip(ek.str()));
        check_rule_id(w, path, "severity_overrides", id);
        const auto* s = ev.as_string();
        // A value that is not a string or not a severity word once stripped and lower-cased is
        // reported under the key as written.
        if (!s || !parse_severity(py_lower(py_strip(s->get()))))
          w.push_back(path + ": severity_overrides." + std::string(ek.str()) +
                      " must be \"error\", \"warning\" or \"info\"; ignored");
      }
    }
  }
  return w;
}

}  // namespace

Settings parse_settings(const std::string& path, std::string_view text, const RawOverrides& call) {
  // The size limit is checked before any scan of the text.
  if (text.size() > kMaxConfigBytes) throw ConfigError(path + ": larger than 1 MiB, not a configuration file");
  if (size_t bad = utf8_first_invalid(text); bad != std::string_view::npos)
    throw ConfigError(position(path, text, bad) + ": not valid UTF-8");
  // This check must precede toml::parse, because structure_fault rejects documents the TOML reader
  // must never be handed.
  if (auto at = unsafe_structure_at(text))
    throw ConfigError(position(path, text, *at) +
                      ": not valid TOML here (a malformed table header, nesting deeper than 64 levels, "
                      "or a character that may stand only inside a string or comment)");
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    const auto& e = parsed.error();
    throw ConfigError(path + ":" + std::to_string(e.source().begin.line) + ":" +
                      std::to_string(e.source().begin.column) + ": " + std::string(e.description()));
  }
  TomlOverrides file = read_toml_overrides(parsed.table());
  Settings s;
  s.config_path = path;
  // Warnings come from the parsed table itself, since read_toml_overrides drops wrongly typed
  // values without a word.
  s.warnings = table_warnings(path, parsed.table(), file.unrecognised);
  if (file.overrides.baseline) {
    const std::filesystem::path b = *file.overrides.baseline, dir = std::filesystem::path(path).parent_path();
    // A relative baseline is rebased on the file's directory: "conf/x.toml" with "b.json" gives
    // "conf/b.json"; a file named without a directory has an empty parent, so its baseline stays
    // as written.
    if (b.is_relative() && !dir.empty()) file.overrides.baseline = (dir / b).string();
  }
  apply_overrides(s.config, file.overrides);
  // The call layer is applied last, so command-line values override the file's.
  apply_overrides(s.config, call);
  return s;
}

Settings load_settings(const std::string& config_file, const RawOverrides& call) {
  const std::string path = config_file.empty() ? ".zop-lint.toml" : config_file;
  if (config_file.empty()) {
    std::error_code ec;
    // Only the default file may be missing; the error_code keeps exists from throwing, and a
    // failed check counts as absent. A named file that is missing reaches read_file and throws
    // below.
    if (!std::filesystem::exists(path, ec)) {
      Settings s;
      apply_overrides(s.config, call);
      return s;
    }
  }
  std::string error;
  auto text = read_file(path, error);
  if (!text) throw ConfigError(path + ": cannot read the configuration file: " + error);
  return parse_settings(path, *text, call);
}

}  // namespace zop::cli
