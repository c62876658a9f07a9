#pragma once
#include <string>

#include "report/report.hpp"

namespace zop {

// The report as JSON, byte-identical to Python's
// json.dumps(payload, indent=2, sort_keys=True, ensure_ascii=True) + "\n".
std::string render_json(const ComplianceReport& report);

}  // namespace zop
