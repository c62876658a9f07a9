/*
 * Renders a compliance report in the configured output format; prepare_report, which moves fixes
 * into the file text only for SARIF, must run before render_prepared_report, and render_report
 * runs the two in that order.
 */
#include "render/render.hpp"

#include "fix/fix.hpp"
#include "html_output/html_output.hpp"
#include "json_output/json_output.hpp"
#include "sarif/sarif.hpp"
#include "terminal/terminal.hpp"

namespace zop {

bool prepare_reads_sources(const ToolConfig& config) { return config.output == OutputFormat::Sarif; }

void prepare_report(ComplianceReport& report, const ToolConfig& config, const ParsedDocument& doc,
                    const std::vector<std::pair<std::string, std::string>>& sources) {
  // For formats other than SARIF the report is left unchanged, so the sources' texts may already
  // have been released.
  if (prepare_reads_sources(config)) place_fixes_in_file_text(report, doc, sources);
}

std::string render_prepared_report(const ComplianceReport& report, const ToolConfig& config,
                                   const json::Drain& drain) {
  switch (config.output) {
    case OutputFormat::Json: return render_json(report, drain);
    case OutputFormat::Html: return render_html(report, config.mode == ReportMode::Reviewer, drain);
    case OutputFormat::Sarif: return render_sarif(report, config, drain);
    case OutputFormat::Terminal: break;
  }
  // Terminal output, and any value the switch does not list, ends here.
  return render_terminal(report, config, false, drain);
}

std::string render_report(ComplianceReport& report, const ToolConfig& config, const ParsedDocument& doc,
                          const std::vector<std::pair<std::string, std::string>>& sources) {
  prepare_report(report, config, doc, sources);
  // A default-constructed drain takes no pieces, so the whole text is returned.
  return render_prepared_report(report, config, json::Drain());
}

}  // namespace zop
