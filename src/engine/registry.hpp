// Static tables naming every rule the engine can call.
#pragma once
#include <vector>

#include "rules/rules.hpp"

namespace zop {

using TexRuleFn = std::vector<Violation> (*)(std::string_view, const ParsedTex&, uint32_t);
using BibRuleFn = std::vector<Violation> (*)(std::string_view, const std::u32string&, const bib::Library&,
                                             const std::vector<const std::vector<Node>*>&,
                                             const std::vector<TexLineIndexRef>&);
using DocRuleFn = std::vector<Violation> (*)(const std::vector<TexDocRef>&);

struct TexRuleEntry {
  const char* id;
  TexRuleFn fn;
  bool requires_latex;
  bool includes_rmd;
};
struct BibRuleEntry {
  const char* id;
  BibRuleFn fn;
};
struct DocRuleEntry {
  const char* id;
  DocRuleFn fn;
};

const std::vector<TexRuleEntry>& tex_rules();  // TEX_RULES: 42 rows
const std::vector<BibRuleEntry>& bib_rules();  // BIB_RULES: 13 rows
const std::vector<DocRuleEntry>& doc_rules();  // the document-wide table: 5 rows

}  // namespace zop
