// Mathematical-notation rules ZOP-OPER-001 ... ZOP-OPER-004.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

Want noun(uint32_t line, uint32_t column, size_t start, const std::string& written, const std::string& letter,
          const std::string& word) {
  const std::string replacement = "$" + letter + "$~" + word;
  return Want{line, column,
              "Replace '" + written + "' with '" + replacement + "' (italicized symbol, tie).",
              WantFix{start, start + written.size(), replacement, "rewrite " + written + " as " + replacement}};
}

const std::string kTop = "Use '\\top' for transpose: e.g., 'X^\\top X'.";

std::string blank(const std::string& id) {
  return "Remove the blank line(s) around the display equation (add '%' after/before to suppress the paragraph "
         "break)" + (id.empty() ? std::string(".") : ": '" + id + "'.");
}

std::string eq(const std::string& body) { return "\\begin{equation}" + body + "\\end{equation}"; }

std::string shortcut_for(const std::string& macro, const std::string& arg) {
  return "Use the zop.cls shortcut (\\E / \\VAR / \\COV / \\Prob) instead of \\" + macro + "{" + arg + "}.";
}
std::string bare(const std::string& shortcut, const std::string& word) {
  return "Use the zop.cls shortcut " + shortcut + " instead of a bare '" + word + "(' operator.";
}
const std::string kBareP = "Use the zop.cls shortcut \\Prob instead of a bare 'P(' probability operator.";
const std::string kPr = "Use \\Prob from zop.cls instead of \\Pr.";
std::string defines(const std::string& name, const std::string& shortcut) {
  return "'\\" + name + "' redefines a probability/expectation operator as a raw glyph; use zop.cls " + shortcut + ".";
}
std::string aliases(const std::string& name, const std::string& shortcut) {
  return "'\\" + name + "' aliases a probability/expectation operator; use zop.cls " + shortcut + ".";
}

}  // namespace

TEST(OperatorRules, SymbolPlusNoun) {
  const auto* R = "ZOP-OPER-001";
  const auto F = check_oper_001;
  run_tex_cases({
      {R, F, "the p-value is small", {noun(1, 5, 4, "p-value", "p", "value")}},
      {R, F, "the t-statistics and\nz-values", {noun(1, 5, 4, "t-statistics", "t", "statistics"),
                                                noun(2, 1, 21, "z-values", "z", "values")}},
      {R, F, "\u00e9t\u00e9 p-value", {noun(1, 5, 4, "p-value", "p", "value")}},
      {R, F, "\\emph{p-value}", {noun(1, 7, 6, "p-value", "p", "value")}},
      // Bracketed, capital, glued or longer words, math and non-prose: nothing.
      {R, F, "[p-value] T-statistic ap-value p-valued $p$-value", {}},
      {R, F, "$p-value$ \\code{p-value} \\section{The p-value} \\label{p-value}", {}},
  });
}

TEST(OperatorRules, TransposeWithTop) {
  const auto* R = "ZOP-OPER-002";
  const auto F = check_oper_002;
  run_tex_cases({
      {R, F, "$X^T X$", {{1, 3, kTop}}},
      {R, F, "$X^ T$ and $(A^T)$", {{1, 3, kTop}, {1, 15, kTop}}},
      {R, F, "$x_t^T$", {{1, 5, kTop}}},
      {R, F, "$\\beta_t^T$", {{1, 9, kTop}}},
      {R, F, "$x_{ij}^T$", {{1, 8, kTop}}},
      {R, F, "$\\mathbf{X}^T$", {{1, 12, kTop}}},
      {R, F, "${X}^T$", {{1, 5, kTop}}},
      {R, F, "$^T$", {{1, 2, kTop}}},
      {R, F, "\\begin{equation}\nX^T y\n\\end{equation}", {{2, 2, kTop}}},
      // Upper limits of big operators.
      {R, F, "$\\sum^T \\sum_t^T \\sum_{t=1}^T x_t \\int_0^T \\prod_{i}^T \\bigcup_{i} ^T$", {}},
      // A second subscript token or group before the caret is no limit.
      {R, F, "$\\sum_{a}{b}^T$", {{1, 13, kTop}}},
      // Glued letters, other spellings of the transpose, text outside math.
      {R, F, "$X^TX$ $X^{T}$ $X^\\prime$ $X'$ X^T", {}},
  });
}

TEST(OperatorRules, BlankLinesAroundDisplays) {
  const auto* R = "ZOP-OPER-003";
  const auto F = check_oper_003;
  run_tex_cases({
      {R, F, "Text\n\n" + eq("\nx = 1\n") + "\nmore", {{3, 1, blank("x = 1")}}},
      {R, F, "Text\n \t\n" + eq("x = 1"), {{3, 1, blank("x = 1")}}},
      // Two or more empty lines are a removed chunk's gap, not a paragraph break.
      {R, F, "Text\n\n\n" + eq("x = 1"), {}},
      {R, F, "Text\n \n  \n" + eq("x = 1"), {}},
      {R, F, "Text%\n" + eq("x = 1") + "%\nmore", {}},
      // After the display a break is fine when the display ends the sentence.
      {R, F, "Text\n" + eq("\nx = 1.\n") + "\n\nNext", {}},
      {R, F, "Text\n" + eq("\nx = 1\n") + "\n\nNext", {{2, 1, blank("x = 1")}}},
      {R, F, "Text\n" + eq("x = 1. \\label{eq:a}\n") + "\n\nNext", {}},
      {R, F, "Text\n" + eq("x = 1 \\label{eq:a}") + "\n \n", {{2, 1, blank("eq:a")}}},
      {R, F, "Text\n\\begin{align}\\begin{aligned}x &= 1.\\end{aligned}\\end{align}\n\nNext", {}},
      {R, F, "Text\n\\begin{align}\\begin{aligned}x &= 1\\end{aligned}\\end{align}\n\nNext", {{2, 1, blank("\\begin{aligned}x &= 1\\end{aligned}")}}},
      {R, F, "Text\n" + eq("x = 1 \\quad") + "\n\nNext", {{2, 1, blank("x = 1 \\quad")}}},
      {R, F, "Text\n\n" + eq("") + "\n", {{3, 1, blank("")}}},
      {R, F, "Text\n\n" + eq("a \\\\ b"), {{3, 1, blank("a")}}},
      // Unlisted displays, and displays with no text beside them.
      {R, F, "Text\n\n\\[ x \\]\n\n$$ y $$\n\n\\begin{split}x\\end{split}\n\nNext", {}},
      {R, F, eq("z") + "\\par" + eq("y") + "\\par", {}},
  });
}

TEST(OperatorRules, OperatorShortcutsInMath) {
  const auto* R = "ZOP-OPER-004";
  const auto F = check_oper_004;
  run_doc_cases({
      {R, F, {"$\\mathbb{E}[X]$ and $\\operatorname{Var}(X)$"}, {{1, 2, shortcut_for("mathbb", "E")},
                                                          {1, 22, shortcut_for("operatorname", "Var")}}},
      {R, F, {"$\\text{var}$ $\\mathsf P$ $\\mathbf{ COV }$"},
       {{1, 2, shortcut_for("text", "var")}, {1, 27, shortcut_for("mathbf", "COV")}}},
      {R, F, {"$\\mathrm{var}(X)$"}, {{1, 2, shortcut_for("mathrm", "var")}}},
      // Other letters, and the font macros outside math, give nothing. (Above,
      // the unbraced letter of \mathsf P is no group argument either.)
      {R, F, {"$\\mathbb{R}$ \\text{Var} \\mathbb{E}"}, {}},
      {R, F, {"$Var(X) + cov[X, Y]$"}, {{1, 2, bare("\\VAR", "Var")}, {1, 11, bare("\\COV", "cov")}}},
      {R, F, {"$avar(X) \\var(X) \\Cov(X) Covar(X)$"}, {}},
      // Within one text every variance finding precedes every probability one.
      {R, F, {"$P(A) + var(B)$"}, {{1, 9, bare("\\VAR", "var")}, {1, 2, kBareP}}},
  });
}

TEST(OperatorRules, ProbabilityLiteralsAndTheManuscriptsOwnProb) {
  const std::string uses = "$\\Prob(A)$";
  const auto* R = "ZOP-OPER-004";
  const auto F = check_oper_004;
  run_doc_cases({
      // Without \Prob anywhere every bare P( counts, \Pr does not.
      {R, F, {"$P(X) + P[Y]$ $\\Pr(Z)$"}, {{1, 2, kBareP}, {1, 9, kBareP}}},
      {R, F, {"$x_P(1) + aP(1) + \\P(1)$"}, {}},
      // Once any document uses \Prob, only an argument that states a relation,
      // or whose bracket has no partner in the same text, counts. Relation
      // macros such as \le are nodes of their own: the text before one ends
      // inside the brackets.
      {R, F, {"$P(X) P(X \\le 1) P(A | B) P(x \\in A) P(X$", uses},
       {{1, 7, kBareP}, {1, 18, kBareP}, {1, 27, kBareP}, {1, 38, kBareP}}},
      {R, F, {"$P((a)(b)) + P[(y)] + P([a]=b) + P(a)(b=c)$", uses}, {{1, 23, kBareP}}},
      // So any macro inside the argument leaves its bracket without partner.
      {R, F, {uses, "$P(\\left( x \\right)) P(\\int f) P(\\infty)$"},
       {{1, 2, kBareP, std::nullopt, "main1.tex"},
        {1, 22, kBareP, std::nullopt, "main1.tex"},
        {1, 32, kBareP, std::nullopt, "main1.tex"}}},
      {R, F, {"$\\Pr(Z)$", uses}, {{1, 2, kPr}}},
      // A definition holding \Pr counts as using \Prob.
      {R, F, {"\\newcommand{\\pr}{\\Pr}\n$\\Pr(Z) P(X)$"}, {{2, 2, kPr}}},
      // The pattern sees "P(" only inside one text: in \hat{P}(A) the letter
      // is in the accent's group and "(A)" is the next node.
      {R, F, {"$\\hat{P}(A)$"}, {}},
      {R, F, {"$\\hat{P}(A \\le 1)$", uses}, {}},
  });
}

TEST(OperatorRules, PrivateOperatorMacros) {
  const auto* R = "ZOP-OPER-004";
  const auto F = check_oper_004;
  run_doc_cases({
      {R, F, {"\\newcommand{\\PP}{\\mathbb{P}}\n$\\PP(A)$ and $\\PP$"},
       {{1, 1, defines("PP", "\\Prob")}, {2, 2, aliases("PP", "\\Prob")}, {2, 15, aliases("PP", "\\Prob")}}},
      {R, F, {"\\def\\EE{\\mathbb{E}} \\def\\QQ#1{\\mathsf{P}(#1)}\n$\\EE[X]$"},
       {{1, 1, defines("EE", "\\E")}, {1, 21, defines("QQ", "\\Prob")}, {2, 2, aliases("EE", "\\E")}}},
      {R, F, {"\\providecommand{\\prob}[1]{\\operatorname{Pr}(#1)}\n\\renewcommand{\\pr}{Pr(}"},
       {{2, 1, defines("pr", "\\Prob")}}},
      // The class's own names, once defined, are not reported where used.
      {R, F, {"\\newcommand{\\E}{\\mathbb{E}}\n$\\E[X]$"}, {{1, 1, defines("E", "\\E")}}},
      // \Pr is never recorded; bodies naming other letters give nothing.
      {R, F, {"\\newcommand{\\Pr}{\\mathbb{P}}\n\\newcommand{\\R}{\\mathbb{R}}\n$\\Pr(A)$"}, {{3, 2, kPr}}},
      // Definitions in a later document still name the macro everywhere, and
      // a later definition of the same name wins.
      {R, F, {"$\\PP(A)$", "\\newcommand{\\PP}{\\mathbb{E}}\n\\renewcommand{\\PP}{\\mathbb{P}}"},
       {{1, 1, defines("PP", "\\E"), std::nullopt, "main1.tex"},
        {2, 1, defines("PP", "\\Prob"), std::nullopt, "main1.tex"},
        {1, 2, aliases("PP", "\\Prob")}}},
      // With one group only, the name and body are the next siblings: a
      // macro name given as a bare argument is not looked for there.
      {R, F, {"\\newcommand\\PP{\\mathbb{P}}\n$\\PP$"}, {}},
  });
}
