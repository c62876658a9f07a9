#include "engine/engine.hpp"

#include "catalogue/catalogue.hpp"

namespace zop {

const std::vector<Category>& categories() {
  static const std::vector<Category> CATEGORIES = {
      {"preamble", "Preamble"},         {"structure", "Structure"},
      {"markup", "Markup"},             {"citations", "Citations"},
      {"references", "References"},     {"bibtex", "BibTeX"},
      {"naming", "Naming"},             {"capitalization", "Capitalization"},
      {"typography", "Typography"},     {"abbreviations", "Abbreviations"},
      {"code_style", "Code style"},     {"code_width", "Code width"},
      {"operators", "Operators"},       {"crossrefs", "Cross-references"},
      {"house_style", "House style"},   {"project", "Project"},
  };
  return CATEGORIES;
}

std::string python_list_repr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += "'" + items[i] + "'";
  }
  return out + "]";
}

// Placeholder until the engine lands: an empty report with the category rows.
ComplianceReport run(const ToolConfig& config, const ParsedDocument&) {
  ComplianceReport r;
  r.tool_version = "1.2.0";
  r.journal_id = config.journal;
  for (const auto& c : categories()) {
    CategorySummary s;
    s.category_id = c.id;
    s.title = c.title;
    s.recall = RecallStat{};
    r.categories.push_back(std::move(s));
  }
  r.rule_set = rule_set();
  r.coverage = &directives();
  return r;
}

}  // namespace zop
