#pragma once
#include <string>

#include "coverage/coverage.hpp"
#include "json_output/json_writer.hpp"
#include "report/report.hpp"

namespace zop {

// The report as JSON, byte-identical to Python's
// json.dumps(payload, indent=2, sort_keys=True, ensure_ascii=True) + "\n".
std::string render_json(const ComplianceReport& report);
// The same text, handed to `drain` in pieces as it is written; what is left
// at the end is returned.
std::string render_json(const ComplianceReport& report, const json::Drain& drain);

// The "counts" member of a coverage object: how many directives are
// checked, not checked, out of scope and partial.
void write_coverage_counts(json::Writer& w, const StatusCounts& counts);

}  // namespace zop
