/*
 * Builds self-contained HTML reports from a ComplianceReport and escapes text for them.
 * render_html picks the author view, which groups findings by file into one table per file, or the
 * reviewer view, which shows per-category results, recall and coverage gaps. Every piece of report
 * text goes through append_escaped_html, which finds the five replaced bytes with next_special
 * (sixteen bytes at a time where SSE2 is available) and copies the runs between them whole. The
 * author view escapes each rule's repeated cells once and may hand the finished rows to the drain
 * as it goes.
 */
#include "html_output/html_output.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalogue/catalogue.hpp"
#include "terminal/terminal.hpp"

namespace zop {

// The reviewer view is always built whole, so a drain passed with reviewer set is never used.
std::string render_html(const ComplianceReport& report, bool reviewer, const Drain& drain) {
  // Only the author view lists the findings, the part that grows with the
  // input; it is what may go to the drain in pieces.
  return reviewer ? html::render_reviewer(report) : html::render_author(report, drain);
}

namespace {

// Whether a byte is one of the five that HTML escaping replaces.
constexpr std::array<bool, 256> kHtmlSpecial = [] {
  std::array<bool, 256> t{};
  // Iterating as unsigned char keeps each index within 0 to 255, whatever the signedness of char.
  for (unsigned char c : {'"', '&', '\'', '<', '>'}) t[c] = true;
  return t;
}();

// The first byte at or after `i` that escaping replaces, or the end.
size_t next_special(std::string_view s, size_t i) {
  const char* d = s.data();
  const size_t n = s.size();
#if defined(__SSE2__)
  // Compares all sixteen bytes with each of the five characters and packs the result into a 16-bit
  // mask, where bit k is set when byte k matches.
  auto specials = [](__m128i b) {
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')), _mm_cmpeq_epi8(b, _mm_set1_epi8('&'))),
                     _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\'')),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('<')), _mm_cmpeq_epi8(b, _mm_set1_epi8('>')))));
    return unsigned(_mm_movemask_epi8(hits));
  };
  // The lowest set bit marks the first match in the block, so __builtin_ctz of the mask gives its
  // offset from i.
  for (; i + 16 <= n; i += 16)
    if (const unsigned mask = specials(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i))))
      return i + size_t(__builtin_ctz(mask));
  // The last bytes: one load ending at the end, the bytes already passed
  // shifted out.
  if (i < n && n >= 16) {
    // Example: with n = 20, the loop stops at i = 16, so this loads bytes 4 to 19, and shifting by
    // 16 - 4 = 12 drops bytes 4 to 15, leaving bit 0 for byte 16.
    const unsigned mask = specials(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + n - 16))) >> (i - (n - 16));
    return mask ? i + size_t(__builtin_ctz(mask)) : n;
  }
#endif
  while (i < n && !kHtmlSpecial[static_cast<unsigned char>(d[i])]) ++i;
  return i;
}

}  // namespace

void append_escaped_html(std::string& out, std::string_view text) {
  // The five replaced characters are ASCII, so a byte-wise copy leaves every
  // multi-byte UTF-8 sequence intact; the runs between them go in whole.
  size_t from = 0;
  // `from` marks the start of the run not yet copied. Example: for "a<b", i = 1 appends "a" and
  // "&lt;" and sets from = 2, then next_special returns 3, the size, and the tail appends "b".
  for (size_t i = next_special(text, 0); i < text.size(); i = next_special(text, i + 1)) {
    const char* entity;
    switch (text[i]) {
      case '"': entity = "&#34;"; break;
      case '&': entity = "&amp;"; break;
      case '\'': entity = "&#39;"; break;
      case '<': entity = "&lt;"; break;
      // next_special stops only at the five bytes, so by elimination the default case is '>'.
      default: entity = "&gt;"; break;
    }
    out.append(text, from, i - from);
    out += entity;
    from = i + 1;
  }
  // Copies the tail after the last replaced byte, or the whole text when nothing was replaced.
  out.append(text, from, std::string_view::npos);
}

std::string escape_html(std::string_view text) {
  std::string out;
  // The extra eighth is only a size hint for the entities' growth; a text with more replacements
  // still grows the string as needed.
  out.reserve(text.size() + text.size() / 8);
  append_escaped_html(out, text);
  return out;
}

namespace html {
namespace {

// The sev- and loc, rid, none and ok classes are the ones render_author writes. A severity whose
// name has no sev- rule here is shown without colour.
constexpr const char* kAuthorStyle =
    "  body { font-family: -apple-system, Segoe UI, Roboto, sans-serif; margin: 2rem; color: #222; }\n"
    "  h1 { margin-top: 0; }\n"
    "  h2 { border-bottom: 1px solid #ccc; padding-bottom: 0.25rem; margin-top: 2rem; }\n"
    "  table { border-collapse: collapse; width: 100%; margin-top: 0.5rem; }\n"
    "  th, td { border: 1px solid #ddd; padding: 0.4rem 0.6rem; text-align: left; vertical-align: top; "
    "font-size: 0.9rem; }\n"
    "  th { background: #f5f5f5; }\n"
    "  .sev-error { color: #b00020; font-weight: 600; }\n"
    "  .sev-warning { color: #b8860b; font-weight: 600; }\n"
    "  .loc { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; white-space: nowrap; }\n"
    "  .rid { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; }\n"
    "  .none { color: #888; font-style: italic; }\n"
    "  .ok { color: #2a7a2a; font-weight: 600; }\n";

// The status- rules cover only the names PASS, FAIL and SKIPPED; any other status name written by
// render_reviewer gets no styling.
constexpr const char* kReviewerStyle =
    "  body { font-family: -apple-system, Segoe UI, Roboto, sans-serif; margin: 2rem; color: #222; }\n"
    "  h1 { margin-top: 0; }\n"
    "  table { border-collapse: collapse; width: 100%; margin-top: 0.5rem; }\n"
    "  th, td { border: 1px solid #ddd; padding: 0.5rem 0.75rem; font-size: 0.95rem; }\n"
    "  th { background: #f5f5f5; text-align: left; }\n"
    "  .num { text-align: right; font-variant-numeric: tabular-nums; }\n"
    "  .status-PASS { color: #2a7a2a; font-weight: 600; }\n"
    "  .status-FAIL { color: #b00020; font-weight: 600; }\n"
    "  .status-SKIPPED { color: #777; font-weight: 600; }\n"
    "  .overall { font-size: 1.6rem; margin-top: 1rem; }\n"
    "  .overall.none { color: #777; }\n";

// Links the guide section only when the rule is known, has a non-empty section other than
// "internal" and has a URL; every other case shows the "internal" placeholder.
void append_section_cell(std::string& out, const Violation& v) {
  const RuleMeta* meta = lookup(v.rule_id);
  if (meta && !meta->section.empty() && meta->section != "internal" && meta->url) {
    out += "<a href=\"";
    append_escaped_html(out, *meta->url);
    out += "\">";
    append_escaped_html(out, meta->section);
    out += "</a>";
  } else {
    out += "<span class=\"none\">internal</span>";
  }
}

// An absent or empty suggestion is shown as a muted em dash, so the cell is never blank.
void append_suggestion_cell(std::string& out, const Violation& v) {
  if (v.suggestion && !v.suggestion->empty())
    append_escaped_html(out, *v.suggestion);
  else
    out += "<span class=\"none\">\u2014</span>";
}

void append_number(std::string& out, uint32_t n) {
  // Sixteen bytes are more than enough for the ten digits of the largest uint32_t.
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, size_t(res.ptr - buf));
}

// The footer sentences, one escaped line each, joined by line breaks.
std::string footer_html(const ComplianceReport& report) {
  // Splits the footer on '\n', drops a trailing '\r' from each line, escapes each line and joins
  // the lines with <br>. Example: "a\r\nb" gives "a<br>b".
  const std::string text = term::author_footer_text(report);
  std::string out;
  size_t start = 0;
  bool first = true;
  // An empty footer gives an empty string. A final newline ends the loop because start then equals
  // the size, so no trailing <br> is written.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) out += "<br>";
    out += escape_html(line);
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace

// The baseline's path and versions are escaped; the three counts are digits only.
std::string baseline_note(const ComplianceReport& report) {
  if (!report.baseline) return {};
  const BaselineSummary& b = *report.baseline;
  std::string out = "<p class=\"note\">Baseline: " + std::to_string(b.matched) + " findings hidden by " +
                    escape_html(b.path) + " (" + std::to_string(b.stale) + " stale, " +
                    std::to_string(b.unevaluated) + " unevaluated)";
  // The recorded version comes from a baseline file, so it is escaped like
  // everything else read from outside; real versions (dates) are unchanged by it.
  if (b.ruleset_version && report.rule_set.version && *b.ruleset_version != *report.rule_set.version)
    out += " \u2014 written for rule set " + escape_html(*b.ruleset_version) + ", current " +
           escape_html(*report.rule_set.version) + "; run --update-baseline";
  return out + "</p>\n";
}

// Everything up to and including the opening <body> line; `title` is already escaped.
std::string document_head(const std::string& title, const char* style) {
  // The style sheet is inserted unescaped, so callers must pass one of the constant sheets above.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
         "</title>\n<style>\n" + style + "</style>\n</head>\n<body>\n";
}

std::string render_author(const ComplianceReport& report, const Drain& drain) {
  // Escaped once and used in both the title and the heading.
  const std::string journal = escape_html(report.journal_id);
  std::string out = document_head("zop-lint report \u2014 " + journal, kAuthorStyle);
  out += "<h1>zop-lint report</h1>\n<p>Journal: <strong>";
  out += journal;
  out += "</strong> \u00b7 Tool version: <code>";
  out += escape_html(report.tool_version);
  out += "</code></p>\n";

  if (report.violations.empty()) {
    out += "\n<p class=\"ok\">No violations found.</p>\n\n";
  } else {
    out += "\n";
    // Group by file in byte order; a stable sort keeps report order inside a group.
    std::vector<const Violation*> order;
    order.reserve(report.violations.size());
    for (const auto& v : report.violations) order.push_back(&v);
    // Sorting on std::string's operator< gives byte order, and it makes each file's findings
    // contiguous so the loop below can cut them into groups.
    std::stable_sort(order.begin(), order.end(),
                     [](const Violation* a, const Violation* b) { return a->file < b->file; });
    // The cells from the rule id to the section repeat for every finding of
    // a rule (with its usual message): escaped once per rule.
    struct RuleCells {
      std::string_view message;
      std::string text;
    };
    // Keyed by rule id; each entry keeps the message it was built for and the cell text running
    // from the end of the severity cell to the start of the suggestion cell.
    std::unordered_map<std::string, RuleCells> rule_texts;
    auto rule_cells = [&rule_texts](const Violation& v) -> const std::string& {
      const std::string_view message = v.message;
      auto [it, fresh] = rule_texts.try_emplace(v.rule_id);
      RuleCells& cells = it->second;
      // Reuse requires the same message storage, compared by pointer and size, not by content. An
      // equal message at another address only causes a rebuild, which gives the same text.
      if (!fresh && cells.message.data() == message.data() && cells.message.size() == message.size()) return cells.text;
      cells.message = message;
      std::string& t = cells.text;
      // Starts by closing the severity cell and ends by opening the suggestion cell, so the cached
      // text fits between the severity name and the suggestion.
      t.assign("</td>\n      <td class=\"rid\">");
      append_escaped_html(t, v.rule_id);
      t += "</td>\n      <td>";
      append_escaped_html(t, message);
      t += "</td>\n      <td>";
      append_section_cell(t, v);
      t += "</td>\n      <td>";
      return t;
    };
    // Only the inner loop advances i, so each pass of the outer loop starts at the first finding
    // of the next file.
    for (size_t i = 0; i < order.size();) {
      // Taken by reference into the report's own finding, which stays unchanged for the whole
      // render.
      const std::string& file = order[i]->file;
      out += "\n<h2>";
      append_escaped_html(out, file);
      out +=
          "</h2>\n<table>\n  <thead>\n    "
          "<tr><th>Line:Col</th><th>Severity</th><th>Rule</th><th>Message</th><th>Section</th><th>Suggestion</th></tr>"
          "\n  </thead>\n  <tbody>\n  ";
      // Runs while the file name is equal, which after the sort covers exactly that file's group.
      for (; i < order.size() && order[i]->file == file; ++i) {
        const Violation& v = *order[i];
        const char* sev = severity_name(v.severity);
        out += "\n    \n    <tr>\n      <td class=\"loc\">";
        append_number(out, v.line);
        // The column is optional: a line alone gives "12", and with a column it gives "12:5".
        if (v.column) {
          out += ':';
          append_number(out, *v.column);
        }
        out += "</td>\n      <td class=\"sev-";
        out += sev;
        out += "\">";
        out += sev;
        out += rule_cells(v);
        append_suggestion_cell(out, v);
        out += "</td>\n    </tr>\n  ";
        // Each row is finished before this point, so any piece the drain takes ends at a row
        // boundary.
        drain_full_piece(out, drain);
      }
      out += "\n  </tbody>\n</table>\n";
    }
    out += "\n\n";
  }

  // The footer and the baseline note follow the tables and close the body, with or without
  // findings.
  out += "<p class=\"note\">";
  out += footer_html(report);
  out += "</p>\n";
  out += baseline_note(report);
  out += "</body>\n</html>\n";
  return out;
}

std::string render_reviewer(const ComplianceReport& report) {
  const std::string journal = escape_html(report.journal_id);
  std::string out = document_head("zop-lint compliance \u2014 " + journal, kReviewerStyle);
  out += "<h1>Journal compliance \u2014 ";
  out += journal;
  out += "</h1>\n<p>Tool version: <code>";
  out += escape_html(report.tool_version);
  out +=
      "</code></p>\n<table>\n  <thead>\n    <tr><th>Category</th><th>Status</th><th class=\"num\">Applied</th>"
      "<th class=\"num\">Passed</th><th>Recall</th></tr>\n  </thead>\n  <tbody>\n  ";

  // Zero when the rule set has no recall run; it is passed to each category's recall label.
  const uint32_t min_plants = report.rule_set.recall ? report.rule_set.recall->min_plants : 0;
  for (const auto& c : report.categories) {
    const char* status = status_name(c.status);
    out += "\n    <tr>\n      <td>";
    out += escape_html(c.title);
    out += "</td>\n      <td class=\"status-";
    out += status;
    out += "\">";
    out += status;
    out += "</td>\n      <td class=\"num\">";
    out += std::to_string(c.rules_applied);
    out += "</td>\n      <td class=\"num\">";
    out += std::to_string(c.rules_passed);
    out += "</td>\n      <td>";
    // A category without recall data shows "n/a".
    out += escape_html(c.recall ? c.recall->label(min_plants) : std::string("n/a"));
    out += "</td>\n    </tr>\n  ";
  }
  out += "\n  </tbody>\n</table>\n\n";

  if (report.compliance_percentage)
    out += "<p class=\"overall\">Overall: <strong>" +
           term::format_percentage(*report.compliance_percentage) + "</strong></p>\n";
  else
    out += "<p class=\"overall none\">Overall: n/a</p>\n";
  out += "\n";

  if (report.rule_set.recall) out += "<p class=\"note\">" + escape_html(term::measured_recall_line(report)) + "</p>\n";

  // The section appears only with non-empty coverage. The gap table is skipped when there are no
  // gaps, but the counts note is always written.
  if (report.coverage && !report.coverage->empty()) {
    out += "<h2>Not checked by zop-lint</h2>\n";
    std::vector<const CoverageDirectiveData*> gap_rows = gaps(*report.coverage);
    if (!gap_rows.empty()) {
      out +=
          "<table class=\"coverage\">\n  <thead>\n    <tr><th>Directive</th><th>Status</th><th>Provision</th></tr>\n"
          "  </thead>\n  <tbody>\n  ";
      for (const CoverageDirectiveData* d : gap_rows) {
        out += "\n    <tr>\n      <td>";
        out += escape_html(d->id);
        out += "</td>\n      <td>";
        // Any status other than "partial" is shown as "not checked".
        out += d->status == "partial" ? "partial" : "not checked";
        out += "</td>\n      <td>";
        out += escape_html(d->provision);
        out += "</td>\n    </tr>\n  ";
      }
      out += "\n  </tbody>\n</table>\n";
    }
    // The counts line is escaped along with the fixed sentence around it.
    out += "<p class=\"note\">" +
           escape_html("Run zop-lint coverage for the full matrix (" + counts_line(*report.coverage) + ").") +
           "</p>\n";
  }

  out += baseline_note(report);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace html
}  // namespace zop
