#include "json_output/json_output.hpp"

namespace zop {

// Placeholder until the JSON writer lands.
std::string render_json(const ComplianceReport& report) { return "{}\n"; }

}  // namespace zop
