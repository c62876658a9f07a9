#pragma once
#include <string>

#include "config/config.hpp"
#include "report/report.hpp"

namespace zop {

std::string render_sarif(const ComplianceReport& report, const ToolConfig& config);

}  // namespace zop
