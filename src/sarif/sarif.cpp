#include "sarif/sarif.hpp"

namespace zop {

std::string render_sarif(const ComplianceReport&, const ToolConfig&) {
  throw NotImplementedYet("the SARIF report is not available yet; use output=\"json\"");
}

}  // namespace zop
