#include "rnw/rnw.hpp"

namespace zop {

// Placeholder until the Sweave front end lands.
std::string wrap_rnw_chunks_as_sinput(std::string_view text) { return std::string(text); }

}  // namespace zop
