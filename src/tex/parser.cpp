#include "tex/parser.hpp"

#include "util/utf8.hpp"

namespace zop {

// Placeholder until the LaTeX parser lands: keeps the text, no nodes.
ParsedTex parse_tex_source(std::string_view text) {
  ParsedTex p;
  p.source = std::string(text);
  p.chars = utf8_decode(text);
  return p;
}

}  // namespace zop
