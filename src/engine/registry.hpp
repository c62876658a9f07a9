// Static tables naming every rule the engine can call.
#pragma once
#include <vector>

#include "rules/context.hpp"
#include "rules/rules.hpp"

namespace zop {

using TexCheck = void (*)(TexContext&);
using BibCheck = void (*)(BibContext&);
using DocCheck = void (*)(DocsContext&);

// The argument lists rules had before the rule context; a row may still name
// such a rule, and it runs exactly as before.
using TexRuleFn = std::vector<Violation> (*)(std::string_view, const ParsedTex&, uint32_t);
using BibRuleFn = std::vector<Violation> (*)(std::string_view, const std::u32string&, const bib::Library&,
                                             const std::vector<Slots>&,
                                             const std::vector<TexLineIndexRef>&);
using DocRuleFn = std::vector<Violation> (*)(const std::vector<TexDocRef>&);

// A rule of either form, called through its context.
struct TexRule {
  constexpr TexRule(TexCheck f) : check(f) {}
  constexpr TexRule(TexRuleFn f) : returns_list(f) {}
  void operator()(TexContext& ctx) const;
  TexCheck check = nullptr;
  TexRuleFn returns_list = nullptr;
};
struct BibRule {
  constexpr BibRule(BibCheck f) : check(f) {}
  constexpr BibRule(BibRuleFn f) : returns_list(f) {}
  void operator()(BibContext& ctx) const;
  BibCheck check = nullptr;
  BibRuleFn returns_list = nullptr;
};
struct DocRule {
  constexpr DocRule(DocCheck f) : check(f) {}
  constexpr DocRule(DocRuleFn f) : returns_list(f) {}
  void operator()(DocsContext& ctx) const;
  DocCheck check = nullptr;
  DocRuleFn returns_list = nullptr;
};

// Which documents a LaTeX rule reads.
enum class TexInputs : uint8_t {
  // Each .tex / .Rnw input. Without one, the rule counts as applied with no
  // findings whenever the run has some other input.
  Latex,
  // Each .tex / .Rnw input, then every R Markdown segment.
  LatexAndRmd,
  // Each .tex / .Rnw input; without one the rule is skipped as a format
  // mismatch, since nothing else can stand in for a real LaTeX source.
  LatexRequired,
};

struct TexRuleEntry {
  const char* id;
  TexRule fn;
  TexInputs reads;
};
struct BibRuleEntry {
  const char* id;
  BibRule fn;
};
struct DocRuleEntry {
  const char* id;
  DocRule fn;
};

const std::vector<TexRuleEntry>& tex_rules();  // TEX_RULES
const std::vector<BibRuleEntry>& bib_rules();  // BIB_RULES
const std::vector<DocRuleEntry>& doc_rules();  // the document-wide table

}  // namespace zop
