#include "config/config.hpp"

namespace zop {

void apply_overrides(ToolConfig& c, const RawOverrides& o) {
  if (o.journal) c.journal = *o.journal;
  if (o.mode) c.mode = *o.mode == "reviewer" ? ReportMode::Reviewer : ReportMode::Author;
  if (o.output) {
    const std::string& s = *o.output;
    c.output = s == "json" ? OutputFormat::Json
               : s == "html" ? OutputFormat::Html
               : s == "sarif" ? OutputFormat::Sarif
                              : OutputFormat::Terminal;
  }
  if (o.ignore_rules) c.ignore_rules = std::set<std::string>(o.ignore_rules->begin(), o.ignore_rules->end());
  if (o.source_root) c.source_root = *o.source_root;
  if (o.baseline) c.baseline = *o.baseline;
  if (o.verbose) c.verbose = *o.verbose;
  if (o.code_width) c.code_width = *o.code_width;
  if (o.color) {
    if (*o.color == "auto") c.color = ColorMode::Auto;
    else if (*o.color == "always") c.color = ColorMode::Always;
    else if (*o.color == "never") c.color = ColorMode::Never;
  }
  if (o.min_confidence) {
    if (*o.min_confidence == "low") c.min_confidence = ConfidenceLevel::Low;
    else if (*o.min_confidence == "medium") c.min_confidence = ConfidenceLevel::Medium;
    else if (*o.min_confidence == "high") c.min_confidence = ConfidenceLevel::High;
  }
  if (o.fail_on) {
    if (auto s = parse_severity(*o.fail_on)) c.fail_on = *s;
  }
  // severity_overrides: normalisation lands with the configuration-file work.
}

// Placeholder: the project file is not read yet.
ToolConfig load(const std::string&, const RawOverrides& call, std::string*) {
  ToolConfig c = ToolConfig::defaults();
  apply_overrides(c, call);
  return c;
}

}  // namespace zop
