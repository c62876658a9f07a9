/*
 * Carries each finding's fix from the parsed text it indexes to the file's own bytes. A source map
 * records the code-point length, byte checkpoints and, for Sweave and R Markdown, the front end's
 * line boundaries; place_fix maps a fix's ends through those lines and accepts the span only when
 * the file text matches. plan_fixes turns accepted spans into byte edits, apply_edits drops
 * conflicting ones and splices the rest, and fix_sources repeats lint and fix until nothing
 * changes.
 */
#include "fix/fix.hpp"

#include <algorithm>
#include <map>

#include "rnw/rnw.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// Checkpoint k holds the byte offset of code point 64k, so byte_offset decodes at most 63 code
// points past one.
constexpr size_t CHECKPOINT_STRIDE = 64;

// The line boundaries the R Markdown front end splits at (those of Python's
// str.splitlines); CR LF counts as one.
bool is_rmd_line_break(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

// The line break the file uses: that of its first line, or a line feed.
std::string_view line_break_of(std::string_view text) {
  // So "a\r\nb" gives CR LF, "a\rb" gives CR, and text without a break gives LF.
  size_t k = text.find_first_of("\r\n");
  if (k == std::string_view::npos || text[k] == '\n') return "\n";
  return k + 1 < text.size() && text[k + 1] == '\n' ? "\r\n" : "\r";
}

std::string with_line_break(std::string_view replacement, std::string_view brk) {
  // LF files and replacements without a line feed come back unchanged; otherwise a bare line feed
  // becomes the file's break: "a\nb" turns into "a\r\nb" for CR LF, and into "a\rb" for CR, where
  // the line feed itself is skipped. A line feed already after a CR is copied as is, so CR LF is
  // not doubled.
  if (brk == "\n" || replacement.find('\n') == std::string_view::npos) return std::string(replacement);
  std::string out;
  out.reserve(replacement.size() + 8);
  for (size_t i = 0; i < replacement.size(); ++i) {
    if (replacement[i] == '\n' && !(i > 0 && replacement[i - 1] == '\r')) {
      if (brk == "\r\n") out.push_back('\r');
      else {
        out.push_back('\r');
        continue;
      }
    }
    out.push_back(replacement[i]);
  }
  return out;
}

// Reads the file's code points from a code-point position onwards.
struct FileCursor {
  const SourceMap* map;
  size_t cp;
  size_t byte;
  FileCursor(const SourceMap& m, size_t at) : map(&m), cp(at), byte(byte_offset(m, at)) {}
  char32_t next() {
    ++cp;
    return utf8_next(map->text, byte);
  }
  char32_t peek() const {
    size_t b = byte;
    return utf8_next(map->text, b);
  }
};

bool is_line_mapped(const SourceMap& map) { return map.kind == "rnw" || map.kind == "rmd"; }

// The file line (0-based) and file code point of a parsed position, through
// the front end's line structure.
std::optional<std::pair<size_t, size_t>> map_position(const SourceMap& map, const LineIndex& lines, size_t pos) {
  // The line is taken as 1-based and the column as an offset from the line start: line_starts[2] =
  // 10 with column 3 gives 13, which is rejected if line_ends[2] is 12.
  auto [lineno, col] = lines.lineno_colno(pos);
  size_t line = size_t(lineno) - 1;
  if (line >= map.line_starts.size()) return std::nullopt;
  if (!map.replaced.empty() && map.replaced[line]) return std::nullopt;
  size_t at = map.line_starts[line] + col;
  if (at > map.line_ends[line]) return std::nullopt;
  return std::pair{line, at};
}

// Whether the parsed code points [start, end) read the same in the file from
// `file_start` on, ending exactly at `file_end`. A line feed of an R Markdown
// segment stands for whatever line break its file line ends with.
bool same_text(const SourceMap& map, const CodePoints& parsed, size_t start, size_t end, size_t file_start,
               size_t file_end, size_t first_line) {
  FileCursor cur(map, file_start);
  size_t line = first_line;
  const bool rmd = map.kind == "rmd";
  for (size_t p = start; p < end; ++p) {
    // A parsed line feed must sit exactly at the current line's break in the file; the cursor then
    // jumps to the next line start, stepping over a break of any kind, CR LF included.
    if (rmd && parsed[p] == U'\n') {
      if (line + 1 >= map.line_starts.size() || cur.cp != map.line_ends[line]) return false;
      ++line;
      cur = FileCursor(map, map.line_starts[line]);
      continue;
    }
    if (cur.cp >= map.length || cur.next() != parsed[p]) return false;
  }
  return cur.cp == file_end;
}

}  // namespace

SourceMap build_source_map(std::string_view path, std::string_view contents) {
  SourceMap map;
  map.kind = source_kind(path);
  if (contents.substr(0, 3) == "\xEF\xBB\xBF") map.bom = 3;
  map.text = contents.substr(map.bom);
  const std::string_view text = map.text;
  const bool rnw = map.kind == "rnw";
  const bool rmd = map.kind == "rmd";
  map.checkpoints.reserve(text.size() / CHECKPOINT_STRIDE + 1);
  if (rnw || rmd) map.line_starts.push_back(0);
  size_t cp = 0;
  for (size_t b = 0; b < text.size(); ++cp) {
    if (cp % CHECKPOINT_STRIDE == 0) map.checkpoints.push_back(b);
    char32_t c = utf8_next(text, b);
    if ((rnw && c == U'\n') || (rmd && is_rmd_line_break(c))) {
      map.line_ends.push_back(cp);
      // CR LF is one break: for "a\r\nb" the line ends at 1, the LF is consumed as position 2, and
      // b's line starts at 3.
      if (rmd && c == U'\r' && b < text.size() && text[b] == '\n') {
        ++b;
        ++cp;
      }
      map.line_starts.push_back(cp + 1);
    }
  }
  // A length that is a multiple of 64, zero included, gets one more checkpoint, so
  // byte_offset(length) has one.
  if (cp % CHECKPOINT_STRIDE == 0) map.checkpoints.push_back(text.size());
  map.length = cp;
  if (rnw || rmd) map.line_ends.push_back(cp);
  if (rnw) {
    std::vector<size_t> replaced;
    // Lines the chunk wrapping rewrites are marked so that map_position rejects fixes on them.
    wrap_rnw_chunks_as_sinput(text, replaced);
    map.replaced.assign(map.line_starts.size(), false);
    for (size_t line : replaced)
      if (line < map.replaced.size()) map.replaced[line] = true;
  }
  return map;
}

size_t byte_offset(const SourceMap& map, size_t cp) {
  // Example: code point 130 starts at checkpoint 2, the byte of code point 128, and decodes two
  // more.
  cp = std::min(cp, map.length);
  size_t b = map.checkpoints[cp / CHECKPOINT_STRIDE];
  for (size_t k = cp % CHECKPOINT_STRIDE; k > 0; --k) utf8_next(map.text, b);
  return b;
}

std::optional<FixTarget> fix_target(const ParsedDocument& doc, const Violation& finding) {
  std::string_view kind = source_kind(finding.file);
  if (kind == "bib") {
    for (const auto& b : doc.bib_docs)
      if (b.path == finding.file) return FixTarget{CodePoints::of_decoded(b.chars), nullptr};
  } else if (kind == "tex" || kind == "rnw") {
    for (const auto& d : doc.tex_docs)
      if (d.path == finding.file) return FixTarget{d.parsed.chars, &d.line_index};
  } else if (kind == "rmd") {
    for (const auto& r : doc.rmd_docs) {
      if (r.path != finding.file) continue;
      // Segments hold disjoint runs of lines; the finding's line picks one.
      for (const auto& seg : r.documents) {
        const uint32_t first = seg.parsed.line_offset + 1;
        const size_t count = seg.line_index.newlines.size() + 1;
        if (finding.line >= first && finding.line - first < count)
          return FixTarget{seg.parsed.chars, &seg.line_index};
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<TextSpan> place_fix(const SourceMap& map, const FixTarget& target, const Fix& fix) {
  const CodePoints& parsed = target.chars;
  if (fix.start > fix.end || fix.end > parsed.size()) return std::nullopt;
  TextSpan span{fix.start, fix.end};
  size_t first_line = 0;
  if (is_line_mapped(map)) {
    if (!target.lines) return std::nullopt;
    auto s = map_position(map, *target.lines, fix.start);
    auto e = map_position(map, *target.lines, fix.end);
    if (!s || !e) return std::nullopt;
    // The ends' own lines were checked in map_position; this also rejects a fix that crosses a
    // replaced line between them.
    for (size_t line = s->first; line < e->first && !map.replaced.empty(); ++line)
      if (map.replaced[line]) return std::nullopt;
    first_line = s->first;
    span = {s->second, e->second};
  }
  if (span.end > map.length || span.start > span.end) return std::nullopt;
  if (!same_text(map, parsed, fix.start, fix.end, span.start, span.end, first_line)) return std::nullopt;
  if (fix.start == fix.end) {
    // An insertion deletes nothing, so its neighbours on the line vouch for it.
    if (fix.start > 0 && parsed[fix.start - 1] != U'\n') {
      if (span.start == 0 || FileCursor(map, span.start - 1).peek() != parsed[fix.start - 1]) return std::nullopt;
    }
    if (fix.start < parsed.size() && parsed[fix.start] != U'\n') {
      if (span.start >= map.length || FileCursor(map, span.start).peek() != parsed[fix.start]) return std::nullopt;
    }
  }
  return span;
}

FixPlan plan_fixes(std::string_view path, std::string_view contents, const ParsedDocument& doc,
                   std::span<const Violation> findings) {
  FixPlan plan;
  std::optional<SourceMap> map;
  std::string_view brk;
  for (size_t i = 0; i < findings.size(); ++i) {
    const Violation& v = findings[i];
    // The map and line break are built at the first fixable finding of this file, so a file with
    // none costs nothing.
    if (!v.fix || v.file != path) continue;
    if (!map) {
      map = build_source_map(path, contents);
      brk = line_break_of(map->text);
    }
    std::optional<FixTarget> target = fix_target(doc, v);
    std::optional<TextSpan> span = target ? place_fix(*map, *target, *v.fix) : std::nullopt;
    if (!span) {
      ++plan.skipped;
      continue;
    }
    // Spans become byte offsets after the mark, then shift by its length to index the contents as
    // given.
    plan.edits.push_back({map->bom + byte_offset(*map, span->start), map->bom + byte_offset(*map, span->end),
                          with_line_break(v.fix->replacement, brk), i});
  }
  return plan;
}

namespace {

// Adjacent edits [2,5) and [5,8) do not conflict, but an insertion at 5 against [5,8) does (b1 ==
// e1, 5 <= 8, 5 <= 5), as do two insertions at one point.
bool conflict(size_t b1, size_t e1, size_t b2, size_t e2) {
  if (b1 < e2 && b2 < e1) return true;
  // An insertion at either end of another edit has no defined order.
  return (b1 == e1 || b2 == e2) && b1 <= e2 && b2 <= e1;
}

}  // namespace

AppliedEdits apply_edits(std::string_view contents, std::span<const FileEdit> edits) {
  AppliedEdits out;
  // Accepted edits by start; they never conflict, so their ends rise with
  // their starts, and a new edit only needs the few accepted ones that reach
  // into its span from the left.
  std::map<size_t, const FileEdit*> accepted;
  for (const FileEdit& e : edits) {
    if (e.begin > e.end || e.end > contents.size()) {
      ++out.conflicts;
      continue;
    }
    bool clash = false;
    // upper_bound skips accepted edits that start after e.end; the backward scan stops at the
    // first one ending before e.begin, since all earlier ones end earlier still.
    for (auto it = accepted.upper_bound(e.end); it != accepted.begin();) {
      --it;
      if (it->second->end < e.begin) break;
      if (conflict(e.begin, e.end, it->second->begin, it->second->end)) {
        clash = true;
        break;
      }
    }
    if (clash) {
      ++out.conflicts;
      continue;
    }
    // An equal start always conflicts, so keys stay unique and emplace never drops an edit.
    accepted.emplace(e.begin, &e);
  }
  // Applying from the end backwards leaves every earlier offset valid; with
  // disjoint spans that is the same as assembling the text front to back.
  out.text.reserve(contents.size() + 64);
  size_t copied = 0;
  // copied is the first byte not yet written: each edit copies the gap before it and its
  // replacement, then skips past its end.
  for (const auto& [begin, e] : accepted) {
    out.text.append(contents.substr(copied, begin - copied));
    out.text.append(e->replacement);
    copied = e->end;
  }
  out.text.append(contents.substr(copied));
  out.applied = uint32_t(accepted.size());
  return out;
}

// Each round reparses every source, lints once and plans every source against that one report; a
// round in which no text changed settles the loop.
FixOutcome fix_sources(const std::vector<std::pair<std::string, std::string>>& sources, const LintFn& lint,
                       unsigned max_rounds) {
  FixOutcome out;
  std::vector<std::pair<std::string, std::string>> current = sources;
  out.applied.assign(sources.size(), 0);
  bool settled = false;
  for (unsigned round = 0; round < max_rounds && !settled; ++round) {
    ParsedDocument doc = ParsedDocument::from_sources(current);
    out.report = lint(doc);
    if (round == 0) out.initial = out.report;
    settled = true;
    for (size_t i = 0; i < current.size(); ++i) {
      FixPlan plan = plan_fixes(current[i].first, current[i].second, doc, out.report.violations);
      if (plan.edits.empty()) continue;
      AppliedEdits done = apply_edits(current[i].second, plan.edits);
      // A result equal to the old text is no change, so a fix that rewrites text to itself cannot
      // keep the loop going.
      if (done.applied == 0 || done.text == current[i].second) continue;
      current[i].second = std::move(done.text);
      out.applied[i] += done.applied;
      settled = false;
    }
    if (!settled) ++out.rounds;
  }
  // If the last round changed something, or no round ran, the lint is redone so the report
  // describes the returned contents.
  if (!settled) out.report = lint(ParsedDocument::from_sources(current));
  // With no rounds, that lint of the contents as given is also the initial report.
  if (max_rounds == 0) out.initial = out.report;
  for (const Violation& v : out.report.violations)
    if (v.fix) ++out.skipped;
  out.contents.reserve(current.size());
  for (auto& [path, text] : current) out.contents.push_back(std::move(text));
  return out;
}

void place_fixes_in_file_text(ComplianceReport& report, const ParsedDocument& doc,
                              const std::vector<std::pair<std::string, std::string>>& sources) {
  std::map<std::string, SourceMap, std::less<>> maps;
  auto place = [&](Violation& v) {
    if (!v.fix) return;
    std::string_view kind = source_kind(v.file);
    if (kind != "rnw" && kind != "rmd") return;
    auto it = maps.find(v.file);
    if (it == maps.end()) {
      auto src = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == v.file; });
      // A finding whose file is not among the sources loses its fix, as does one that cannot be
      // placed.
      if (src == sources.end()) {
        v.fix.reset();
        return;
      }
      it = maps.emplace(v.file, build_source_map(src->first, src->second)).first;
    }
    std::optional<FixTarget> target = fix_target(doc, v);
    std::optional<TextSpan> span = target ? place_fix(it->second, *target, *v.fix) : std::nullopt;
    if (!span) {
      v.fix.reset();
      return;
    }
    v.fix->start = span->start;
    v.fix->end = span->end;
  };
  for (Violation& v : report.violations) place(v);
}

}  // namespace zop
