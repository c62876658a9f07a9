// Text normalisation that behaves like the string methods authors know from
// Python (`upper`, `lower`), for the few user-written words the tool
// normalises: suppression-comment arguments and configuration keys and values.
#pragma once
#include <string>
#include <string_view>

namespace zop {

// str.strip() lives in tex/walk.hpp as `py_strip`.

// str.upper() / str.lower(): the simple case mappings plus the unconditional
// one-to-many mappings that matter for identifiers ("ß" -> "SS", "ﬆ" -> "ST",
// "İ" -> "i̇" ...), so that "zop-ﬆruct-001" names the same rule for us as it
// would for the author's own scripts.
std::string py_upper(std::string_view s);
std::string py_lower(std::string_view s);

}  // namespace zop
