#pragma once
#include <string>
#include <string_view>

#include "intake/intake.hpp"

namespace zop {

// Converts an R Markdown source into prose segments and parse findings.
ParsedRmdFileDoc parse_rmd_source(std::string_view path, std::string_view text);

// A finding of the parse pseudo-rule: no column, suggestion or fix.
Violation parse_violation(std::string_view path, uint32_t line, Severity severity, std::string message);

// Validates a YAML header (after the knitr `!r` tags are removed). Returns an
// empty string when it reads as one YAML document, otherwise a description of
// the first problem. `first_line` is the file line of the header's first line,
// so that positions in the description point into the R Markdown file.
std::string yaml_header_problem(std::string_view yaml, uint32_t first_line);

// Blanking helpers. Each keeps every line feed and the number of code points;
// masked code points become spaces.
void blank_preserving_newlines(std::u32string& text, size_t begin, size_t end);
void strip_inline_code(std::u32string& text);
void strip_italic_spans(std::u32string& text);
// Every blanking pass of a prose segment, in order.
void blank_markdown(std::u32string& text);

}  // namespace zop
