// Fixes carried back to the files they came from.
//
// A finding's fix indexes the parsed text of its input, which is not the file:
// intake drops a byte-order mark, the Sweave front end rewrites chunk headers
// and hides chunks, the R Markdown front end cuts the prose into segments that
// count from their own start, and a code point may take several bytes. This
// module carries a fix from parsed-text code points to the file's own text,
// through the front end's line structure, and places it only when the text it
// would delete in the file is exactly the text the rule saw. Nothing is
// guessed: a fix that cannot be placed that way is skipped.
//
// The entry points work on text in memory (contents in, edits out), so the
// command line and an editor integration share them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intake/intake.hpp"
#include "report/report.hpp"

namespace zop {

// How the parsed text of one input relates to the input's own text. It views
// the contents it was built from, which must outlive it.
struct SourceMap {
  std::string_view kind;  // source_kind of the path: "tex", "rnw", "rmd" or "bib"
  std::string_view text;  // the contents after a leading byte-order mark
  size_t bom = 0;         // bytes of that mark (0 or 3)
  // Sweave and R Markdown: the lines of `text` as the front end splits them,
  // as code-point positions of their first character and of their line break.
  std::vector<size_t> line_starts;
  std::vector<size_t> line_ends;
  std::vector<bool> replaced;  // Sweave: lines whose content the wrapping replaced
  // Byte offset in `text` of every 64th code point.
  std::vector<size_t> checkpoints;
  size_t length = 0;  // code points in `text`
};

SourceMap build_source_map(std::string_view path, std::string_view contents);

// Byte offset in `map.text` of the code point at `cp` (at most `map.length`).
size_t byte_offset(const SourceMap& map, size_t cp);

// The parsed text a finding's fix indexes: the document of its file (for
// R Markdown, the prose segment that holds the finding's line), or the
// BibTeX text.
struct FixTarget {
  CodePoints chars;
  const LineIndex* lines = nullptr;  // absent for BibTeX, whose text is the file's
};
std::optional<FixTarget> fix_target(const ParsedDocument& doc, const Violation& finding);

// A span of code points of the file's text (after a byte-order mark).
struct TextSpan {
  size_t start = 0;
  size_t end = 0;
};

// Where `fix` lands in the file's text, or nothing when it cannot be placed
// there: a position on a line the front end replaced or beyond its file line,
// deleted text that differs from the parsed text, or (for an insertion) a
// neighbouring code point that differs, which is how an insertion into
// blanked material would show.
std::optional<TextSpan> place_fix(const SourceMap& map, const FixTarget& target, const Fix& fix);

// One replacement in a file's contents, in byte offsets of the contents as
// given (a byte-order mark included).
struct FileEdit {
  size_t begin = 0;
  size_t end = 0;
  std::string replacement;
  size_t finding = 0;  // index of the finding in the list it came from
};

struct FixPlan {
  std::vector<FileEdit> edits;  // in the order of the findings
  uint32_t skipped = 0;         // fixes of this file that could not be placed
};

// The fixes of the findings of `path` as edits of `contents`. Line feeds in a
// replacement follow the file's own line breaks (CR LF or CR where the file
// uses them).
FixPlan plan_fixes(std::string_view path, std::string_view contents, const ParsedDocument& doc,
                   std::span<const Violation> findings);

struct AppliedEdits {
  std::string text;
  uint32_t applied = 0;
  uint32_t conflicts = 0;  // edits left out because an earlier one overlapped them
};

// Applies edits from the end of the text backwards. An edit that overlaps one
// earlier in the list (or is an insertion touching it) is left out.
AppliedEdits apply_edits(std::string_view contents, std::span<const FileEdit> edits);

// Lint -> fix rounds over a set of sources until no fix applies any more, at
// most `max_rounds` times; one round that changes nothing ends the loop, so
// fixing the result again changes nothing as long as the rounds suffice.
inline constexpr unsigned FIX_ROUNDS = 5;

struct FixOutcome {
  std::vector<std::string> contents;  // per source, the fixed contents
  std::vector<uint32_t> applied;      // per source, the fixes applied
  ComplianceReport initial;           // the lint of the contents as given
  ComplianceReport report;            // the lint of the fixed contents
  uint32_t skipped = 0;               // fixes the remaining findings still carry
  unsigned rounds = 0;                // rounds that changed something
};

using LintFn = std::function<ComplianceReport(const ParsedDocument&)>;
FixOutcome fix_sources(const std::vector<std::pair<std::string, std::string>>& sources, const LintFn& lint,
                       unsigned max_rounds = FIX_ROUNDS);

// The fixes of Sweave and R Markdown findings re-expressed as code points of
// the file's own text (after a byte-order mark, as LaTeX fixes already are);
// a fix that cannot be placed is removed. Findings of other inputs keep their
// fixes as they are. Both copies of each finding (report list and category
// rows) change alike.
void place_fixes_in_file_text(ComplianceReport& report, const ParsedDocument& doc,
                              const std::vector<std::pair<std::string, std::string>>& sources);

// A unified diff of two versions of one file ("a/" and "b/" + path, three
// lines of context); empty when they are equal.
std::string unified_diff(std::string_view path, std::string_view before, std::string_view after);

}  // namespace zop
