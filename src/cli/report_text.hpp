// The command's own outputs beside the module's four report formats.
#pragma once
#include <string>

#include "config/config.hpp"
#include "report/report.hpp"

namespace zop::cli {

// One GitHub Actions workflow command per finding:
// "::error file=F,line=L,col=C,title=RULE::message" (warning/notice by severity),
// the file relative to the configured source root.
std::string render_github(const ComplianceReport& report, const ToolConfig& config);

// One line per rule with its number of findings, most frequent first.
std::string render_statistics(const ComplianceReport& report);

// The full directive matrix, as a table or as JSON.
std::string render_coverage_table();
std::string render_coverage_json();

// `zop-lint rule ID` and `zop-lint rules`.
std::string render_rule(const std::string& id);  // id must be in the catalogue
std::string render_rule_list();

// `zop-lint --version`.
std::string render_version();

}  // namespace zop::cli
