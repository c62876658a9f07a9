// Naming rules: canonical language names in prose; publishers and journals
// of the cited entries.
#include <gtest/gtest.h>

#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

// Wrong spellings in prose are replaced by their canonical forms. Calls, paths, code and math give
// nothing, as do hyphenated compounds such as SPLUS-like.
TEST(NamingLanguages, CanonicalSpellingInProse) {
  auto n001 = [](std::string tex, std::vector<Want> want) -> TexCase {
    return {"ZOP-NAME-001", check_name_001, std::move(tex), std::move(want)};
  };
  auto canonical = [](uint32_t line, uint32_t col, size_t pos, const std::string& w, const std::string& c) -> Want {
    return {line, col, "Use canonical form '" + c + "' instead of '" + w + "'.",
            WantFix{pos, pos + w.size(), c, "Replace '" + w + "' with canonical '" + c + "'."}};
  };
  // The last row shows that four blanks before the parenthesis take java out of the call test, so
  // it is reported as prose.
  run_tex_cases({
      n001("Code written in FORTRAN and matlab.",
           {canonical(1, 17, 16, "FORTRAN", "Fortran"), canonical(1, 29, 28, "matlab", "MATLAB")}),
      n001("Fortran, MATLAB, Matlab and S-Plus.", {}),
      n001("java(x), java (y), java  (z) and SPLUS-like", {}),
      n001("see http://java.org/java and \\code{java} and $java$", {}),
      n001("\u00e9\u00e9\nuse java now", {canonical(2, 5, 7, "java", "Java")}),
      n001("java    (z)", {canonical(1, 1, 0, "java", "Java")}),  // the call test reads four characters
  });
}

TEST(NamingPublishers, PublisherAndJournalOfCitedEntries) {
  // Bib rows add the LaTeX sources; citations in them pick which entries are checked. Findings
  // carry only a line, with no column.
  auto n002 = [](std::string bib, std::vector<std::string> tex, std::vector<Want> want) -> BibCase {
    return {"ZOP-NAME-002", check_name_002, std::move(bib), std::move(tex), std::move(want)};
  };
  // The fix covers the value without the blanks inside its braces. "@book{a,\n" plus "  publisher
  // = { " is 25 characters, so Wiley spans 25..30. Adding " },\n" and "  journal = {" gives 47..51
  // for JASA.
  const std::string wiley = "@book{a,\n  publisher = { Wiley },\n  journal = {JASA}\n}\n";
  // The fix offsets also work for quoted values: "Springer, Berlin" on the second entry spans
  // 64..80 of the whole text.
  run_bib_cases({
      n002(wiley, {},
           {{1, std::nullopt, "Replace publisher 'Wiley' with 'John Wiley & Sons'.",
             WantFix{25, 30, "John Wiley & Sons", "use canonical form 'John Wiley & Sons'"}},
            {1, std::nullopt, "Replace journal 'JASA' with 'Journal of the American Statistical Association'.",
             WantFix{47, 51, "Journal of the American Statistical Association",
                     "use canonical form 'Journal of the American Statistical Association'"}}}),
      n002("@book{a, publisher = {Springer-Verlag}, journal = {Journal of the American Statistical Association}}",
           {}, {}),
      n002("@book{a, publisher = {Springer New York}}\n@book{b, publisher = \"Springer, Berlin\"}\n", {},
           {{1, std::nullopt, "Replace publisher 'Springer New York' with 'Springer-Verlag'.",
             WantFix{22, 39, "Springer-Verlag", "use canonical form 'Springer-Verlag'"}},
            {2, std::nullopt, "Replace publisher 'Springer, Berlin' with 'Springer-Verlag'.",
             WantFix{64, 80, "Springer-Verlag", "use canonical form 'Springer-Verlag'"}}}),
      // A value assembled with # cannot be located as written: no fix.
      n002("@book{a, journal = \"Annals of \" # \"Statistics\"}", {},
           {{1, std::nullopt, "Replace journal 'Annals of Statistics' with 'The Annals of Statistics'.",
             std::nullopt}}),
      // With LaTeX sources, only cited entries are checked (key case ignored).
      n002("@book{a, publisher = {Wiley}}\n@book{B, publisher = {Wiley}}\n", {"\\citep[p.~5]{b}"},
           {{2, std::nullopt, "Replace publisher 'Wiley' with 'John Wiley & Sons'.",
             WantFix{52, 57, "John Wiley & Sons", "use canonical form 'John Wiley & Sons'"}}}),
  });
}
