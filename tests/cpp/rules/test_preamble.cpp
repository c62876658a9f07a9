// Preamble rules ZOP-PRE-001 ... ZOP-PRE-008.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {
const std::string ZOP = "\\documentclass[article]{zop}\n";  // 29 code points with its line feed
const char* USE_ZOP = "Use \\documentclass[article]{zop} (or codesnippet / bookreview / softwarereview).";
// Appended to each unknown-option message, after the list of options found.
const char* ALLOWED = ". Allowed: article, codesnippet, bookreview, softwarereview (optionally with shortnames, nozop).";
}  // namespace

// Without any \documentclass there is no finding. The class name is matched with case, so Zop is
// reported at its own line and column (2, 3). Unknown options are listed in the order written,
// with duplicates kept, and one holding an apostrophe is shown in double quotes.
TEST(PreambleRules, ClassAndOptions) {
  run_tex_cases({
      {"ZOP-PRE-001", check_pre_001, "\\section{Intro}", {}},
      {"ZOP-PRE-001", check_pre_001, "\\documentclass{article}", {{1, 1, USE_ZOP}}},
      {"ZOP-PRE-001", check_pre_001, "%\n  \\documentclass[article]{Zop}", {{2, 3, USE_ZOP}}},
      {"ZOP-PRE-001", check_pre_001, "\\documentclass[article,shortnames]{zop}", {}},
      {"ZOP-PRE-001", check_pre_001, "\\documentclass{zop}", {}},
      {"ZOP-PRE-001", check_pre_001, "\\documentclass[twocolumn, article]{zop}",
       {{1, 1, std::string("Unknown zop class option(s): ['twocolumn']") + ALLOWED}}},
      {"ZOP-PRE-001", check_pre_001, "\\documentclass[a4,article,a4, it's]{zop}",
       {{1, 1, std::string("Unknown zop class option(s): ['a4', 'a4', \"it's\"]") + ALLOWED}}},
      // Only the first declaration counts.
      {"ZOP-PRE-001", check_pre_001, "\\documentclass{zop}\n\\documentclass{book}", {}},
  });
}

TEST(PreambleRules, AddressAbstractKeywords) {
  const char* ADDRESS = "Add \\Address{...} in the preamble with author affiliation and e-mail.";
  const char* ABSTRACT = "Add \\Abstract{...} in the preamble with the paper's abstract.";
  const char* ABSTRACT_PH = "Replace the zop.cls placeholder text with the actual abstract.";
  const char* KEYWORDS = "Add \\Keywords{...} in the preamble with comma-separated keywords.";
  const char* KEYWORDS_PH = "Replace the zop.cls placeholder text with the actual keywords.";
  run_tex_cases({
      {"ZOP-PRE-002", check_pre_002, "\n\n" + ZOP, {{1, 1, ADDRESS}}},
      {"ZOP-PRE-002", check_pre_002, ZOP + "\\Address{Somewhere}", {}},
      {"ZOP-PRE-002", check_pre_002, "\\documentclass[article,nozop]{zop}", {}},
      {"ZOP-PRE-002", check_pre_002, "\\documentclass{article}", {}},
      {"ZOP-PRE-004", check_pre_004, "\\documentclass[article,nozop]{zop}", {{1, 1, ABSTRACT}}},
      {"ZOP-PRE-004", check_pre_004, ZOP + "\\Abstract{An abstract is required.}", {{2, 1, ABSTRACT_PH}}},
      {"ZOP-PRE-004", check_pre_004, ZOP + "\\Abstract{We fit \\emph{models}.}", {}},
      {"ZOP-PRE-004", check_pre_004, "\\Abstract{An abstract is required.}", {}},
      {"ZOP-PRE-005", check_pre_005, ZOP, {{1, 1, KEYWORDS}}},
      // Markup inside the text does not hide the placeholder.
      {"ZOP-PRE-005", check_pre_005, ZOP + "  \\Keywords{At least one \\emph{keyword} is required}",
       {{2, 3, KEYWORDS_PH}}},
      {"ZOP-PRE-005", check_pre_005, ZOP + "  \\Keywords{At least one keyword is required}", {{2, 3, KEYWORDS_PH}}},
      {"ZOP-PRE-005", check_pre_005, ZOP + "\\Keywords{smoothing, \\proglang{R}}", {}},
  });
}

// An accent macro such as \" does not count as markup. In the plain form, dashes disappear and
// math loses its dollar signs but keeps its macros: "\title{Fitting $\alpha$ Models}" is 31
// characters, so the insertion goes at 29 + 31 = 60.
TEST(PreambleRules, PlainTitle) {
  const char* S = "\\title{} contains LaTeX markup; add a \\Plaintitle{} with the markup-free form for PDF metadata.";
  // The zero-width insertion starts with a line feed, so the companion lands on its own line after
  // the title.
  auto insert = [](size_t at, const std::string& plain) {
    return WantFix{at, at, "\n\\Plaintitle{" + plain + "}", "insert \\Plaintitle{" + plain + "}"};
  };
  run_tex_cases({
      // The fix goes right after the title's closing brace (29 + 30).
      {"ZOP-PRE-003", check_pre_003, ZOP + "\\title{The \\emph{foo} Package}\n",
       {{2, 1, S, insert(59, "The foo Package")}}},
      {"ZOP-PRE-003", check_pre_003, ZOP + "\\title{Na\\\"ive Bayes}", {}},
      {"ZOP-PRE-003", check_pre_003, ZOP + "\\title{A -- B}", {{2, 1, S, insert(43, "A B")}}},
      {"ZOP-PRE-003", check_pre_003, ZOP + "\\title{Fitting $\\alpha$ Models}",
       {{2, 1, S, insert(60, "Fitting \\alpha Models")}}},
      {"ZOP-PRE-003", check_pre_003, ZOP + "\\title{The \\emph{foo} Package}\\Plaintitle{The foo Package}", {}},
      {"ZOP-PRE-003", check_pre_003, "\\documentclass[nozop]{zop}\n\\title{The \\emph{foo} Package}", {}},
      // Nothing plain to offer: the finding has no fix.
      {"ZOP-PRE-003", check_pre_003, ZOP + "\\title{\\LaTeX}", {{2, 1, S}}},
  });
}

// Each fix replaces the whole argument content, starting just after the opening brace: 13 for
// \Plainauthor{ and 12 for \Plaintitle{. In the two-line row, the second argument starts at 19 +
// 12 = 31, and "B--C" becomes "BC".
TEST(PreambleRules, PlainCompanionsArePlain) {
  const char* T = "Strip LaTeX macros from \\Plaintitle{}: PDF metadata must be plain text.";
  const char* A = "Strip LaTeX macros from \\Plainauthor{}: PDF metadata must be plain text.";
  const char* K = "Strip LaTeX macros from \\Plainkeywords{}: PDF metadata must be plain text.";
  const std::string D = "strip markup from \\Plain*{}";
  run_tex_cases({
      {"ZOP-PRE-006", check_pre_006, "\\Plainauthor{Jane Doe \\and John Roe}", {}},
      {"ZOP-PRE-006", check_pre_006, "\\Plainauthor{\\textbf{Jane}}", {{1, 1, A, WantFix{13, 26, "Jane", D}}}},
      {"ZOP-PRE-006", check_pre_006, "\\Plaintitle{A $x$}\n\\Plaintitle{B--C}",
       {{1, 1, T, WantFix{12, 17, "A x", D}}, {2, 1, T, WantFix{31, 35, "BC", D}}}},
      // Grouped by companion name, then document order.
      {"ZOP-PRE-006", check_pre_006, "\\Plainkeywords{\\pkg{a}}\\Plaintitle{\\emph{b}}",
       {{1, 24, T, WantFix{35, 43, "b", D}}, {1, 1, K, WantFix{15, 22, "a", D}}}},
      {"ZOP-PRE-006", check_pre_006, "\\Plaintitle{\\LaTeX}", {{1, 1, T}}},
      // A companion inside another one's argument is covered by the outer fix.
      {"ZOP-PRE-006", check_pre_006, "\\Plaintitle{\\Plainauthor{\\emph{x}}}", {{1, 1, T, WantFix{12, 34, "x", D}}}},
      // An unclosed group keeps all of its content inside the fix span.
      {"ZOP-PRE-006", check_pre_006, "\\Plaintitle{\\emph{x}", {{1, 1, T, WantFix{12, 20, "x", D}}}},
      // A tie is reported as markup, but the fix writes the space it prints as.
      {"ZOP-PRE-006", check_pre_006, "\\Plainauthor{Jeffrey S.~Racine}",
       {{1, 1, A, WantFix{13, 30, "Jeffrey S. Racine", D}}}},
      {"ZOP-PRE-006", check_pre_006, "\\Plainauthor{a~b~}", {{1, 1, A, WantFix{13, 17, "a b", D}}}},
  });
}

TEST(PreambleRules, PlainAuthorAndKeywordsCompanions) {
  const char* A = "\\author{} contains LaTeX markup; add a \\Plainauthor{} with the markup-free form for PDF metadata.";
  const char* K =
      "\\Keywords{} contains LaTeX markup; add a \\Plainkeywords{} with the markup-free form for PDF metadata.";
  auto author_fix = [](size_t at, const std::string& plain) {
    return WantFix{at, at, "\n\\Plainauthor{" + plain + "}", "Insert \\Plainauthor{" + plain + "} after \\author{}."};
  };
  run_tex_cases({
      // 29 + "\author{Jane Doe \And John Roe}" (31)
      {"ZOP-PRE-007", check_pre_007, ZOP + "\\author{Jane Doe \\And John Roe}",
       {{2, 1, A, author_fix(60, "Jane Doe, John Roe")}}},
      {"ZOP-PRE-007", check_pre_007, ZOP + "\\author{Jane Doe\\\\Uni \\AND John Roe\\\\Inst}",
       {{2, 1, A, author_fix(71, "Jane DoeUni, John RoeInst")}}},
      {"ZOP-PRE-007", check_pre_007, ZOP + "\\author{\\And Jane \\and \\textbf{Doe} ,}",
       {{2, 1, A, author_fix(67, "Jane, Doe")}}},
      {"ZOP-PRE-007", check_pre_007, ZOP + "\\author{Jane Doe and John Roe}", {}},
      {"ZOP-PRE-007", check_pre_007, ZOP + "\\author{Jane \\And John}\\Plainauthor{Jane, John}", {}},
      {"ZOP-PRE-007", check_pre_007, "\\documentclass[article,nozop]{zop}\\author{Jane \\And John}", {}},
      {"ZOP-PRE-008", check_pre_008, ZOP + "\\Keywords{\\proglang{R}, smoothing}",
       {{2, 1, K,
         WantFix{63, 63, "\n\\Plainkeywords{R, smoothing}", "Insert \\Plainkeywords{R, smoothing} after \\Keywords{}."}}}},
      {"ZOP-PRE-008", check_pre_008, ZOP + "\\Keywords{smoothing, R}", {}},
  });
}
