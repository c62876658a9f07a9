// Self-contained HTML5 reports: inline style sheet, no scripts, no external
// resources. Every piece of report data passes through escape_html.
#pragma once
#include <string>
#include <string_view>

#include "report/report.hpp"

namespace zop {

std::string render_html(const ComplianceReport& report, bool reviewer);
std::string escape_html(std::string_view text);
// escape_html(text) appended to `out`.
void append_escaped_html(std::string& out, std::string_view text);

namespace html {

std::string render_author(const ComplianceReport& report);
std::string render_reviewer(const ComplianceReport& report);
std::string baseline_note(const ComplianceReport& report);  // "" without a baseline

}  // namespace html
}  // namespace zop
