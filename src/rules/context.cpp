/*
 * Each report method converts its location into a file, line and optional column and passes it to
 * push, which appends a Violation to the caller's vector stamped with the rule id, severity and
 * catalogue title. The rule's catalogue row is fetched on the first report and cached in meta_, so
 * a rule with no row throws only once it reports something.
 */
#include "rules/context.hpp"

#include "catalogue/catalogue.hpp"
#include "rules/toolkit.hpp"

namespace zop {

void RuleContext::push(std::string_view path, uint32_t line, std::optional<uint32_t> column,
                       std::optional<std::string>&& suggestion, std::optional<Fix>&& fix) {
  // A rule reports many findings under one id: its row is looked up once.
  if (!meta_) {
    meta_ = lookup(rule_id_);
    if (!meta_) throw InternalError("unknown rule_id " + std::string(rule_id_));
  }
  // Findings are appended to the vector the caller owns, in the order the rule reports them.
  Violation& v = out_.emplace_back();
  v.file.assign(path);
  v.line = line;
  v.column = column;
  v.rule_id.assign(rule_id_);
  v.severity = meta_->severity;
  v.message = MessageText::lasting(meta_->title);  // the catalogue lives as long as the process
  v.suggestion = std::move(suggestion);
  v.fix = std::move(fix);
}

void RuleContext::report_in(const TexFacts& doc, size_t position, std::optional<std::string> suggestion,
                            std::optional<Fix> fix) {
  auto [line, col] = doc.lines().lineno_colno(position);
  // The column from lineno_colno is 0-based; adding one gives the 1-based column used everywhere
  // else.
  push(doc.path(), line, col + 1, std::move(suggestion), std::move(fix));
}

void RuleContext::report_line(std::string_view path, uint32_t line, std::optional<uint32_t> column,
                              std::optional<std::string> suggestion, std::optional<Fix> fix) {
  push(path, line, column, std::move(suggestion), std::move(fix));
}

void RuleContext::report_entry(std::string_view path, const bib::Entry& entry, std::optional<std::string> suggestion,
                               std::optional<Fix> fix) {
  // Adding one gives the 1-based line number that report_line also takes.
  push(path, entry.line + 1, std::nullopt, std::move(suggestion), std::move(fix));
}

}  // namespace zop
