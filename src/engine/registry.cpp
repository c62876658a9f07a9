// The rule registry: one row per rule, with its call shape and flags.
#include "engine/registry.hpp"

#include "rules/rules.hpp"

namespace zop {

const std::vector<TexRuleEntry>& tex_rules() {
  static const std::vector<TexRuleEntry> TEX_RULES = {
      {"ZOP-WIDTH-001", check_width_001, false, false},
      {"ZOP-CODE-001", check_code_001, false, true},
      {"ZOP-CODE-002", check_code_002, false, true},
      {"ZOP-CODE-003", check_code_003, false, true},
      {"ZOP-ABBR-001", check_abbr_001, false, true},
      {"ZOP-TYPO-001", check_typo_001, false, true},
      {"ZOP-TYPO-002", check_typo_002, false, true},
      {"ZOP-TYPO-003", check_typo_003, false, true},
      {"ZOP-TYPO-004", check_typo_004, false, true},
      {"ZOP-CAP-002", check_cap_002, false, true},
      {"ZOP-CAP-004", check_cap_004, false, true},
      {"ZOP-OPER-001", check_oper_001, false, true},
      {"ZOP-OPER-002", check_oper_002, false, true},
      {"ZOP-HOUSE-001", check_house_001, false, true},
      {"ZOP-HOUSE-003", check_house_003, false, true},
      {"ZOP-NAME-001", check_name_001, false, true},
      {"ZOP-CITE-003", check_cite_003, false, true},
      {"ZOP-CITE-004", check_cite_004, false, true},
      {"ZOP-MARKUP-001", check_markup_001, false, true},
      {"ZOP-MARKUP-002", check_markup_002, false, true},
      {"ZOP-MARKUP-003", check_markup_003, false, true},
      {"ZOP-MARKUP-004", check_markup_004, false, true},
      {"ZOP-XREF-001", check_xref_001, false, true},
      {"ZOP-XREF-002", check_xref_002, false, true},
      {"ZOP-XREF-003", check_xref_003, false, true},
      {"ZOP-XREF-006", check_xref_006, false, true},
      {"ZOP-XREF-007", check_xref_007, false, true},
      {"ZOP-STRUCT-001", check_struct_001, false, false},
      {"ZOP-STRUCT-002", check_struct_002, false, false},
      {"ZOP-STRUCT-003", check_struct_003, false, false},
      {"ZOP-STRUCT-004", check_struct_004, false, false},
      {"ZOP-STRUCT-005", check_struct_005, false, false},
      {"ZOP-STRUCT-006", check_struct_006, false, false},
      {"ZOP-OPER-003", check_oper_003, true, false},
      {"ZOP-PRE-001", check_pre_001, true, false},
      {"ZOP-PRE-002", check_pre_002, true, false},
      {"ZOP-PRE-003", check_pre_003, true, false},
      {"ZOP-PRE-004", check_pre_004, true, false},
      {"ZOP-PRE-005", check_pre_005, true, false},
      {"ZOP-PRE-006", check_pre_006, true, false},
      {"ZOP-PRE-007", check_pre_007, true, false},
      {"ZOP-PRE-008", check_pre_008, true, false},
  };
  return TEX_RULES;
}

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
