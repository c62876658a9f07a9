#pragma once
#include <string>
#include <string_view>

namespace zop {

// Rewrites Sweave chunks as Sinput environments; every line keeps its number.
std::string wrap_rnw_chunks_as_sinput(std::string_view text);

}  // namespace zop
