#pragma once
#include <string_view>

#include "tex/node.hpp"

namespace zop {

// Pre-pass then parse; never fails. line_offset is 0.
ParsedTex parse_tex_source(std::string_view text);
// The same, taking the text over: it is masked where it lies and becomes the
// parse's own text, so no second copy of it is made.
ParsedTex parse_tex_source_taking(std::string text);

}  // namespace zop
