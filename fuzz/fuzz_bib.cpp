// BibTeX parser, and the entry places the rules read instead of scanning.
#include "bib/model.hpp"
#include "fuzz_common.hpp"
#include "rules/toolkit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop::fuzz;
  const std::string text = input_text(data, size);
  const zop::bib::Library lib = zop::bib::parse(text);
  const size_t lines = count_lines(text);
  // Entry places index decoded code points, not bytes, so the checks below read chars.
  const std::u32string chars = zop::utf8_decode(text);

  auto check_entry = [&](const zop::bib::Entry& e) {
    require(e.line <= lines, "entry line beyond the text", e.line, lines);
    for (char c : e.entry_type) require(!(c >= 'A' && c <= 'Z'), "entry type not lower case", e.line);
    require(is_valid_utf8(e.key) && is_valid_utf8(e.entry_type), "entry key or type not UTF-8", e.line);
    for (const auto& f : e.fields) {
      require(is_valid_utf8(f.name) && is_valid_utf8(f.value), "field not UTF-8", e.line);
      require(e.field(f.name) != nullptr, "field lookup misses a field", e.line);
    }
    require(e.place.has_value(), "entry without a recorded place", e.line);
    const zop::bib::EntryPlace& p = *e.place;
    // The chain requires a non-empty type and block that end inside the text. at must also be an
    // '@', and line_start must begin a line.
    require(p.line_start <= p.at && p.at < p.type_end && p.type_end < p.block_end && p.block_end <= chars.size(),
            "entry place out of order", p.at, p.block_end);
    require(chars[p.at] == U'@' && (p.line_start == 0 || chars[p.line_start - 1] == U'\n'), "entry place misplaced",
            p.at, p.line_start);
    // The recorded span must be the one the line-by-line scan finds.
    zop::bib::Entry unplaced = e;
    unplaced.place.reset();
    require(zop::entry_source_span(chars, e) == zop::entry_source_span(chars, unplaced), "entry span differs", p.at);
  };
  uint32_t prev_line = 0;
  for (const auto& e : lib.entries) {
    check_entry(e);
    // Equal lines are allowed, because several entries may start on the same line.
    require(e.line >= prev_line, "entries out of source order", e.line, prev_line);
    prev_line = e.line;
  }
  // Entries recorded as duplicates must meet the same invariants as the entries that were kept.
  for (const auto& d : lib.duplicate_keys) check_entry(d.entry);
  for (const auto& d : lib.duplicate_fields) check_entry(d.entry);
  return 0;
}
