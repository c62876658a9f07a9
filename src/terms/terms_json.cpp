// The naming catalogue as shipped. The document is data, not code: keep it a
// JSON object with exactly these six keys, laid out with two-space indentation.
#include "terms/terms.hpp"

namespace zop {

// Returns a view of a static constant, so the text stays valid for the whole run and every call
// yields the same characters; shared_terms parses it once, on first use, and parse_terms throws
// InternalError if its shape is wrong.
std::string_view terms_json() {
  // A raw string literal keeps the JSON as written, with no escaping, so quotes, ampersands and
  // slashes in names need no care; only the closing delimiter sequence must never appear inside
  // the document.
  static constexpr std::string_view TERMS_JSON = R"json({
  "languages": [
    "C",
    "C++",
    "Fortran",
    "Java",
    "Julia",
    "MATLAB",
    "Matlab",
    "Python",
    "R",
    "S-PLUS",
    "S-Plus",
    "SAS",
    "Stan",
    "Stata"
  ],
  "r_packages": [
    "MASS",
    "ggplot2",
    "knitr",
    "mgcv",
    "pscl",
    "quantreg",
    "sandwich",
    "xts",
    "zoo"
  ],
  "canonical": {
    "FORTRAN": "Fortran",
    "JAVA": "Java",
    "SPLUS": "S-Plus",
    "Splus": "S-Plus",
    "fortran": "Fortran",
    "java": "Java",
    "matlab": "MATLAB",
    "splus": "S-Plus"
  },
  "publisher_canonical": {
    "Chapman and Hall": "Chapman & Hall/CRC",
    "Chapman and Hall/CRC": "Chapman & Hall/CRC",
    "John Wiley": "John Wiley & Sons",
    "Springer": "Springer-Verlag",
    "Springer Science+Business Media": "Springer-Verlag",
    "Wiley": "John Wiley & Sons"
  },
  "journal_canonical": {
    "Annals of Statistics": "The Annals of Statistics",
    "Annals of statistics": "The Annals of Statistics",
    "JASA": "Journal of the American Statistical Association",
    "Journal of the Royal Statistical Society Series B": "Journal of the Royal Statistical Society B",
    "Journal of the Royal Statistical Society, Series B": "Journal of the Royal Statistical Society B"
  },
  "publisher_prefix_canonical": [
    [
      "Springer",
      "Springer-Verlag"
    ]
  ]
}
)json";
  return TERMS_JSON;
}

}  // namespace zop
