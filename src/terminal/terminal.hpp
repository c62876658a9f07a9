#pragma once
#include <string>

#include "config/config.hpp"
#include "report/report.hpp"

namespace zop {

// Plain-text report with box-drawn tables; never coloured from the module.
std::string render_terminal(const ComplianceReport& report, const ToolConfig& config, bool color = false);

}  // namespace zop
