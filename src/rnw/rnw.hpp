#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zop {

class Regex;

// Rewrites Sweave chunks as Sinput environments; every line keeps its number.
std::string wrap_rnw_chunks_as_sinput(std::string_view text);
// The same text; also lists, in order, the 0-based numbers of the lines whose
// content the wrapping replaced as a whole: chunk headers, closing "@" lines
// and every line of a hidden chunk. Every other line keeps its code points in
// place (blanked characters become spaces), which is what lets a position in
// the wrapped text be carried back to the file by line and column.
std::string wrap_rnw_chunks_as_sinput(std::string_view text, std::vector<size_t>& replaced_lines);

// Whether a chunk option (a pattern whose group 1 is the value) switches the
// chunk off: the header's own setting when it has one ("F"/"FALSE" only),
// otherwise `default_off`.
bool effective(const Regex& option, std::string_view header, bool default_off);

}  // namespace zop
