#include "rules/context.hpp"

#include "rules/toolkit.hpp"

namespace zop {

void RuleContext::report_in(const TexFacts& doc, size_t position, std::optional<std::string> suggestion,
                            std::optional<Fix> fix) {
  auto [line, col] = doc.lines().lineno_colno(position);
  out_.push_back(make_violation(doc.path(), line, col + 1, rule_id_, std::move(suggestion), std::move(fix)));
}

void RuleContext::report_line(std::string_view path, uint32_t line, std::optional<uint32_t> column,
                              std::optional<std::string> suggestion, std::optional<Fix> fix) {
  out_.push_back(make_violation(path, line, column, rule_id_, std::move(suggestion), std::move(fix)));
}

void RuleContext::report_entry(std::string_view path, const bib::Entry& entry, std::optional<std::string> suggestion,
                               std::optional<Fix> fix) {
  out_.push_back(make_violation(path, entry.line + 1, std::nullopt, rule_id_, std::move(suggestion), std::move(fix)));
}

}  // namespace zop
