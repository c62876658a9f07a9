#include "suppress/suppress.hpp"

#include <limits>

#include "regex/regex.hpp"
#include "tex/walk.hpp"
#include "util/bytes.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

const Regex& directive_re() {
  static const Regex DIRECTIVE_RE(R"((?i)(?:^|[^\\])(%+)\s*zop-lint:\s*ignore\b([^\n]*))");
  return DIRECTIVE_RE;
}

const Regex& rule_id_re() {
  static const Regex RULE_ID_RE(R"(\b[A-Z][A-Z0-9]*(?:-[A-Z0-9]+)+\b)");
  return RULE_ID_RE;
}

// Byte offset of the code point that ends just before byte `pos` (pos > 0).
size_t previous_code_point(std::string_view s, size_t pos) {
  size_t i = pos - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// The first match of the directive pattern in one line, found in linear time.
// A plain search would retry the pattern at every percent sign of a long
// "%%%%..." run, each attempt re-reading the rest of the run. But every
// attempt that starts inside one run captures the whole rest of that run and
// then tests the same text after it, so one anchored attempt per run, at the
// leftmost position the pattern could start from, decides it:
//   - a run at the start of the line: from offset 0 (the "^" branch);
//   - a run after any other character but a backslash: from that character;
//   - a run after a backslash: from its first "%" (which then plays the
//     "not a backslash" character), so only runs of two or more qualify.
bool find_directive(std::string_view line, Match& m) {
  const Regex& re = directive_re();
  size_t p = line.find('%');
  while (p != std::string_view::npos) {
    size_t q = line.find_first_not_of('%', p);
    if (q == std::string_view::npos) q = line.size();
    bool attempt = true;
    size_t start = 0;
    if (p == 0) start = 0;
    else if (line[p - 1] != '\\') start = previous_code_point(line, p);
    else if (q - p >= 2) start = p;
    else attempt = false;
    if (attempt && re.match_at(line, m, start)) return true;
    p = line.find('%', q);
  }
  return false;
}

void add_line(std::map<uint32_t, std::set<std::string>>& out, uint64_t line, const std::set<std::string>& ids) {
  if (line > std::numeric_limits<uint32_t>::max()) return;
  out[uint32_t(line)].insert(ids.begin(), ids.end());
}

void merge(SuppressionIndex& index, const std::string& path, const std::map<uint32_t, std::set<std::string>>& lines,
           uint32_t line_offset) {
  if (lines.empty()) return;
  auto& file = index[path];
  for (const auto& [line, ids] : lines) {
    uint64_t at = uint64_t(line) + line_offset;
    if (at > std::numeric_limits<uint32_t>::max()) continue;
    file[uint32_t(at)].insert(ids.begin(), ids.end());
  }
}

}  // namespace

std::set<std::string> parse_directive_args(std::string_view args) {
  std::set<std::string> ids;
  const std::string upper = py_upper(args);
  rule_id_re().for_each(upper, [&](const Match& m) { ids.emplace(m.str(upper)); });
  if (ids.empty()) ids.emplace("*");
  return ids;
}

std::map<uint32_t, std::set<std::string>> directive_lines(std::string_view text) {
  std::map<uint32_t, std::set<std::string>> out;
  // Only a line with a percent sign can hold a directive: the scan goes from
  // one such line to the next, counting the line feeds it passes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  constexpr size_t npos = std::string_view::npos;
  size_t line_start = 0;
  uint64_t index = 0;  // 0-based index of the line that starts at line_start
  for (size_t pct = text.find('%'); pct != npos; pct = text.find('%', line_start)) {
    size_t last_feed = npos;
    for_each_byte(bytes + line_start, pct - line_start, '\n', [&](size_t i) {
      ++index;
      last_feed = i;
    });
    if (last_feed != npos) line_start += last_feed + 1;
    const size_t nl = text.find('\n', pct);
    const std::string_view line = text.substr(line_start, nl == npos ? npos : nl - line_start);
    Match m;
    if (find_directive(line, m)) {
      const std::set<std::string> ids = parse_directive_args(m.str(line, 2));
      add_line(out, index + 1, ids);
      // A comment alone on its line speaks for the line below as well.
      if (py_strip(line.substr(0, m.start(1))).empty()) add_line(out, index + 2, ids);
    }
    if (nl == npos) break;
    line_start = nl + 1;
    ++index;
  }
  return out;
}

SuppressionIndex build_index(const ParsedDocument& doc) {
  SuppressionIndex index;
  for (const ParsedTexFileDoc* d : doc.all_tex_like_docs())
    merge(index, d->path, directive_lines(d->parsed.source), d->parsed.line_offset);
  for (const ParsedBibFileDoc& b : doc.bib_docs) merge(index, b.path, directive_lines(utf8_encode(b.chars)), 0);
  return index;
}

bool is_suppressed(const SuppressionIndex& index, const Violation& v) {
  auto f = index.find(v.file);
  if (f == index.end()) return false;
  auto l = f->second.find(v.line);
  if (l == f->second.end()) return false;
  return l->second.count("*") || l->second.count(v.rule_id);
}

}  // namespace zop
