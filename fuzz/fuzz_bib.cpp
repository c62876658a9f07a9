// BibTeX parser.
#include "bib/model.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop::fuzz;
  const std::string text = input_text(data, size);
  const zop::bib::Library lib = zop::bib::parse(text);
  const size_t lines = count_lines(text);

  auto check_entry = [&](const zop::bib::Entry& e) {
    require(e.line <= lines, "entry line beyond the text", e.line, lines);
    for (char c : e.entry_type) require(!(c >= 'A' && c <= 'Z'), "entry type not lower case", e.line);
    require(is_valid_utf8(e.key) && is_valid_utf8(e.entry_type), "entry key or type not UTF-8", e.line);
    for (const auto& f : e.fields) {
      require(is_valid_utf8(f.name) && is_valid_utf8(f.value), "field not UTF-8", e.line);
      require(e.field(f.name) != nullptr, "field lookup misses a field", e.line);
    }
  };
  uint32_t prev_line = 0;
  for (const auto& e : lib.entries) {
    check_entry(e);
    require(e.line >= prev_line, "entries out of source order", e.line, prev_line);
    prev_line = e.line;
  }
  for (const auto& d : lib.duplicate_keys) check_entry(d.entry);
  for (const auto& d : lib.duplicate_fields) check_entry(d.entry);
  return 0;
}
