// Self-contained HTML5 reports: inline style sheet, no scripts, no external
// resources. Every piece of report data passes through escape_html.
#pragma once
#include <string>
#include <string_view>

#include "report/drain.hpp"
#include "report/report.hpp"

namespace zop {

// With a drain, the text may go to it in pieces as it is written; what is
// returned is what follows the last piece.
std::string render_html(const ComplianceReport& report, bool reviewer, const Drain& drain = {});
std::string escape_html(std::string_view text);
// escape_html(text) appended to `out`.
void append_escaped_html(std::string& out, std::string_view text);

namespace html {

std::string render_author(const ComplianceReport& report, const Drain& drain = {});
std::string render_reviewer(const ComplianceReport& report);
std::string baseline_note(const ComplianceReport& report);  // "" without a baseline

}  // namespace html
}  // namespace zop
