#include "terminal/terminal.hpp"

namespace zop {

std::string render_terminal(const ComplianceReport&, const ToolConfig&, bool) {
  throw NotImplementedYet("the terminal report is not available yet; use output=\"json\"");
}

}  // namespace zop
