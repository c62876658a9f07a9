// Text normalisation that behaves like the string methods authors know from
// Python (`upper`, `lower`), for the few user-written words the tool
// normalises: suppression-comment arguments and configuration keys and values.
#pragma once
#include <string>
#include <string_view>

namespace zop {

// Python's notion of white space (str.isspace): the Unicode White_Space
// characters plus the information separators U+001C..U+001F.
bool is_py_space(char32_t c);
// str.strip(), str.lstrip() and str.rstrip() with no argument. The one-sided
// forms never look at the other end, so trimming many prefixes (or
// suffixes) of one long text costs only what each trim removes.
std::string_view py_strip(std::string_view s);
std::string_view py_lstrip(std::string_view s);
std::string_view py_rstrip(std::string_view s);

// str.upper() / str.lower(): the simple case mappings plus the unconditional
// one-to-many mappings that matter for identifiers ("ß" -> "SS", "ﬆ" -> "ST",
// "İ" -> "i̇" ...), so that "zop-ﬆruct-001" names the same rule for us as it
// would for the author's own scripts.
std::string py_upper(std::string_view s);
std::string py_lower(std::string_view s);

}  // namespace zop
