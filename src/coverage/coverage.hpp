// The journal's individual requirements ("directives"), how far the rules
// cover each, and the summaries the renderers print from that table.
#pragma once
#include <string>
#include <vector>

namespace zop {

struct CoverageDirectiveData {
  std::string id;
  std::string source;    // which document states it: class file, template, style guide, instructions
  std::string location;  // where in that document
  std::string provision;
  std::string status;    // "checked", "partial", "not_checked", or anything else for out of scope
  std::vector<std::string> rules;
  std::string note;
};

// Every directive, in stored order.
const std::vector<CoverageDirectiveData>& directives();

// How many directives have each status; `other` is out of scope.
struct StatusCounts {
  size_t checked = 0;
  size_t partial = 0;
  size_t not_checked = 0;
  size_t other = 0;
};
StatusCounts count_statuses(const std::vector<CoverageDirectiveData>& directives);

// "N checked, N partial, N not checked, N out of scope".
std::string counts_line(const std::vector<CoverageDirectiveData>& directives);
// The sentence closing a report about what the rules cover.
std::string footer_sentence(const std::vector<CoverageDirectiveData>& directives);
// The directives not fully checked: the partial ones, then the unchecked
// ones, each group by id.
std::vector<const CoverageDirectiveData*> gaps(const std::vector<CoverageDirectiveData>& directives);

}  // namespace zop
