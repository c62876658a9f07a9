#include "render/render.hpp"

#include "html_output/html_output.hpp"
#include "json_output/json_output.hpp"
#include "sarif/sarif.hpp"
#include "terminal/terminal.hpp"

namespace zop {

std::string render_report(const ComplianceReport& report, const ToolConfig& config) {
  switch (config.output) {
    case OutputFormat::Json: return render_json(report);
    case OutputFormat::Html: return render_html(report, config.mode == ReportMode::Reviewer);
    case OutputFormat::Sarif: return render_sarif(report, config);
    case OutputFormat::Terminal: break;
  }
  return render_terminal(report, config, false);
}

}  // namespace zop
