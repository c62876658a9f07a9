// SARIF 2.1.0 log for code-scanning tools. Findings of the parse pseudo-rule
// become tool execution notifications; all others become results.
#pragma once
#include <filesystem>
#include <string>

#include "catalogue/catalogue.hpp"
#include "config/config.hpp"
#include "json_output/json_writer.hpp"
#include "report/report.hpp"

namespace zop {

std::string render_sarif(const ComplianceReport& report, const ToolConfig& config);
// The same text, handed to `drain` in pieces as it is written; what is left
// at the end is returned.
std::string render_sarif(const ComplianceReport& report, const ToolConfig& config, const json::Drain& drain);

namespace sarif {

inline constexpr const char* kSchemaUri = "https://json.schemastore.org/sarif-2.1.0.json";
// The tool is documented alongside the guidelines it checks.
inline constexpr const char* kInformationUri = kGuidelinesUrl;
inline constexpr const char* kParseRuleId = "ZOP-PARSE-000";

// The whole log, and its parts, each written as one JSON value.
void write_log(json::Writer& w, const ComplianceReport& report, const ToolConfig& config);
void write_rule_descriptor(json::Writer& w, const RuleMeta& row, uint32_t min_plants);
// `uri` is the finding's file as `relativise` gives it against the source root.
void write_location(json::Writer& w, const Violation& v, const std::string& uri);
void write_notification(json::Writer& w, const Violation& v, const std::string& uri);

// `path` relative to `base` ("/"-separated, ".." where needed), both resolved
// through the file system first; never throws.
std::string relativise(const std::string& path, const std::string& base);
// Absolute form with links resolved as far as the path exists, the rest
// normalised lexically; never throws.
std::filesystem::path resolve_path(const std::filesystem::path& path);
std::string as_posix(const std::filesystem::path& path);

}  // namespace sarif
}  // namespace zop
