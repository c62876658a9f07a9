// The rule registry: one row per rule, with its call shape and flags.
#include "engine/registry.hpp"

#include "rules/rules.hpp"

namespace zop {

// Each constructor sets just one of the two pointers, so a non-null check means the rule reports
// through the context itself. Otherwise the list-returning form gets the path, parsed document and
// code width from the context, and each of its findings is moved into the context, so both forms
// end up reporting the same way.
void TexRule::operator()(TexContext& ctx) const {
  if (check) return check(ctx);
  for (Violation& v : returns_list(ctx.path(), ctx.doc(), ctx.code_width())) ctx.add(std::move(v));
}

// The list form of a BibTeX rule gets the path, the decoded characters and the library, plus two
// run-wide tables, the trees and the LaTeX line-index references; the context form gets the
// context itself, which holds them.
void BibRule::operator()(BibContext& ctx) const {
  if (check) return check(ctx);
  for (Violation& v : returns_list(ctx.path(), ctx.chars(), ctx.library(), ctx.run().trees(), ctx.run().line_index_refs()))
    ctx.add(std::move(v));
}

// A document-wide rule in the list form sees only the run's document references, not any single
// file.
void DocRule::operator()(DocsContext& ctx) const {
  if (check) return check(ctx);
  for (Violation& v : returns_list(ctx.run().doc_refs())) ctx.add(std::move(v));
}

// The table is a function-local static, so it is built once on the first call and later calls
// return the same vector. Each check function converts to a TexRule through the constructor
// matching its pointer type, and the third column says which inputs the rule reads.
const std::vector<TexRuleEntry>& tex_rules() {
  static const std::vector<TexRuleEntry> TEX_RULES = {
      {"ZOP-WIDTH-001", check_width_001, TexInputs::Latex},
      {"ZOP-CODE-001", check_code_001, TexInputs::LatexAndRmd},
      {"ZOP-CODE-002", check_code_002, TexInputs::LatexAndRmd},
      {"ZOP-CODE-003", check_code_003, TexInputs::LatexAndRmd},
      {"ZOP-ABBR-001", check_abbr_001, TexInputs::LatexAndRmd},
      {"ZOP-TYPO-001", check_typo_001, TexInputs::LatexAndRmd},
      {"ZOP-TYPO-002", check_typo_002, TexInputs::LatexAndRmd},
      {"ZOP-TYPO-003", check_typo_003, TexInputs::LatexAndRmd},
      {"ZOP-TYPO-004", check_typo_004, TexInputs::LatexAndRmd},
      {"ZOP-CAP-002", check_cap_002, TexInputs::LatexAndRmd},
      {"ZOP-CAP-004", check_cap_004, TexInputs::LatexAndRmd},
      {"ZOP-OPER-001", check_oper_001, TexInputs::LatexAndRmd},
      {"ZOP-OPER-002", check_oper_002, TexInputs::LatexAndRmd},
      {"ZOP-HOUSE-001", check_house_001, TexInputs::LatexAndRmd},
      {"ZOP-HOUSE-003", check_house_003, TexInputs::LatexAndRmd},
      {"ZOP-NAME-001", check_name_001, TexInputs::LatexAndRmd},
      {"ZOP-CITE-003", check_cite_003, TexInputs::LatexAndRmd},
      {"ZOP-CITE-004", check_cite_004, TexInputs::LatexAndRmd},
      {"ZOP-MARKUP-001", check_markup_001, TexInputs::LatexAndRmd},
      {"ZOP-MARKUP-002", check_markup_002, TexInputs::LatexAndRmd},
      {"ZOP-MARKUP-003", check_markup_003, TexInputs::LatexAndRmd},
      {"ZOP-MARKUP-004", check_markup_004, TexInputs::LatexAndRmd},
      {"ZOP-XREF-001", check_xref_001, TexInputs::LatexAndRmd},
      {"ZOP-XREF-002", check_xref_002, TexInputs::LatexAndRmd},
      {"ZOP-XREF-003", check_xref_003, TexInputs::LatexAndRmd},
      {"ZOP-XREF-006", check_xref_006, TexInputs::LatexAndRmd},
      {"ZOP-XREF-007", check_xref_007, TexInputs::LatexAndRmd},
      {"ZOP-STRUCT-001", check_struct_001, TexInputs::Latex},
      {"ZOP-STRUCT-002", check_struct_002, TexInputs::Latex},
      {"ZOP-STRUCT-003", check_struct_003, TexInputs::Latex},
      {"ZOP-STRUCT-004", check_struct_004, TexInputs::Latex},
      {"ZOP-STRUCT-005", check_struct_005, TexInputs::Latex},
      {"ZOP-STRUCT-006", check_struct_006, TexInputs::Latex},
      {"ZOP-OPER-003", check_oper_003, TexInputs::LatexRequired},
      {"ZOP-PRE-001", check_pre_001, TexInputs::LatexRequired},
      {"ZOP-PRE-002", check_pre_002, TexInputs::LatexRequired},
      {"ZOP-PRE-003", check_pre_003, TexInputs::LatexRequired},
      {"ZOP-PRE-004", check_pre_004, TexInputs::LatexRequired},
      {"ZOP-PRE-005", check_pre_005, TexInputs::LatexRequired},
      {"ZOP-PRE-006", check_pre_006, TexInputs::LatexRequired},
      {"ZOP-PRE-007", check_pre_007, TexInputs::LatexRequired},
      {"ZOP-PRE-008", check_pre_008, TexInputs::LatexRequired},
  };
  return TEX_RULES;
}

// BibTeX rows have no input column, unlike the LaTeX rows, and are built once in the same way.
const std::vector<BibRuleEntry>& bib_rules() {
  static const std::vector<BibRuleEntry> BIB_RULES = {
      {"ZOP-BIBTEX-001", check_bibtex_001},
      {"ZOP-BIBTEX-002", check_bibtex_002},
      {"ZOP-BIBTEX-003", check_bibtex_003},
      {"ZOP-BIBTEX-004", check_bibtex_004},
      {"ZOP-BIBTEX-005", check_bibtex_005},
      {"ZOP-NAME-002", check_name_002},
      {"ZOP-HOUSE-002", check_house_002},
      {"ZOP-REFS-001", check_refs_001},
      {"ZOP-REFS-003", check_refs_003},
      {"ZOP-REFS-004", check_refs_004},
      {"ZOP-REFS-005", check_refs_005},
      {"ZOP-REFS-006", check_refs_006},
      {"ZOP-REFS-007", check_refs_007},
  };
  return BIB_RULES;
}

// Document-wide rules, built once like the other two tables; a check function of either DocRule
// form fits a row.
const std::vector<DocRuleEntry>& doc_rules() {
  static const std::vector<DocRuleEntry> DOC_RULES = {
      {"ZOP-CAP-001", check_cap_001},
      {"ZOP-CITE-002", check_cite_002},
      {"ZOP-OPER-004", check_oper_004},
      {"ZOP-XREF-004", check_xref_004},
      {"ZOP-XREF-005", check_xref_005},
  };
  return DOC_RULES;
}

}  // namespace zop
