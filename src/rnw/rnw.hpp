#pragma once
#include <string>
#include <string_view>

namespace zop {

class Regex;

// Rewrites Sweave chunks as Sinput environments; every line keeps its number.
std::string wrap_rnw_chunks_as_sinput(std::string_view text);

// Whether a chunk option (a pattern whose group 1 is the value) switches the
// chunk off: the header's own setting when it has one ("F"/"FALSE" only),
// otherwise `default_off`.
bool effective(const Regex& option, std::string_view header, bool default_off);

}  // namespace zop
