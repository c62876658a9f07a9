#pragma once
#include <string_view>

#include "intake/intake.hpp"

namespace zop {

// Converts an R Markdown source into prose segments and parse findings.
ParsedRmdFileDoc parse_rmd_source(std::string_view path, std::string_view text);

}  // namespace zop
