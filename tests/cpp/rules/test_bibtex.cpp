// BibTeX rules ZOP-BIBTEX-001 ... ZOP-BIBTEX-005.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {
// Six authors joined by lower-case " and ", the shortest list ZOP-BIBTEX-004 reports; five authors
// are not reported.
const std::string SIX = "author = {A and B and C and D and E and F}";
// This is the expected suggestion for a long author list. The key is inserted as written, even
// when it is empty.
std::string shortcites(const std::string& key) {
  return "Add the 'shortnames' option to \\documentclass{zop}, or list this key in \\shortcites{" + key + "}.";
}
}  // namespace

TEST(BibtexRules, KeysPresentAndUnique) {
  const char* EMPTY = "Give this entry a non-empty citation key.";
  auto dup = [](const std::string& key) {
    return "Citation key " + key + " is used more than once; rename one (e.g., add a suffix 'a' / 'b').";
  };
  const std::string no_key = "@misc{k}\n@article{,\n  title = {x}}\n";
  run_bib_cases({
      {"ZOP-BIBTEX-001", check_bibtex_001, no_key, {}, {{2, std::nullopt, EMPTY}}},
      {"ZOP-BIBTEX-001", check_bibtex_001, no_key, {"\\cite{k}"}, {}},
      {"ZOP-BIBTEX-001", check_bibtex_001, no_key, {"\\cite{k}", "\\nocite{*}"}, {{2, std::nullopt, EMPTY}}},
      {"ZOP-BIBTEX-002", check_bibtex_002, "@misc{a}\n@misc{a}\n@book{b}\n@misc{a}\n@misc{A}", {},
       {{2, std::nullopt, dup("'a'")}, {4, std::nullopt, dup("'a'")}}},
      // Repeated keys count whether cited or not; empty keys never repeat.
      {"ZOP-BIBTEX-002", check_bibtex_002, "@misc{it's}\n@misc{it's}\n@misc{,}\n@misc{,}", {"\\cite{other}"},
       {{2, std::nullopt, dup("\"it's\"")}}},
  });
}

TEST(BibtexRules, RequiredFields) {
  // Missing fields are joined with " / ", and alternatives such as author|editor are satisfied by
  // either field.
  auto missing = [](const std::string& type, const std::string& list) {
    return "Entry type " + type + " is missing required field(s): " + list + ".";
  };
  // Field names match regardless of case, and an empty value such as year = {} still counts as
  // present. The citation B selects entry b. Reports follow source order, each naming the type as
  // written.
  run_bib_cases({
      {"ZOP-BIBTEX-003", check_bibtex_003, "@Article{k, author = {A}, title = {T}}", {},
       {{1, std::nullopt, missing("'Article'", "journal / year")}}},
      {"ZOP-BIBTEX-003", check_bibtex_003, "@Book{k, editor = {X}, title = {T}, publisher = {P}, year = {2020}}", {},
       {}},
      {"ZOP-BIBTEX-003", check_bibtex_003, "\n  @inbook{k, author = {A}, title = {T}, publisher = {P}}", {},
       {{2, std::nullopt, missing("'inbook'", "chapter|pages / year")}}},
      {"ZOP-BIBTEX-003", check_bibtex_003, "@book{k, title = {T}}", {},
       {{1, std::nullopt, missing("'book'", "author|editor / publisher / year")}}},
      {"ZOP-BIBTEX-003", check_bibtex_003, "@misc{k}", {}, {}},
      {"ZOP-BIBTEX-003", check_bibtex_003, "@ARTICLE{k, Author = {A}, TITLE = {T}, Journal = {J}, year = {}}", {}, {}},
      // Only cited entries are judged when LaTeX sources exist.
      {"ZOP-BIBTEX-003", check_bibtex_003, "@article{a}\n@ARTICLE{b, journal = {J}, year = 1}", {"\\citep{B}"},
       {{2, std::nullopt, missing("'ARTICLE'", "author / title")}}},
      // The type as written is the entry's own, also where entries share a line.
      {"ZOP-BIBTEX-003", check_bibtex_003, "@Misc{a} @ARTICLE{b, title = {T}} @Article{c}", {},
       {{1, std::nullopt, missing("'ARTICLE'", "author / journal / year")},
        {1, std::nullopt, missing("'Article'", "author / title / journal / year")}}},
  });
}

TEST(BibtexRules, LongAuthorListsWithoutLatexSources) {
  // Neither " AND " in capitals nor "andF" separates names, so those lists hold five or fewer
  // authors and pass.
  run_bib_cases({
      {"ZOP-BIBTEX-004", check_bibtex_004, "@misc{six, " + SIX + "}", {}, {{1, std::nullopt, shortcites("six")}}},
      {"ZOP-BIBTEX-004", check_bibtex_004, "@misc{five, author = {A and B and C and D and E}}", {}, {}},
      {"ZOP-BIBTEX-004", check_bibtex_004, "@misc{caps, author = {A and B AND C and D and E and F}}", {}, {}},
      {"ZOP-BIBTEX-004", check_bibtex_004, "@misc{tight, author = {A and B and C and D and E andF}}", {}, {}},
      // An empty key is still reported when there is nothing citing.
      {"ZOP-BIBTEX-004", check_bibtex_004, "@misc{ok}\n@misc{, " + SIX + "}", {}, {{2, std::nullopt, shortcites("")}}},
  });
}

TEST(BibtexRules, LongAuthorListsAtTheCitingCommand) {
  const std::string bib = "@misc{six, " + SIX + "}\n@misc{seven, author = {A and B and C and D and E and F and G}}\n"
                          "@misc{two, author = {A and B}}";
  // Column 3 is where \citep starts after two spaces. In main1.tex, \citet{seven} is 13 characters
  // plus a space, so \citeauthor starts at column 15. The braced \documentclass spans 33
  // characters, which puts \cite at column 34.
  run_bib_cases({
      // Reported once, at the first citation, in the citing document.
      {"ZOP-BIBTEX-004", check_bibtex_004, bib, {"\\documentclass[article]{zop}\n  \\citep[p.~3]{two, six}\n\\cite{six}"},
       {{2, 3u, shortcites("six"), std::nullopt, "main0.tex"}}},
      {"ZOP-BIBTEX-004", check_bibtex_004, bib, {"\\documentclass[article,shortnames]{zop}\\cite{six}"}, {}},
      // The option in any document silences the rule for all of them.
      {"ZOP-BIBTEX-004", check_bibtex_004, bib, {"\\cite{six}", "\\documentclass[shortnames]{zop}"}, {}},
      {"ZOP-BIBTEX-004", check_bibtex_004, bib, {"\\shortcites{six, seven}\\cite{six,seven}"}, {}},
      {"ZOP-BIBTEX-004", check_bibtex_004, bib, {"\\cite{two}", "x\n\\citet{seven} \\citeauthor{six}"},
       {{2, 1u, shortcites("seven"), std::nullopt, "main1.tex"}, {2, 15u, shortcites("six"), std::nullopt, "main1.tex"}}},
      // Keys match exactly; uncited long lists are not reported.
      {"ZOP-BIBTEX-004", check_bibtex_004, bib, {"\\cite{SIX}\\nocite{*}"}, {}},
      // A nested \documentclass is not a class declaration.
      {"ZOP-BIBTEX-004", check_bibtex_004, bib, {"{\\documentclass[shortnames]{zop}}\\cite{six}"},
       {{1, 34u, shortcites("six"), std::nullopt, "main0.tex"}}},
  });
}

TEST(BibtexRules, RepeatedFields) {
  // Duplicate names are compared regardless of case and listed once each, in lower case, joined
  // with ", ". An entry with an empty key is called "this entry". The second case is reported even
  // though the only citation names another key.
  const std::string TAIL = "; BibTeX keeps only the first occurrence and silently drops the rest.";
  run_bib_cases({
      {"ZOP-BIBTEX-005", check_bibtex_005,
       "@misc{ok, title = {A}}\n@article{smith2020, title = {A}, Year = 1, TITLE = {B}, year = 2}", {},
       {{2, std::nullopt, "Remove the duplicate field(s) title, year in entry 'smith2020'" + TAIL}}},
      {"ZOP-BIBTEX-005", check_bibtex_005, "@misc{, note = {a}, note = {b}}", {"\\cite{x}"},
       {{1, std::nullopt, "Remove the duplicate field(s) note in this entry" + TAIL}}},
  });
}
