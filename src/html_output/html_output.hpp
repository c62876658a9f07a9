#pragma once
#include <string>

#include "report/report.hpp"

namespace zop {

std::string render_html(const ComplianceReport& report, bool reviewer);
std::string escape_html(std::string_view text);

}  // namespace zop
