// The masking pre-pass run on every LaTeX text before it is parsed.
//
// It hides material the tolerant parser would misread: `\begin`/`\end`
// written inside macro and environment definitions, and `$`/`%` inside
// verbatim-like environments and code-like macro arguments. It only ever
// overwrites one ASCII byte with another ASCII byte, so byte offsets, code
// point positions and line numbers of the result equal those of the input.
#pragma once
#include <string>
#include <string_view>

namespace zop {

// All three stages in order: definition bodies, verbatim environments,
// verbatim macro arguments.
std::string preprocess(std::string_view text);
// The same, done where the text lies (the stages change bytes, never lengths).
void preprocess_in_place(std::string& text);

// Every `$` and `%` becomes `?`.
std::string neutralize_tex_special_chars(std::string_view text);

// The stages one by one (exposed for tests).
std::string neutralize_macro_definition_bodies(std::string_view text);
std::string neutralize_verbatim_envs(std::string_view text);
std::string neutralize_verbatim_args(std::string_view text);

}  // namespace zop
