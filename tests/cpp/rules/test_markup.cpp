// Markup rules: bare language and package names, inline code and sentinels,
// section titles with markup. Each case: input, then the findings it must
// give (line, column, suggestion, fix span and replacement).
#include <gtest/gtest.h>

#include <string>

#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

Want proglang(uint32_t col, const std::string& w) {
  return {1, col, "Wrap '" + w + "' in \\proglang{" + w + "}.",
          WantFix{col - 1, col - 1 + w.size(), "\\proglang{" + w + "}", "wrap " + w + " in \\proglang{}"}};
}
// Builds the expected package finding in the same way as proglang. Line defaults to 1, and the fix
// start is still col - 1, so every call here leaves the name on the first line of its text.
Want pkg(uint32_t col, const std::string& w, uint32_t line = 1) {
  return {line, col, "Wrap '" + w + "' in \\pkg{" + w + "}.",
          WantFix{col - 1, col - 1 + w.size(), "\\pkg{" + w + "}", "wrap " + w + " in \\pkg{}"}};
}

// Pairs a text and its expected findings with the rule id and checker, giving one row for
// run_tex_cases. m002 does the same for ZOP-MARKUP-002.
TexCase m001(std::string tex, std::vector<Want> want) {
  return {"ZOP-MARKUP-001", check_markup_001, std::move(tex), std::move(want)};
}
TexCase m002(std::string tex, std::vector<Want> want) {
  return {"ZOP-MARKUP-002", check_markup_002, std::move(tex), std::move(want)};
}

}  // namespace

TEST(MarkupBareLanguage, NamesAndExceptions) {
  run_tex_cases({
      m001("We use R for this.", {proglang(8, "R")}),
      m001("R. J. Miller wrote it.", {}),                                // an initial
      m001("Figure 3, panel R shows it.", {}),                           // a label word before
      m001("in panels A, B, C and R the effect", {}),                    // an enumeration next to a label word
      m001("in cases A, B, C and R the effect", {proglang(16, "C"), proglang(22, "R")}),  // no label word near
      m001("The C index is high.", {}),                                  // an eponym
      m001("Miller's R is high.", {}),                                   // a possessive
      m001("Miller\u2019s R is high.", {}),
      m001("R-squared and an R-package.", {}),
      m001("Written in C-style code.",
           {{1, 12, "Wrap 'C' in \\proglang{C} (found bare in 'C-style').",
             WantFix{11, 12, "\\proglang{C}", "wrap C in \\proglang{}"}}}),
      m001("Use C++ and Python, not R^2.", {proglang(5, "C++"), proglang(13, "Python")}),
      m001("See R/foo.R and src/R here.", {}),                           // file paths
      m001("See R/foo and x.R here.", {proglang(5, "R")}),               // no extension: not a path
      m001("\\lstset{language=R} x", {}),
      m001("\\begin{lstlisting}[language=R]\nx\n\\end{lstlisting}", {}),
      m001("\\newcommand{\\R}{R}\nR",
           {{2, 1, "Wrap 'R' in \\proglang{R}.", WantFix{19, 20, "\\proglang{R}", "wrap R in \\proglang{}"}}}),
      m001("\\newcommand{\\Rlang}{the R language}", {}),
      m001("  \\def\\x{R} and R again", {}),                             // the whole definition line
      m001("R\\&D and D\\&R", {}),
      m001("a & R & b \\\\\nc &{R}\\\\", {}),                              // table cells
      m001("c & {R} \\\\", {proglang(6, "R")}),  // blanks before the brace: not a bare cell
      m001("a & R is great & b \\\\", {proglang(5, "R")}),
      m001("\\code{R} $R$ \\pkg{R} \\proglang{R}", {}),
      m001("\\emph{R} and {R}", {proglang(7, "R"), proglang(15, "R")}),
      m001("\\begin{thebibliography}{9}\\bibitem{x} R and C++.\\end{thebibliography}",
           {proglang(45, "C++")}),                                       // one letter in the bibliography
  });
}

// A package name used as a common noun gives nothing. Title findings sit at column 1 of the \title
// line and carry no fix. For 'ggplot2-based', the suggestion names the whole compound, but the fix
// covers only offsets 10..17.
TEST(MarkupBarePackage, NamesSandwichAndTitles) {
  run_tex_cases({
      m002("we use sandwich to compute", {pkg(8, "sandwich")}),
      m002("the sandwich estimator and the sandwich\n  matrix", {}),
      m002("the variance of the sandwich is", {}),
      m002("Plots are ggplot2-based.",
           {{1, 11, "Wrap 'ggplot2' in \\pkg{ggplot2} (found bare in 'ggplot2-based').",
             WantFix{10, 17, "\\pkg{ggplot2}", "wrap ggplot2 in \\pkg{}"}}}),
      m002("zoo-package and xts-packages", {}),
      m002("Z. Zoo and zoo. but not x.zoo", {pkg(12, "zoo")}),  // no initials for packages
      m002("\\title{ggplot2: Elegant Graphics}",
           {{1, 1, "Wrap the leading package name 'ggplot2' in \\pkg{ggplot2} in the \\title{} body.", std::nullopt}}),
      m002("\\title{foo -- a tool}\n\\title{bar}",
           {{1, 1, "Wrap the leading package name 'foo' in \\pkg{foo} in the \\title{} body.", std::nullopt},
            {2, 1, "Wrap the leading package name 'bar' in \\pkg{bar} in the \\title{} body.", std::nullopt}}),
      m002("\\title{\\pkg{ggplot2}: Elegant Graphics}\n\\title{Elegant: ggplot2}", {}),
      m002("We use zoo.\n\\title{zoo: Time Series}",
           {pkg(8, "zoo"), {2, 1, "Wrap the leading package name 'zoo' in \\pkg{zoo} in the \\title{} body.",
                            std::nullopt}}),
  });
}

TEST(MarkupBareTerms, DefinitionBodiesAcrossLinesAndTheBraceWindow) {
  // A definition body spanning lines is still a body; past 4000 characters
  // the innermost brace is out of reach and the name counts as prose.
  const std::string head = "x \\DeclareRobustCommand{\\x}{%\n";
  // The head is 30 characters, so the second line starts at offset 30. With 4000 blanks, R sits at
  // column 4001 and offset 4030. With 100 blanks, it is still inside the body and gives nothing.
  run_tex_cases({
      m001(head + std::string(100, ' ') + "R}", {}),
      m001(head + std::string(4000, ' ') + "R}",
           {{2, 4001, "Wrap 'R' in \\proglang{R}.", WantFix{4030, 4031, "\\proglang{R}", "wrap R in \\proglang{}"}}}),
  });
}

// generic is the suggestion for any \texttt whose argument is not recognized as a language or
// package name.
TEST(MarkupCode, CallsSentinelsAndTexttt) {
  const std::string generic =
      "Replace \\texttt{...} with the appropriate ZOP markup: \\code{...} for inline code, \\pkg{...} for package "
      "names, \\proglang{...} for language names.";
  // Findings for bare calls carry no fix; only sentinels and \texttt get one.
  auto call = [](uint32_t col, const std::string& c) -> Want {
    return {1, col, "Wrap '" + c + "' in \\code{" + c + "}.", std::nullopt};
  };
  // A sentinel's fix wraps exactly the token. For example, NULL at column 5 gives span 4..8.
  auto sentinel = [](uint32_t col, const std::string& t) -> Want {
    return {1, col, "Wrap bare R sentinel '" + t + "' in \\code{" + t + "}.",
            WantFix{col - 1, col - 1 + t.size(), "\\code{" + t + "}", "wrap " + t + " in \\code{}"}};
  };
  // The span col - 1 .. col + 6 covers the seven characters of "\texttt" alone, so the fix swaps
  // the macro name and keeps the braced argument.
  auto texttt = [](uint32_t col, const std::string& suggestion, const std::string& macro) -> Want {
    return {1, col, suggestion, WantFix{col - 1, col + 6, "\\" + macro, "replace \\texttt with \\" + macro}};
  };
  auto m003 = [](std::string tex, std::vector<Want> want) -> TexCase {
    return {"ZOP-MARKUP-003", check_markup_003, std::move(tex), std::move(want)};
  };
  run_tex_cases({
      m003("call summary() on the fit, lm(y ~ x) no.", {call(6, "summary()")}),
      m003("\\caption[Output of summary()]{Output of summary()}", {call(41, "summary()")}),
      m003("f() NULL x.y() TRUE", {call(1, "f()"), call(10, "x.y()"), sentinel(5, "NULL"), sentinel(16, "TRUE")}),
      m003("na.rm = TRUE, NA's, NA\u2019s, \\code{NA} and \\code{f()}", {}),
      m003("\\section[NA values]{NA values}", {}),  // section titles are no prose
      m003("\\newcommand{\\fn}[1]{\\texttt{#1}}\n\\fn{foo() NULL}", {texttt(21, generic, "code")}),
      m003("\\index{f() NULL} \\begin{algorithm}f() NULL\\end{algorithm}", {}),
      m003("\\texttt{R} \\texttt{zoo} \\texttt{foo(x)}",
           {texttt(1, "\\texttt{R} names a programming language; wrap as \\proglang{R}.", "proglang"),
            texttt(12, "\\texttt{zoo} names an R package; wrap as \\pkg{zoo}.", "pkg"), texttt(25, generic, "code")}),
      m003("\\texttt{ftp://x.org} \\texttt{www.x.org} \\texttt{10.1234/x} \\texttt{12:} \\texttt{a.b@c.org} "
           "\\texttt{a//b}",
           {}),
      m003("\\begin{verbatim}\\texttt{x}\\end{verbatim} \\pkg{\\texttt{x}} \\index{\\texttt{x}}", {}),
      m003("\\begin{thebibliography}{9}\\bibitem{a} \\texttt{x} f()\\end{thebibliography}", {}),
      m003("\\renewcommand{\\code}[1]{\\texttt{#1}}", {}),
      m003("\\caption[Plain \\texttt{x}]{Plain}", {}),
      m003("\\texttt{f()}", {texttt(1, generic, "code")}),  // the call inside is set in code already
  });
}

// Each fix inserts the optional argument right after the command name. The plain text drops math
// and markup and joins its words with single blanks. A title that is all math has nothing plain
// left, so its finding has no fix.
TEST(MarkupSectionTitles, PlainTextOptionalArgument) {
  const std::string suggestion = "Provide a plain-text section title as the optional argument: \\section[plain]{...}.";
  auto m004 = [](std::string tex, std::vector<Want> want) -> TexCase {
    return {"ZOP-MARKUP-004", check_markup_004, std::move(tex), std::move(want)};
  };
  // The insertion is zero-width at offset at: 8 for \section, 9 for \section*, 10 for \paragraph,
  // 11 for \subsection.
  auto insert = [](size_t at, const std::string& plain) {
    return WantFix{at, at, "[" + plain + "]", "Insert plain-text optional arg [" + plain + "] before the section title."};
  };
  run_tex_cases({
      m004("\\section{Using \\pkg{zoo}}", {{1, 1, suggestion, insert(8, "Using zoo")}}),
      m004("\\section[Using zoo]{Using \\pkg{zoo}}", {}),
      m004("\\section{Introduction}\n\\section{Caf\\'e \\& more\\label{s}}", {}),
      m004("\\subsection{Results for $n = 10$}", {{1, 1, suggestion, insert(11, "Results for")}}),
      m004("\\section{$\\alpha$}", {{1, 1, suggestion, std::nullopt}}),
      m004("\\paragraph{The  \\emph{big}\n  picture}", {{1, 1, suggestion, insert(10, "The big picture")}}),
      m004("\\section*{A \\textbf{b}}", {{1, 1, suggestion, insert(9, "A b")}}),
  });
}
