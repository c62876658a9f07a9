#include "html_output/html_output.hpp"

namespace zop {

std::string render_html(const ComplianceReport&, bool) {
  throw NotImplementedYet("the HTML report is not available yet; use output=\"json\"");
}

std::string escape_html(std::string_view text) { return std::string(text); }

}  // namespace zop
