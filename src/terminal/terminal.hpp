// Plain-text report: box-drawn tables, 120-column rule lines, a few summary
// sentences. Never coloured from the module.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "report/drain.hpp"
#include "report/report.hpp"

namespace zop {

// The whole terminal report for the configured view.
// With a drain, the text may go to it in pieces as it is written; what is
// returned is what follows the last piece.
std::string render_terminal(const ComplianceReport& report, const ToolConfig& config, bool color = false,
                            const Drain& drain = {});

namespace term {

// The longest line any table or rule line may take, in code points.
inline constexpr size_t kLineWidth = 120;

// A cell is its text; it may hold line feeds, each starting a new line.
using Cell = std::string;

struct Column {
  std::string title;
  bool no_wrap = false;  // keeps its natural width when the table is too wide
  bool right = false;    // body cells right-justified (titles never are)
};

// All widths are counted in Unicode code points.
std::string render_with_color(const ComplianceReport& report, const ToolConfig& config, bool color,
                              const Drain& drain = {});
std::string render_table(const std::optional<std::string>& title, const std::vector<Column>& headers,
                         const std::vector<std::vector<Cell>>& rows);
// The same table appended to `out`, its rows made on demand: row_at(i, cells)
// sets the cells of row i (fewer cells than columns leave the rest empty).
// `cells` comes holding the previous row's cells, emptied, so that a source
// that sizes the list and assigns its cells reuses their room.
// Each row is asked for twice, once to measure the columns and once to lay
// it out, so a table of any length is never held whole; with a drain, `out`
// goes to it between rows once it holds a piece.
using RowSource = std::function<void(size_t row, std::vector<Cell>& cells)>;
void render_table_into(std::string& out, const std::optional<std::string>& title, const std::vector<Column>& headers,
                       size_t row_count, const RowSource& row_at, const Drain& drain = {});
// Narrows the widest wrap-able columns until the widths (each including its
// two padding spaces) fit a 120-column table.
void collapse_widths(std::vector<size_t>& widths, const std::vector<Column>& headers);
size_t measure_cell(std::string_view text);
std::vector<std::string> wrap_cell(std::string_view text, size_t width);
std::string truncate_ellipsis(std::string_view text, size_t width);
std::string justify(std::string_view text, size_t width, bool right);
std::string rule_line(std::string_view title);

// How a finding's file is shown: relative to the working directory when it
// lies under it (links resolved), otherwise as given.
std::string display_path(const std::string& path);

std::string author_footer_text(const ComplianceReport& report);
std::string measured_recall_line(const ComplianceReport& report);  // needs a recall run

// "87.5%": exactly one decimal.
std::string format_percentage(double value);

}  // namespace term
}  // namespace zop
