// The configured report format, rendered: the one switch both entries use.
#pragma once
#include <string>

#include "config/config.hpp"
#include "report/report.hpp"

namespace zop {

// terminal (never coloured), json, html (author or reviewer view) or sarif,
// as the configuration's `output` says.
std::string render_report(const ComplianceReport& report, const ToolConfig& config);

}  // namespace zop
