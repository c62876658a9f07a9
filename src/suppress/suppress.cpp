#include "suppress/suppress.hpp"

namespace zop {

// Placeholder until suppression comments land: nothing is ever suppressed.
SuppressionIndex build_index(const ParsedDocument&) { return {}; }
std::map<uint32_t, std::set<std::string>> directive_lines(std::string_view) { return {}; }
std::set<std::string> parse_directive_args(std::string_view) { return {}; }

bool is_suppressed(const SuppressionIndex& index, const Violation& v) {
  auto f = index.find(v.file);
  if (f == index.end()) return false;
  auto l = f->second.find(v.line);
  if (l == f->second.end()) return false;
  return l->second.count("*") || l->second.count(v.rule_id);
}

}  // namespace zop
