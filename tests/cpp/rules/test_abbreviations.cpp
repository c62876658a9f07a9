// Abbreviation rule ZOP-ABBR-001.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

Want abbrev(uint32_t line, uint32_t column, size_t start, const std::string& written, const std::string& plain) {
  return Want{line, column, "Replace '" + written + "' with '" + plain + "' (uppercase, no periods).",
              WantFix{start, start + written.size(), plain,
                      "Normalize abbreviation '" + written + "' to canonical '" + plain + "'."}};
}

}  // namespace

TEST(AbbreviationRule, DottedCapitals) {
  const auto* R = "ZOP-ABBR-001";
  const auto F = check_abbr_001;
  run_tex_cases({
      {R, F, "made in the U.S.A. and sold", {abbrev(1, 13, 12, "U.S.A.", "USA")}},
      {R, F, "A.B.C. is a method", {abbrev(1, 1, 0, "A.B.C.", "ABC")}},
      {R, F, "A.B is", {abbrev(1, 1, 0, "A.B", "AB")}},
      {R, F, "first\nthe E.U.R. and the W.H.O.", {abbrev(2, 5, 10, "E.U.R.", "EUR"), abbrev(2, 20, 25, "W.H.O.", "WHO")}},
      {R, F, "\u00e9t\u00e9 U.S.A. x", {abbrev(1, 5, 4, "U.S.A.", "USA")}},
      // The accepted forms, and matches the pattern never makes.
      {R, F, "in the U.S. and the U.K., the U.N. and the E.U.", {}},
      {R, F, "J. R. Smith wrote", {}},
      {R, F, "the AB.C and ab.c", {}},
      // Initials before a name.
      {R, F, "as J.R. Smith showed", {}},
      {R, F, "as J.R.~Smith showed", {}},
      {R, F, "as J.R.~\\emph{Smith} showed", {abbrev(1, 4, 3, "J.R.", "JR")}},
      // ... or after a surname.
      {R, F, "see Smith, J.R. for this", {}},
      {R, F, "see Smith-Jones, J.R. for this", {}},
      {R, F, "see Smith J.R. (2010) for this", {}},
      {R, F, "see Smith J.R., 2010", {}},
      {R, F, "see Smith J.R.; Jones", {}},
      {R, F, "see Smith J.R.", {}},
      {R, F, "see Smith J.R. for this", {abbrev(1, 11, 10, "J.R.", "JR")}},
      // A lower-case word right after the match: a sentence goes on.
      {R, F, "the U.S.A.is", {}},
      {R, F, "the U.S.A.\u00e9t\u00e9", {}},
      // A tie and a lower-case word: reported; a tie and a capitalised word: initials.
      {R, F, "the U.S.A.~today", {abbrev(1, 5, 4, "U.S.A.", "USA")}},
      {R, F, "the U.S.A. \t~Today", {}},
      // The windows are cut on character boundaries; the one after a match
      // stops before a character its 30 bytes would split.
      {R, F, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
             "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9  Smith, A.B.",
       {}},
      {R, F, "A.B." + std::string(29, ' ') + "\u00e9", {abbrev(1, 1, 0, "A.B.", "AB")}},
      {R, F, "Smith A.B." + std::string(29, ' ') + "\u00e9", {}},
      // Only prose is examined.
      {R, F, "\\code{U.S.A.} \\section{U.S.A.} $U.S.A.$ \\label{U.S.A.}", {}},
  });
}
