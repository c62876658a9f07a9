// The configured report format, rendered: the one switch both entries use.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "config/config.hpp"
#include "intake/intake.hpp"
#include "json_output/json_writer.hpp"
#include "report/report.hpp"

namespace zop {

// terminal (never coloured), json, html (author or reviewer view) or sarif,
// as the configuration's `output` says. For SARIF the report's fixes are
// first carried to the text of the files they edit (the `sources` the
// document was parsed from), since a SARIF consumer applies them to the file.
std::string render_report(ComplianceReport& report, const ToolConfig& config, const ParsedDocument& doc,
                          const std::vector<std::pair<std::string, std::string>>& sources);

// The same in two steps, so that a caller can let go of the document and
// its sources before the text is written: prepare_report does all that
// needs them (it carries SARIF fixes to the file text), and
// render_prepared_report needs the report alone.
void prepare_report(ComplianceReport& report, const ToolConfig& config, const ParsedDocument& doc,
                    const std::vector<std::pair<std::string, std::string>>& sources);
// Whether prepare_report reads the sources' texts for this configuration
// (SARIF only); otherwise it may be given them with their texts let go.
bool prepare_reads_sources(const ToolConfig& config);
//
// A long text may go to `drain` in pieces as it is written (the caller then
// holds one copy of the text, not two): the JSON and SARIF texts, and the
// findings of the terminal and HTML reports. The text returned is what
// follows the last piece, or the whole text without a drain.
std::string render_prepared_report(const ComplianceReport& report, const ToolConfig& config,
                                   const json::Drain& drain);

}  // namespace zop
