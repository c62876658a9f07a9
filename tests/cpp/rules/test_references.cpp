// Reference rules ZOP-REFS-001, -003 ... -007: one table per rule, each row a
// .bib text (and the LaTeX sources citing it) with the findings it must give.
// None of these rules attaches a fix.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {
const std::nullopt_t NO_COLUMN = std::nullopt;
}  // namespace

TEST(ReferenceRules, Year) {
  auto add = [](const std::string& key) { return "Add a year field to entry " + key + "."; };
  run_bib_cases({
      {"ZOP-REFS-001", check_refs_001, "@misc{a, title = {T}}\n@misc{b, YEAR = {}}\n@misc{c, crossref = {a}}", {},
       {{1, NO_COLUMN, add("'a'")}}},
      {"ZOP-REFS-001", check_refs_001, "\n@book{, title = {T}}", {}, {{2, NO_COLUMN, add("'<unknown>'")}}},
      // Only cited entries, keys matched ignoring case.
      {"ZOP-REFS-001", check_refs_001, "@misc{a}\n@misc{B}", {"\\cite{b}"}, {{2, NO_COLUMN, add("'B'")}}},
      {"ZOP-REFS-001", check_refs_001, "@misc{it's}", {"\\nocite{*}"}, {{1, NO_COLUMN, add("\"it's\"")}}},
  });
}

TEST(ReferenceRules, Doi) {
  auto add = [](const std::string& key) { return "Add a doi field to entry " + key + " if one is available."; };
  run_bib_cases({
      {"ZOP-REFS-003", check_refs_003, "@article{old, year = {1998}}", {}, {}},
      {"ZOP-REFS-003", check_refs_003, "@article{new, year = {2015}}", {}, {{1, NO_COLUMN, add("'new'")}}},
      {"ZOP-REFS-003", check_refs_003, "@Article{y2k, year = 2000}", {}, {{1, NO_COLUMN, add("'y2k'")}}},
      {"ZOP-REFS-003", check_refs_003, "@book{p, year = {in press}}", {}, {{1, NO_COLUMN, add("'p'")}}},
      {"ZOP-REFS-003", check_refs_003, "@manual{n, title = {T}}", {}, {{1, NO_COLUMN, add("'n'")}}},
      // The first run of four digits decides: 1999 here, so no finding.
      {"ZOP-REFS-003", check_refs_003, "@incollection{r, year = {c. 1999/2004}}", {}, {}},
      // Digits of other scripts count as int() reads them (1998 in Devanagari).
      {"ZOP-REFS-003", check_refs_003, "@article{d, year = {\u0967\u096f\u096f\u096e}}", {}, {}},
      {"ZOP-REFS-003", check_refs_003, "@inproceedings{x, DOI = {10.1/x}, year = 2020}", {}, {}},
      {"ZOP-REFS-003", check_refs_003, "@misc{m, year = 2020}\n@phdthesis{t, year = 2020}", {}, {}},
  });
}

TEST(ReferenceRules, MarkupInTitlesAndNotes) {
  auto lang = [](const std::string& l, const std::string& where, const std::string& key) {
    return "Wrap '" + l + "' in \\proglang{" + l + "} in the " + where + " of entry " + key + ".";
  };
  auto pkg = [](const std::string& p, const std::string& key) {
    return "Wrap '" + p + "' in \\pkg{" + p + "} in the title of entry " + key + ".";
  };
  auto leading = [](const std::string& n, const std::string& key) {
    return "The leading identifier '" + n + "' looks like a package name; wrap it in \\pkg{" + n +
           "} in the title of entry " + key + ".";
  };
  run_bib_cases({
      {"ZOP-REFS-004", check_refs_004, "@book{k, title = {Time Series Analysis with R}}", {},
       {{1, NO_COLUMN, lang("R", "title", "'k'")}}},
      {"ZOP-REFS-004", check_refs_004, "@book{k, title = {Time Series Analysis with \\proglang{R}}}", {}, {}},
      {"ZOP-REFS-004", check_refs_004,
       "@manual{k, title = {zoo: S3 Infrastructure for Regular and Irregular Time Series}}", {},
       {{1, NO_COLUMN, pkg("zoo", "'k'")}}},
      {"ZOP-REFS-004", check_refs_004, "@manual{k, title = {mypkg: Tools}}", {}, {{1, NO_COLUMN, leading("mypkg", "'k'")}}},
      // A stop word or a language before the colon is no package name; markup
      // at the start ends the check.
      {"ZOP-REFS-004", check_refs_004,
       "@misc{a, title = {The: End}}\n@misc{b, title = {\\pkg{irsmooth}: Robust}}\n@misc{c, title = {{Stan}: Go}}", {},
       {{3, NO_COLUMN, lang("Stan", "title", "'c'")}}},
      // The earlier mention wins; at the same place the byte-wise smaller term.
      {"ZOP-REFS-004", check_refs_004, "@misc{k, title = {From Stata and SAS}}", {},
       {{1, NO_COLUMN, lang("Stata", "title", "'k'")}}},
      {"ZOP-REFS-004", check_refs_004, "@misc{k, title = {C++11 Primer}}", {}, {{1, NO_COLUMN, lang("C", "title", "'k'")}}},
      // Plain braces are unwrapped; a bare macro becomes a blank, name and all.
      {"ZOP-REFS-004", check_refs_004, "@misc{k, title = {Using {Python}}}", {},
       {{1, NO_COLUMN, lang("Python", "title", "'k'")}}},
      {"ZOP-REFS-004", check_refs_004, "@misc{k, title = {Using \\R and \\Stan}}", {}, {}},
      // Notes are checked for languages only, in a second pass after all
      // titles, so one entry can have both findings.
      {"ZOP-REFS-004", check_refs_004,
       "@misc{a, title = {Plots in R}, note = {The R Journal}}\n@misc{b, title = {ggplot2 Book}, note = {with zoo}}",
       {},
       {{1, NO_COLUMN, lang("R", "title", "'a'")},
        {2, NO_COLUMN, pkg("ggplot2", "'b'")},
        {1, NO_COLUMN, lang("R", "note field", "'a'")}}},
      {"ZOP-REFS-004", check_refs_004, "@misc{, title = {}, note = {In Julia}}", {},
       {{1, NO_COLUMN, lang("Julia", "note field", "'<unknown>'")}}},
  });
}

TEST(ReferenceRules, AbbreviatedJournals) {
  const std::string EXPAND = "Expand the journal name (e.g., 'J. Zoplin Meth.' \u2192 'Journal of Zoplin Methods').";
  run_bib_cases({
      {"ZOP-REFS-005", check_refs_005, "@article{a, journal = {J. Zoplin Meth.}}", {}, {{1, NO_COLUMN, EXPAND}}},
      {"ZOP-REFS-005", check_refs_005, "@article{a, journal = {Comput Stat Data An}}", {}, {{1, NO_COLUMN, EXPAND}}},
      {"ZOP-REFS-005", check_refs_005, "@article{a, journal = {Statistics in Medicine}}", {}, {}},
      {"ZOP-REFS-005", check_refs_005, "@article{a, journal = {Applied Stat}}", {}, {}},
      // Macros are stripped first: \emph{Ann.} still reads Ann.
      {"ZOP-REFS-005", check_refs_005, "@article{a, journal = {\\emph{Ann.} of Things}}", {}, {{1, NO_COLUMN, EXPAND}}},
      {"ZOP-REFS-005", check_refs_005, "@article{a, journal = {}}", {}, {}},
  });
}

TEST(ReferenceRules, TitleStyle) {
  const std::string FIRST = "Capitalize the first word of the title.";
  const std::string COLON = "Capitalize the first word after ':' in the title.";
  auto principal = [](const std::string& list) {
    return "Capitalize the principal words in the title (found lowercase: " + list + ").";
  };
  run_bib_cases({
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {zoo}}", {}, {}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {a new method}}", {}, {{1, NO_COLUMN, FIRST}}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {Method: an overview}}", {}, {{1, NO_COLUMN, COLON}}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {Methods for the analysis of longitudinal data}}", {},
       {{1, NO_COLUMN, principal("'analysis', 'longitudinal', 'data'")}}},
      // At most three, as written, with the punctuation kept.
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {Some (quick) wins, many losses, more draws}}", {},
       {{1, NO_COLUMN, principal("'(quick)', 'wins,', 'many'")}}},
      // Markup at the start, or a package-like prefix, excuses a lower-case start.
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {{\\pkg{zoo}}: An Overview}}", {}, {}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {mypkg: Tools for Plots}}", {}, {}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {Tools: \\pkg{mypkg} in Use}}", {}, {}},
      // Markup, nested too, is removed before looking for lower-case words;
      // r_packages and stop words are no candidates.
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {Plots With \\emph{\\pkg{ggplot2} made} About ggplot2}}", {},
       {}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {A Guide to \\LaTeX{} for beginners}}", {},
       {{1, NO_COLUMN, principal("'beginners'")}}},
  });
}

TEST(ReferenceRules, JournalTitleCase) {
  auto cap = [](const std::string& key) {
    return "Capitalize the principal words of the journal title in entry " + key + ".";
  };
  run_bib_cases({
      {"ZOP-REFS-007", check_refs_007, "@article{a, journal = {Journal of the American Statistical Association}}", {},
       {}},
      {"ZOP-REFS-007", check_refs_007, "@article{a, journal = {Journal of statistical planning}}", {},
       {{1, NO_COLUMN, cap("'a'")}}},
      {"ZOP-REFS-007", check_refs_007, "@article{a, journal = {journal of Econometrics}}", {},
       {{1, NO_COLUMN, cap("'a'")}}},
      // Abbreviated names are left to ZOP-REFS-005; hyphens and slashes split words.
      {"ZOP-REFS-007", check_refs_007, "@article{a, journal = {J. of statistical planning}}", {}, {}},
      {"ZOP-REFS-007", check_refs_007, "@article{a, journal = {Bio-metrika and Stats/{\\em and} More}}", {},
       {{1, NO_COLUMN, cap("'a'")}}},
      {"ZOP-REFS-007", check_refs_007, "@article{a, journal = {Annals (of) Stats}}", {}, {}},
  });
}

TEST(ReferenceRules, HostileTitlesStayLinear) {
  // A 1 MB title and a title of 10 000 nested markup macros: both rules that
  // rewrite titles finish in one pass.
  std::string words;
  while (words.size() < (1u << 20)) words += "lower case words ";
  std::string nested;
  for (int i = 0; i < 10000; ++i) nested += "\\emph{";
  nested += "x";
  for (int i = 0; i < 10000; ++i) nested += "}";
  std::string braces(10000, '{');
  braces += "deep";
  braces += std::string(10000, '}');
  run_bib_cases({
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {Title " + nested + " end}}", {}, {}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {Deep " + braces + " Title}}", {},
       {{1, NO_COLUMN, "Capitalize the principal words in the title (found lowercase: 'deep')."}}},
      {"ZOP-REFS-004", check_refs_004, "@misc{a, title = {" + words + "R}}", {},
       {{1, NO_COLUMN, "Wrap 'R' in \\proglang{R} in the title of entry 'a'."}}},
      {"ZOP-REFS-006", check_refs_006, "@misc{a, title = {" + words + "}}", {},
       {{1, NO_COLUMN, "Capitalize the first word of the title."}}},
  });
}
