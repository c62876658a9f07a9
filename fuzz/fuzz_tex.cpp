// LaTeX front end: the neutralisation pre-pass and the parser.
#include "fuzz_common.hpp"
#include "tex/neutralize.hpp"
#include "tex/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop::fuzz;
  const std::string text = input_text(data, size);
  const zop::ParsedTex p = zop::parse_tex_source(text);

  // The pre-pass overwrites single ASCII characters with single ASCII
  // characters and never a line feed, so bytes, code points and lines all keep
  // their positions.
  require(p.source.size() == text.size(), "pre-pass changed the byte length", p.source.size(), text.size());
  require(p.chars.size() == zop::utf8_length(text), "pre-pass changed the code-point length", p.chars.size(),
          zop::utf8_length(text));
  for (size_t i = 0; i < text.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(p.source[i]);
    if (a == b) continue;
    require(a < 0x80 && b < 0x80, "pre-pass rewrote a non-ASCII byte", i);
    require(a != '\n' && b != '\n', "pre-pass moved a line feed", i);
  }
  require(p.source == zop::preprocess(text), "parsed text is not the pre-pass output");
  // Each stage on its own keeps every length too.
  for (const std::string& stage : {zop::neutralize_macro_definition_bodies(text), zop::neutralize_verbatim_envs(text),
                                   zop::neutralize_verbatim_args(text), zop::neutralize_tex_special_chars(text)})
    require(stage.size() == text.size() && count_lines(stage) == count_lines(text), "pre-pass stage moved text",
            stage.size(), text.size());
  require(p.line_offset == 0, "line offset of a .tex input", p.line_offset);
  check_tree(p);

  const zop::LineIndex index = zop::LineIndex::with_offset(p.chars, 0);
  require(index.newlines.size() == count_lines(text), "line index misses line feeds", index.newlines.size());
  const auto [line, col] = index.lineno_colno(p.chars.size());
  require(line == index.newlines.size() + 1, "last position on the wrong line", line);
  (void)col;
  return 0;
}
