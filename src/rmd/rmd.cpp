#include "rmd/rmd.hpp"

namespace zop {

// Placeholder until the R Markdown front end lands.
ParsedRmdFileDoc parse_rmd_source(std::string_view path, std::string_view) {
  ParsedRmdFileDoc d;
  d.path = std::string(path);
  return d;
}

}  // namespace zop
