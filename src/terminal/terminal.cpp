#include "terminal/terminal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

std::vector<std::u32string_view> split_lines(std::u32string_view text) {
  std::vector<std::u32string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t nl = text.find(U'\n', start);
    if (nl == std::u32string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::u32string_view rstrip(std::u32string_view s) {
  size_t e = s.size();
  while (e > 0 && is_unicode_space(s[e - 1])) --e;
  return s.substr(0, e);
}

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Wraps one line-feed-free piece; every resulting line fits `width` (> 0).
void wrap_piece(std::u32string_view piece, size_t width, std::vector<std::string>& out) {
  struct Segment {
    size_t start, full, visible;
  };
  std::vector<Segment> segments;
  size_t i = 0;
  const size_t n = piece.size();
  while (i < n) {
    // Only the first segment carries leading white space.
    size_t start = i;
    while (i < n && is_unicode_space(piece[i])) ++i;
    size_t word = i;
    while (i < n && !is_unicode_space(piece[i])) ++i;
    size_t visible = i > word ? i - start : 0;  // white space alone shows nothing
    while (i < n && is_unicode_space(piece[i])) ++i;
    segments.push_back({start, i - start, visible});
  }

  std::vector<size_t> breaks;
  int64_t line = 0;
  const auto w = int64_t(width);
  for (const auto& s : segments) {
    const auto u = int64_t(s.visible);
    if (w - line >= u) {
      line += int64_t(s.full);
    } else if (u <= w) {
      if (line > 0 && s.start != 0) breaks.push_back(s.start);
      line = int64_t(s.full);
    } else {
      if (s.start != 0) breaks.push_back(s.start);
      line = u;
    }
  }

  size_t from = 0;
  breaks.push_back(n);
  for (size_t to : breaks) {
    std::string part = utf8_encode(rstrip(piece.substr(from, to - from)));
    out.push_back(truncate_ellipsis(part, width));
    from = to;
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
  cells[0] = std::to_string(v.line);
  if (v.column) (cells[0] += ':') += std::to_string(*v.column);
  cells[1] = severity_name(v.severity);
  cells[2] = v.rule_id;
  cells[3] = v.message;
  if (const RuleMeta* meta = lookup(v.rule_id)) {
    if (meta->confidence != "high") cells[2] += "\n(" + meta->confidence + " conf.)";
    if (!meta->section.empty() && meta->section != "internal") cells[3] += " (see " + meta->section + ")";
  }
  cells[4] = v.suggestion.value_or("");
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
  size_t widest = 0, current = 0;
  // Counting lead bytes is counting code points in valid UTF-8.
  for (char c : text) {
    if (c == '\n') {
      widest = std::max(widest, current);
      current = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++current;
    }
  }
  return std::max(widest, current);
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
  std::vector<std::string> lines;
  std::u32string cps = utf8_decode(text);
  for (std::u32string_view piece : split_lines(cps)) {
    if (width == 0)
      lines.push_back(utf8_encode(piece));
    else
      wrap_piece(piece, width, lines);
  }
  return lines;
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
    row.clear();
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

  std::vector<std::vector<std::string>> cells(ncols);
  for (size_t r = 0; r < row_count; ++r) {
    row.clear();
    row_at(r, row);
    size_t height = 0;
    for (size_t c = 0; c < ncols; ++c) {
      cells[c] = wrap_cell(c < row.size() ? std::string_view(row[c]) : std::string_view(), widths[c] - 2);
      height = std::max(height, cells[c].size());
    }
    for (size_t l = 0; l < height; ++l) {
      out += "\u2502";
      for (size_t c = 0; c < ncols; ++c) {
        std::string_view text = l < cells[c].size() ? std::string_view(cells[c][l]) : std::string_view();
        out += ' ';
        put_justified(text, widths[c] - 2, headers[c].right);
        out += " \u2502";
      }
      out += "\n";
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
