// R Markdown conversion into prose segments.
#include "fuzz_common.hpp"
#include "rmd/rmd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop::fuzz;
  const std::string text = input_text(data, size);
  const zop::ParsedRmdFileDoc doc = zop::parse_rmd_source("in.Rmd", text);
  // Lines end at every boundary Python's str.splitlines knows (CR LF counts
  // once); numbers are 1-based and a last line without a break still counts.
  size_t lines = 1;
  const std::u32string cps = zop::utf8_decode(text);
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') continue;
    lines += c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E ||
             c == 0x85 || c == 0x2028 || c == 0x2029;
  }
  require(doc.path == "in.Rmd", "path not kept");
  uint32_t prev_offset = 0;
  for (const auto& seg : doc.documents) {
    const zop::ParsedTex& p = seg.parsed;
    require(p.line_offset >= prev_offset, "segments out of order", p.line_offset, prev_offset);
    prev_offset = p.line_offset;
    require(p.line_offset + count_lines(p.source) < lines, "segment runs past the file", p.line_offset,
            count_lines(p.source));
    require(seg.line_index.line_offset == p.line_offset, "line index offset differs", seg.line_index.line_offset,
            p.line_offset);
    check_tree(p);
  }
  for (const auto& v : doc.violations) {
    require(v.line >= 1 && v.line <= lines, "finding line outside the file", v.line, lines);
    require(is_valid_utf8(v.message), "finding message not UTF-8");
  }
  return 0;
}
