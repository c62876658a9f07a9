#pragma once
#include <string_view>

#include "tex/node.hpp"

namespace zop {

// Pre-pass then parse; never fails. line_offset is 0.
ParsedTex parse_tex_source(std::string_view text);

}  // namespace zop
