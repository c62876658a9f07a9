#pragma once
#include <string>
#include <vector>

#include "config/config.hpp"
#include "intake/intake.hpp"
#include "report/report.hpp"

namespace zop {

struct Category {
  const char* id;
  const char* title;
};
const std::vector<Category>& categories();  // the sixteen categories in fixed order

ComplianceReport run(const ToolConfig& config, const ParsedDocument& doc);

// "['a', 'b']" — items are not escaped.
std::string python_list_repr(const std::vector<std::string>& items);

}  // namespace zop
