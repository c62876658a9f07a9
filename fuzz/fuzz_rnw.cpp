// Sweave chunk wrapping, then the LaTeX front end on its output.
#include "fuzz_common.hpp"
#include "rnw/rnw.hpp"
#include "tex/parser.hpp"

// Wraps the input's R chunks and parses the result. Equal line counts are required because an
// added or dropped line feed would shift every later line of the parsed text against the input.
// The tree is checked on the parse of the wrapped text, not on the raw input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop::fuzz;
  const std::string text = input_text(data, size);
  const std::string wrapped = zop::wrap_rnw_chunks_as_sinput(text);
  require(count_lines(wrapped) == count_lines(text), "chunk wrapping changed the line count", count_lines(wrapped),
          count_lines(text));
  require(is_valid_utf8(wrapped), "chunk wrapping produced invalid UTF-8");
  check_tree(zop::parse_tex_source(wrapped));
  return 0;
}
