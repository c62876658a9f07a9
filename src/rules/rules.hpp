// Every rule of the system. A rule is a free function over read-only input
// that reports through its context; it keeps no state and never fails.
// Rules not yet moved to the context still use the older shapes below, which
// return their findings; the registry accepts both.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bib/model.hpp"
#include "report/report.hpp"
#include "rules/context.hpp"
#include "tex/node.hpp"

namespace zop {

using TexDocRef = std::pair<std::string, const ParsedTex*>;
using TexLineIndexRef = std::pair<std::string, const LineIndex*>;

// Older shape of a per-file TeX rule: it returns its findings instead of reporting them through a
// context, and gets the code width as a plain parameter.
#define ZOP_TEX_RULE(f) std::vector<Violation> f(std::string_view path, const ParsedTex& doc, uint32_t code_width)
// Older shape of a bibliography rule: it gets the bib file's text as code points, its parsed
// library, the tex_like node sequences and each TeX file's line index paired with a name.
#define ZOP_BIB_RULE(f) \
  std::vector<Violation> f(std::string_view path, const std::u32string& chars, const bib::Library& library, \
                           const std::vector<Slots>& tex_like, \
                           const std::vector<TexLineIndexRef>& line_indexes)
// Older shape of a rule over all TeX documents at once, each given as a name paired with a pointer
// to its parse.
#define ZOP_DOC_RULE(f) std::vector<Violation> f(const std::vector<TexDocRef>& docs)

// preamble
void check_pre_001(TexContext& ctx);
void check_pre_002(TexContext& ctx);
void check_pre_003(TexContext& ctx);
void check_pre_004(TexContext& ctx);
void check_pre_005(TexContext& ctx);
void check_pre_006(TexContext& ctx);
void check_pre_007(TexContext& ctx);
void check_pre_008(TexContext& ctx);

// structure
void check_struct_001(TexContext& ctx);
// Flags section-like titles spelled "Acknowledgement(s)"; a fix that drops the e is offered only
// when the word lies inside the macro's own text.
void check_struct_002(TexContext& ctx);
// Flags a section inside an appendix environment whose title is only "Appendix" or "Appendices",
// ignoring case and outer blanks.
void check_struct_003(TexContext& ctx);
void check_struct_004(TexContext& ctx);
void check_struct_005(TexContext& ctx);
// Asks for a page break when the first appendix environment comes after the first \bibliography
// and none of the four break macros lies between them.
void check_struct_006(TexContext& ctx);

// markup
void check_markup_001(TexContext& ctx);
void check_markup_002(TexContext& ctx);
void check_markup_003(TexContext& ctx);
void check_markup_004(TexContext& ctx);

// citations
void check_cite_002(DocsContext& ctx);
void check_cite_003(TexContext& ctx);
void check_cite_004(TexContext& ctx);

// crossrefs
void check_xref_001(TexContext& ctx);
void check_xref_002(TexContext& ctx);
void check_xref_003(TexContext& ctx);
void check_xref_004(DocsContext& ctx);
void check_xref_005(DocsContext& ctx);
void check_xref_006(TexContext& ctx);
void check_xref_007(TexContext& ctx);

// capitalization
void check_cap_001(DocsContext& ctx);
void check_cap_002(TexContext& ctx);
void check_cap_004(TexContext& ctx);

// typography
void check_typo_001(TexContext& ctx);
void check_typo_002(TexContext& ctx);
void check_typo_003(TexContext& ctx);
void check_typo_004(TexContext& ctx);

// operators
void check_oper_001(TexContext& ctx);
void check_oper_002(TexContext& ctx);
void check_oper_003(TexContext& ctx);
void check_oper_004(DocsContext& ctx);

// code_style
void check_code_001(TexContext& ctx);
void check_code_002(TexContext& ctx);
void check_code_003(TexContext& ctx);

// code_width
void check_width_001(TexContext& ctx);

// house_style
void check_house_001(TexContext& ctx);
void check_house_002(BibContext& ctx);
void check_house_003(TexContext& ctx);

// abbreviations
void check_abbr_001(TexContext& ctx);

// naming
void check_name_001(TexContext& ctx);
void check_name_002(BibContext& ctx);

// bibtex
void check_bibtex_001(BibContext& ctx);
void check_bibtex_002(BibContext& ctx);
void check_bibtex_003(BibContext& ctx);
void check_bibtex_004(BibContext& ctx);
void check_bibtex_005(BibContext& ctx);

// references
void check_refs_001(BibContext& ctx);
void check_refs_003(BibContext& ctx);
void check_refs_004(BibContext& ctx);
void check_refs_005(BibContext& ctx);
void check_refs_006(BibContext& ctx);
void check_refs_007(BibContext& ctx);

}  // namespace zop
