#include "bib/model.hpp"

namespace zop::bib {

const Field* Entry::field(std::string_view name) const {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
  for (const Field& f : fields) {
    if (f.name.size() != name.size()) continue;
    bool eq = true;
    for (size_t i = 0; i < name.size() && eq; ++i) eq = lower(f.name[i]) == lower(name[i]);
    if (eq) return &f;
  }
  return nullptr;
}

// Placeholder until the BibTeX parser lands.
Library parse(std::string_view) { return {}; }

}  // namespace zop::bib
