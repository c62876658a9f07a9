#pragma once
#include <functional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "engine/registry.hpp"
#include "intake/intake.hpp"
#include "report/report.hpp"

namespace zop {

struct Category {
  const char* id;
  const char* title;
};
const std::vector<Category>& categories();  // the sixteen categories in fixed order

// Runs every registered rule, on default_rule_threads() threads.
ComplianceReport run(const ToolConfig& config, const ParsedDocument& doc);

// One thread per core.
unsigned default_rule_threads();

// What an entry beyond the module adds to a run; the module adds nothing.
struct RunExtras {
  // Findings of the project rules (ZOP-PROJECT-001/002) from following the
  // manuscript's \input/\bibliography references. They are post-processed
  // like any rule's findings: ignored with their rule, suppressed, overridden.
  std::vector<Violation> project_findings;
  // Sees every rule's findings after suppression, once per rule that ran, in
  // rule order and on the calling thread, and removes those it hides (a
  // baseline). A rule whose findings are all hidden counts as passed.
  std::function<void(std::vector<Violation>&)> hide;
};

// The rule tables a run draws from; `run` uses the registry. Tests hand in
// their own rows to observe dispatch and post-processing. The rules run on
// up to `threads` threads; the report is the same for any number.
struct RuleTables {
  const std::vector<TexRuleEntry>& tex;
  const std::vector<BibRuleEntry>& bib;
  const std::vector<DocRuleEntry>& doc;
};
ComplianceReport run(const ToolConfig& config, const ParsedDocument& doc, const RuleTables& rules,
                     unsigned threads = 1, const RunExtras& extras = {});

// "['a', 'b']" — items are not escaped.
std::string python_list_repr(const std::vector<std::string>& items);

}  // namespace zop
