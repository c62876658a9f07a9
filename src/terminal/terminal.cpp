#include "terminal/terminal.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "catalogue/catalogue.hpp"
#include "util/utf8.hpp"

namespace zop {

std::string render_terminal(const ComplianceReport& report, const ToolConfig& config, bool color,
                            const Drain& drain) {
  // The module never styles its output, whatever the caller asks for.
  (void)color;
  return term::render_with_color(report, config, false, drain);
}

namespace term {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The code point at byte `i` of valid UTF-8, `i` moved past it; ASCII, the
// usual case, without a call.
inline char32_t next_cp(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  return utf8_next(s, i);
}

// Unicode white space, ASCII answered in line.
inline bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return is_unicode_space(c);
}

// Whether `s` is ASCII, eight bytes at a time.
bool all_ascii(std::string_view s) {
  uint64_t acc = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    acc |= w;
  }
  for (; i < s.size(); ++i) acc |= static_cast<unsigned char>(s[i]);
  return (acc & 0x8080808080808080ull) == 0;
}

// The lines of one wrapped cell, each with its length in code points. The
// strings are reused from row to row, so a table of findings allocates
// little once its first rows are laid out.
struct CellLines {
  std::vector<std::string> text;
  std::vector<size_t> length;
  size_t count = 0;

  void clear() { count = 0; }
  std::string& add(size_t len) {
    if (count == text.size()) {
      text.emplace_back();
      length.push_back(0);
    }
    length[count] = len;
    std::string& line = text[count++];
    line.clear();
    return line;
  }
};

// Adds the line piece[from, to) (valid UTF-8, `cps` code points long) without
// its trailing white space, cut to `width` code points with an ellipsis when
// longer.
void add_line(std::string_view piece, size_t from, size_t to, size_t cps, size_t width, CellLines& out) {
  size_t end = to;
  while (end > from) {
    size_t st = end - 1;
    while (st > from && (static_cast<unsigned char>(piece[st]) & 0xC0) == 0x80) --st;
    size_t k = st;
    if (!is_space(next_cp(piece, k))) break;
    end = st;
    --cps;
  }
  const std::string_view part = piece.substr(from, end - from);
  if (cps <= width) {
    out.add(cps).assign(part);
    return;
  }
  out.add(width) = truncate_ellipsis(part, width);
}

// ASCII white space, by byte.
constexpr std::array<bool, 128> kAsciiSpace = [] {
  std::array<bool, 128> t{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[c] = true;
  return t;
}();

// Moves `i` (bytes) and `ci` (code points) over the code points of valid
// UTF-8 that are white space (`Space`) or are not; stops at `n`.
template <bool Space>
inline void skip_run(std::string_view s, size_t n, size_t& i, size_t& ci) {
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (kAsciiSpace[b] != Space) return;
      ++i;
    } else {
      size_t j = i;
      if (is_unicode_space(utf8_next(s, j)) != Space) return;
      i = j;
    }
    ++ci;
  }
}

// Wraps one line-feed-free piece of valid UTF-8; every resulting line fits
// `width` (> 0). A piece splits into segments, each a run of white space, a
// word and the white space after it; a segment that does not fit on the line
// starts the next one.
void wrap_piece(std::string_view piece, size_t width, CellLines& out) {
  const size_t n = piece.size();
  const auto w = int64_t(width);
  int64_t line = 0;
  size_t from = 0, from_cp = 0;  // where the current line starts
  size_t i = 0, ci = 0;          // byte and code point positions
  while (i < n) {
    // Only the first segment carries leading white space.
    const size_t start = i, start_cp = ci;
    skip_run<true>(piece, n, i, ci);
    const size_t word = ci;
    skip_run<false>(piece, n, i, ci);
    const size_t visible = ci > word ? ci - start_cp : 0;  // white space alone shows nothing
    skip_run<true>(piece, n, i, ci);
    const auto full = int64_t(ci - start_cp);
    const auto u = int64_t(visible);
    bool breaks = false;
    if (w - line >= u) {
      line += full;
    } else if (u <= w) {
      breaks = line > 0 && start != 0;
      line = full;
    } else {
      breaks = start != 0;
      line = u;
    }
    if (breaks) {
      add_line(piece, from, start, start_cp - from_cp, width, out);
      from = start;
      from_cp = start_cp;
    }
  }
  add_line(piece, from, n, ci - from_cp, width, out);
}

// Wraps `text` into `out`: each line-feed-separated piece on its own lines,
// none wider than `width` code points (0: no wrapping).
void wrap_cell_into(std::string_view text, size_t width, CellLines& out) {
  out.clear();
  // The lines are cut from the text itself, which must then be valid UTF-8;
  // anything else is read as its decoded code points would be.
  std::string repaired;
  const bool ascii = all_ascii(text);
  if (!ascii && !utf8_valid(text)) {
    repaired = utf8_encode(utf8_decode(text));
    text = repaired;
  }
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    const std::string_view piece = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    const size_t len = ascii ? piece.size() : utf8_length(piece);
    if (width == 0)
      out.add(len).assign(piece);
    else if (len <= width)  // fits whole: no segment can break it
      add_line(piece, 0, piece.size(), len, width, out);
    else
      wrap_piece(piece, width, out);
    if (nl == std::string_view::npos) return;
    start = nl + 1;
  }
}

std::string category_recall(const CategorySummary& c, uint32_t min_plants) {
  return c.recall ? c.recall->label(min_plants) : std::string("n/a");
}

uint32_t report_min_plants(const ComplianceReport& report) {
  return report.rule_set.recall ? report.rule_set.recall->min_plants : 0;
}

bool has_coverage(const ComplianceReport& report) { return report.coverage && !report.coverage->empty(); }

// The journal requirements the rules only partly check, or not at all.
std::string render_not_checked(const ComplianceReport& report) {
  std::string out = rule_line("Not checked by zop-lint") + "\n";
  std::vector<std::vector<Cell>> gap_rows;
  for (const CoverageDirectiveData* d : gaps(*report.coverage))
    gap_rows.push_back({d->id, d->status == "partial" ? "partial" : "not checked", d->provision});
  if (!gap_rows.empty())
    out += render_table(std::nullopt, {{"Directive", true, false}, {"Status", true, false}, {"Provision"}},
                        gap_rows);
  out += "Run zop-lint coverage for the full matrix (" + counts_line(*report.coverage) + ").\n";
  return out;
}

std::string render_reviewer(const ComplianceReport& report) {
  std::string out;
  const uint32_t min_plants = report_min_plants(report);
  std::vector<std::vector<Cell>> rows;
  rows.reserve(report.categories.size());
  for (const auto& c : report.categories)
    rows.push_back({c.title, status_name(c.status), std::to_string(c.rules_applied), std::to_string(c.rules_passed),
                    category_recall(c, min_plants)});
  out += render_table("Journal compliance \u2014 " + report.journal_id,
                      {{"Category", true, false},
                       {"Status", true, false},
                       {"Applied", false, true},
                       {"Passed", false, true},
                       {"Recall", true, false}},
                      rows);

  out += "Overall: ";
  out += report.compliance_percentage ? format_percentage(*report.compliance_percentage) : std::string("n/a");
  out += "\n";
  if (report.rule_set.recall) out += measured_recall_line(report) + "\n";

  if (has_coverage(report)) out += render_not_checked(report);
  return out;
}

// One finding's cells in the author table.
void finding_cells(const Violation& v, std::vector<Cell>& cells) {
  cells.resize(5);
  char num[48];
  char* end = std::to_chars(num, num + 20, v.line).ptr;
  if (v.column) {
    *end++ = ':';
    end = std::to_chars(end, num + sizeof num, *v.column).ptr;
  }
  cells[0].assign(num, size_t(end - num));
  cells[1] = severity_name(v.severity);
  cells[2] = v.rule_id;
  const std::string_view message = v.message;
  const RuleMeta* meta = lookup(v.rule_id);
  // Room for the section reference too, so that adding it does not move the text.
  cells[3].reserve(message.size() + (meta ? meta->section.size() + 7 : 0));
  cells[3] = message;
  if (meta) {
    if (meta->confidence != "high") cells[2].append("\n(").append(meta->confidence).append(" conf.)");
    if (!meta->section.empty() && meta->section != "internal") cells[3].append(" (see ").append(meta->section) += ')';
  }
  if (v.suggestion)
    cells[4] = *v.suggestion;
  else
    cells[4].clear();
}

std::string render_author(const ComplianceReport& report, const Drain& drain) {
  std::string out;
  // Grouped by file in byte order; a stable sort keeps report order inside a group.
  std::vector<const Violation*> order;
  order.reserve(report.violations.size());
  for (const auto& v : report.violations) order.push_back(&v);
  std::stable_sort(order.begin(), order.end(), [](const Violation* a, const Violation* b) { return a->file < b->file; });

  const std::vector<Column> headers = {{"Line:Col", true, false},
                                       {"Severity", true, false},
                                       {"Rule", true, false},
                                       {"Message"},
                                       {"Suggestion"}};
  for (size_t first = 0; first < order.size();) {
    const std::string& file = order[first]->file;
    size_t last = first;
    while (last < order.size() && order[last]->file == file) ++last;
    out += rule_line(display_path(file));
    out += '\n';
    render_table_into(out, std::nullopt, headers, last - first,
                      [&](size_t row, std::vector<Cell>& cells) { finding_cells(*order[first + row], cells); },
                      drain);
    first = last;
  }
  out += author_footer_text(report);
  out += '\n';
  return out;
}

std::string baseline_line(const ComplianceReport& report) {
  const BaselineSummary& b = *report.baseline;
  std::string out = "Baseline: " + std::to_string(b.matched) + " findings hidden by " + b.path + " (" +
                    std::to_string(b.stale) + " stale, " + std::to_string(b.unevaluated) + " unevaluated)";
  if (b.ruleset_version && report.rule_set.version && *b.ruleset_version != *report.rule_set.version)
    out += " \u2014 written for rule set " + *b.ruleset_version + ", current " + *report.rule_set.version +
           "; run --update-baseline";
  return out + "\n";
}

std::string render_skipped_rules(const ComplianceReport& report) {
  std::vector<std::vector<Cell>> rows;
  rows.reserve(report.skipped_rules.size());
  for (const auto& s : report.skipped_rules) rows.push_back({s.rule_id, s.reason});
  return rule_line("Skipped rules") + "\n" + render_table(std::nullopt, {{"Rule", true, false}, {"Reason"}}, rows);
}

bool is_under(const fs::path& p, const fs::path& base, fs::path& rest) {
  auto pi = p.begin();
  for (auto bi = base.begin(); bi != base.end(); ++bi) {
    if (bi->empty()) continue;  // a trailing separator
    while (pi != p.end() && pi->empty()) ++pi;
    if (pi == p.end() || *pi != *bi) return false;
    ++pi;
  }
  rest.clear();
  for (; pi != p.end(); ++pi)
    if (!pi->empty() && *pi != ".") rest /= *pi;
  return true;
}

}  // namespace

size_t measure_cell(std::string_view text) {
  size_t widest = 0;
  while (true) {
    const size_t nl = text.find('\n');
    widest = std::max(widest, utf8_length(text.substr(0, nl)));
    if (nl == std::string_view::npos) return widest;
    text.remove_prefix(nl + 1);
  }
}

std::string truncate_ellipsis(std::string_view text, size_t width) {
  if (utf8_length(text) <= width) return std::string(text);
  if (width == 0) return {};
  std::u32string cps = utf8_decode(text);
  cps.resize(width - 1);
  cps.push_back(U'\u2026');
  return utf8_encode(cps);
}

std::string justify(std::string_view text, size_t width, bool right) {
  size_t len = utf8_length(text);
  if (len >= width) return std::string(text);
  std::string pad(width - len, ' ');
  return right ? pad + std::string(text) : std::string(text) + pad;
}

std::vector<std::string> wrap_cell(std::string_view text, size_t width) {
  CellLines lines;
  wrap_cell_into(text, width, lines);
  lines.text.resize(lines.count);
  return std::move(lines.text);
}

std::string rule_line(std::string_view title) {
  if (title.empty()) return repeat("\u2500", kLineWidth);
  std::string flat(title);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::string cut = truncate_ellipsis(flat, kLineWidth - 4);
  size_t len = utf8_length(cut);
  size_t left = (kLineWidth - len) / 2 - 1;
  size_t right = kLineWidth - left - 2 - len;
  return repeat("\u2500", left) + " " + cut + " " + repeat("\u2500", right);
}

// Rounds a non-negative quotient half to even, as the layout has always done.
static int64_t round_half_even(int64_t num, int64_t den) {
  int64_t q = num / den, r = num % den;
  if (2 * r > den || (2 * r == den && (q & 1))) ++q;
  return q;
}

void collapse_widths(std::vector<size_t>& widths, const std::vector<Column>& headers) {
  const size_t ncols = widths.size();
  auto shrinkable = [&](size_t i) { return i < headers.size() && !headers[i].no_wrap; };
  bool any = false;
  for (size_t i = 0; i < ncols; ++i) any = any || shrinkable(i);
  if (!any) return;
  const int64_t limit = int64_t(kLineWidth) - 1 - int64_t(ncols);
  auto excess_now = [&] {
    int64_t sum = 0;
    for (size_t w : widths) sum += int64_t(w);
    return sum - limit;
  };
  for (int64_t excess = excess_now(); excess > 0; excess = excess_now()) {
    int64_t widest = 0, next = 0;
    for (size_t i = 0; i < ncols; ++i)
      if (shrinkable(i)) widest = std::max(widest, int64_t(widths[i]));
    for (size_t i = 0; i < ncols; ++i)
      if (shrinkable(i) && int64_t(widths[i]) != widest) next = std::max(next, int64_t(widths[i]));
    if (widest == next) return;
    std::vector<size_t> targets;
    for (size_t i = 0; i < ncols; ++i)
      if (shrinkable(i) && int64_t(widths[i]) == widest) targets.push_back(i);
    int64_t remaining = excess;
    const int64_t n = int64_t(targets.size());
    for (int64_t k = 0; k < n; ++k) {
      int64_t take = round_half_even(remaining, n - k);
      take = std::min({take, widest - next, excess});
      size_t& w = widths[targets[size_t(k)]];
      w -= size_t(std::min<int64_t>(take, int64_t(w)));
      remaining -= take;
    }
  }
}

std::string render_table(const std::optional<std::string>& title, const std::vector<Column>& headers,
                         const std::vector<std::vector<Cell>>& rows) {
  std::string out;
  render_table_into(out, title, headers, rows.size(),
                    [&rows](size_t row, std::vector<Cell>& cells) { cells = rows[row]; });
  return out;
}

void render_table_into(std::string& out, const std::optional<std::string>& title, const std::vector<Column>& headers,
                       size_t row_count, const RowSource& row_at, const Drain& drain) {
  const size_t ncols = headers.size();
  std::vector<size_t> natural(ncols), widths(ncols);
  for (size_t c = 0; c < ncols; ++c) natural[c] = measure_cell(headers[c].title);
  // The rows are made twice, once to measure and once to lay out, rather
  // than held: a table of findings is as large as the report.
  std::vector<Cell> row;
  for (size_t r = 0; r < row_count; ++r) {
    for (Cell& cell : row) cell.clear();
    row_at(r, row);
    for (size_t c = 0; c < ncols && c < row.size(); ++c) natural[c] = std::max(natural[c], measure_cell(row[c]));
  }
  for (size_t c = 0; c < ncols; ++c) {
    natural[c] += 2;
    widths[c] = natural[c];
  }
  size_t sum = 0;
  for (size_t w : widths) sum += w;
  if (int64_t(sum) > int64_t(kLineWidth) - 1 - int64_t(ncols)) collapse_widths(widths, headers);
  // When the unwrappable columns alone overflow the line, the others would be
  // squeezed to nothing; keep room for at least one code point (an ellipsis)
  // so every cell still reaches the reader as something.
  for (size_t c = 0; c < ncols; ++c) widths[c] = std::max(widths[c], std::min<size_t>(natural[c], 3));

  size_t table_width = ncols + 1;
  for (size_t w : widths) table_width += w;

  if (title) {
    size_t len = utf8_length(*title);
    if (len < table_width) {
      size_t pad = table_width - len;
      out += std::string(pad / 2, ' ') + *title + std::string(pad - pad / 2, ' ');
    } else {
      out += *title;
    }
    out += "\n";
  }

  auto border = [&](const char* left, const char* fill, const char* mid, const char* right) {
    out += left;
    for (size_t c = 0; c < ncols; ++c) {
      if (c) out += mid;
      for (size_t k = 0; k < widths[c]; ++k) out += fill;
    }
    out += right;
    out += "\n";
  };
  // Text padded to `width` code points (never cut), appended.
  auto put_justified = [&out](std::string_view text, size_t width, bool right) {
    const size_t len = utf8_length(text);
    const size_t pad = len < width ? width - len : 0;
    if (right) out.append(pad, ' ');
    out += text;
    if (!right) out.append(pad, ' ');
  };

  border("\u250f", "\u2501", "\u2533", "\u2513");
  out += "\u2503";
  for (size_t c = 0; c < ncols; ++c) {
    out += ' ';
    put_justified(headers[c].title, widths[c] - 2, false);
    out += " \u2503";
  }
  out += "\n";
  border("\u2521", "\u2501", "\u2547", "\u2529");

  std::vector<CellLines> cells(ncols);
  for (size_t r = 0; r < row_count; ++r) {
    for (Cell& cell : row) cell.clear();
    row_at(r, row);
    size_t height = 0;
    for (size_t c = 0; c < ncols; ++c) {
      wrap_cell_into(c < row.size() ? std::string_view(row[c]) : std::string_view(), widths[c] - 2, cells[c]);
      height = std::max(height, cells[c].count);
    }
    // Each line is measured first and then written in place: a row of
    // findings is many short pieces.
    static constexpr std::string_view kBar = "\u2502";
    for (size_t l = 0; l < height; ++l) {
      size_t bytes = kBar.size() + 1;
      for (size_t c = 0; c < ncols; ++c) {
        const CellLines& lines = cells[c];
        const size_t len = l < lines.count ? lines.length[l] : 0;
        const size_t width = widths[c] - 2;
        bytes += 2 + kBar.size() + (len < width ? width - len : 0) + (l < lines.count ? lines.text[l].size() : 0);
      }
      const size_t at = out.size();
      out.resize(at + bytes);
      char* p = out.data() + at;
      auto put = [&p](std::string_view piece) {
        p = std::copy(piece.begin(), piece.end(), p);  // an empty piece may have no data at all
      };
      put(kBar);
      for (size_t c = 0; c < ncols; ++c) {
        const CellLines& lines = cells[c];
        const bool has = l < lines.count;
        const std::string_view text = has ? std::string_view(lines.text[l]) : std::string_view();
        const size_t len = has ? lines.length[l] : 0;
        const size_t width = widths[c] - 2;
        const size_t pad = len < width ? width - len : 0;
        *p++ = ' ';
        if (headers[c].right) p = std::fill_n(p, pad, ' ');
        put(text);
        if (!headers[c].right) p = std::fill_n(p, pad, ' ');
        *p++ = ' ';
        put(kBar);
      }
      *p++ = '\n';
    }
    drain_full_piece(out, drain);
  }
  border("\u2514", "\u2500", "\u2534", "\u2518");
}

std::string display_path(const std::string& path) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec || path.find('\0') != std::string::npos) return path;
  fs::path p(path);
  fs::path resolved = fs::canonical(p, ec);
  if (ec) resolved = p.is_absolute() ? p : cwd / p;
  fs::path rest;
  if (!is_under(resolved, cwd, rest)) return path;
  return rest.empty() ? std::string(".") : utf8_sanitize(rest.generic_string());
}

std::string format_percentage(double value) {
  if (!std::isfinite(value)) return value != value ? "nan%" : (value > 0 ? "inf%" : "-inf%");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f%%", value);
  return buf;
}

std::string measured_recall_line(const ComplianceReport& report) {
  if (!report.rule_set.recall) return {};
  const RecallRun& run = *report.rule_set.recall;
  std::string date = run.run_timestamp.substr(0, run.run_timestamp.find('T'));
  return "Measured recall: " + RecallStat{run.tp, run.fn}.label(run.min_plants) + " (" +
         std::to_string(uint64_t(run.tp) + run.fn) + " annotated instances, " + std::to_string(run.papers) +
         " papers, run " + date + ")";
}

std::string author_footer_text(const ComplianceReport& report) {
  if (!report.rule_set.recall)
    return "zop-lint has no recall or coverage data for journal " + report.journal_id + ".";
  const RecallRun& run = *report.rule_set.recall;
  std::string out = "No findings does not mean compliant. Measured recall: " +
                    RecallStat{run.tp, run.fn}.label(run.min_plants) + " (" +
                    std::to_string(uint64_t(run.tp) + run.fn) + " annotated instances, " +
                    std::to_string(run.papers) + " papers).";
  if (has_coverage(report)) out += "\n" + footer_sentence(*report.coverage);
  return out;
}

std::string render_with_color(const ComplianceReport& report, const ToolConfig& config, bool color,
                              const Drain& drain) {
  (void)color;
  // Only the findings' table grows with the input; it is what may go to the
  // drain in pieces.
  std::string out = config.mode == ReportMode::Reviewer ? render_reviewer(report) : render_author(report, drain);
  if (report.baseline) out += baseline_line(report);
  if (config.verbose && !report.skipped_rules.empty()) out += render_skipped_rules(report);
  return out;
}

}  // namespace term
}  // namespace zop
