// Capitalisation rules ZOP-CAP-001, ZOP-CAP-002 and ZOP-CAP-004.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

const std::string PRINCIPAL = "Use title style: capitalise principal words in the title.";
const std::string TITLE_COLON =
    "Use title style: capitalise the first word after ':' (or wrap it in \\code{}/\\pkg{} if it is a code "
    "identifier or package name).";

std::string lowercase_word(const std::string& repr) {
  return "Use title style: capitalise principal words in the title (found lowercase " + repr + ").";
}

std::string sentence(const std::string& id) {
  return "Use sentence style: capitalise only the first word (proper names remain capitalised) in '" + id + "'.";
}

std::string heading_colon(const std::string& id) {
  return "Use sentence style: capitalise the first word after ':' (or wrap it in \\code{}/\\pkg{} if it is a code "
         "identifier or package name) in '" +
         id + "'.";
}

const std::string KEYWORDS =
    "Use sentence case for keywords: do not capitalise words after the first in an entry (proper names and "
    "abbreviations excepted).";

}  // namespace

TEST(CapitalizationRules, TitleStyle) {
  const auto* R = "ZOP-CAP-001";
  const auto F = check_cap_001;
  run_doc_cases({
      {R, F, {"\\title{A new approach to modelling}"}, {{1, 1, lowercase_word("'approach'")}}},
      {R, F, {"\\title{modelling Count Data}"}, {{1, 1, PRINCIPAL}}},
      {R, F, {"\\title{\\pkg{zoo}: Infrastructure for Time Series}"}, {}},
      {R, F, {"\\title{Methods: the \\pkg{zoo} Package}"}, {{1, 1, TITLE_COLON}}},
      {R, F, {"\\title{Methods: \\code{lm} Fits}", "\\title{Methods: {\\pkg{zoo}} Fits}", "\\title{Models: $x$ Fits}"},
       {}},
      {R, F, {"\\title{Of Mice and Men}", "\\title{The and of}", "\\title{}"}, {}},
      // A package name in the title stays as written only when wrapped in \pkg.
      {R, F, {"\\title{Using ggplot2 for Graphics}", "We use \\pkg{ggplot2}."}, {{1, 1, lowercase_word("'ggplot2'")}}},
      {R, F, {"\\title{Using \\pkg{ggplot2} for Graphics}"}, {}},
      // The first word may be a package named with \pkg anywhere in the run,
      // a proper name in lower case, or a function call.
      {R, F, {"\\title{tsbox: Tools for Time Series}", "\\pkg{tsbox}"}, {}},
      {R, F, {"\\title{tsbox: Tools for Time Series}", "\\title{zoo: Tools for Ordered Data}"}, {{1, 1, PRINCIPAL}}},
      {R, F, {"\\title{lm() Fits Linear Models}", "\\title{ggplot2 Graphics}"},
       {{1, 1, PRINCIPAL, std::nullopt, "main1.tex"}}},
      // A title starting with a package glued to a hyphen: the rest is not judged.
      {R, F, {"\\title{\\pkg{zoo}-based modelling}"}, {}},
      {R, F, {"\\title{{\\code{zoo}}-based modelling}"}, {}},
      {R, F, {"\\title{\\emph{zoo}-based modelling}"}, {{1, 1, PRINCIPAL}}},
      // All lower case, even when the first word is capitalised by markup.
      {R, F, {"\\title{all in lower case}"}, {{1, 1, PRINCIPAL}}},
      // Markup inside the title disappears; short and proper words are fine.
      {R, F, {"\\title{A \\emph{new} Approach with \\proglang{R} via MCMC}"}, {}},
      {R, F, {"\\title{Bayesian Models for poisson Counts}"}, {}},
      // Only \title, and each document reports under its own path.
      {R, F, {"\\Plaintitle{a new approach}", "\n  \\title{modelling Count Data}"},
       {{2, 3, PRINCIPAL, std::nullopt, "main1.tex"}}},
  });
}

TEST(CapitalizationRules, SentenceStyleHeadings) {
  const auto* R = "ZOP-CAP-002";
  const auto F = check_cap_002;
  run_tex_cases({
      {R, F, "\\section{Fitting Generalized Linear Models}", {{1, 1, sentence("Fitting Generalized Linear Models")}}},
      {R, F, "\\section{Markov Chain Monte Carlo}", {{1, 1, sentence("Markov Chain Monte Carlo")}}},
      {R, F, "\\section{Monte Carlo methods}", {}},
      {R, F, "\\section{Results. Two Designs}", {{1, 1, sentence("Results. Two Designs")}}},
      {R, F, "\\section{Results. Two designs}", {}},
      // List numbering before a sentence start.
      {R, F, "\\section{(a) Simple models}\n\\section{Results: (ii) Simple models}\n\\section{2) Simple models}",
       {}},
      // Hyphenated compounds: one phrase, exempt at the start of the heading.
      {R, F, "\\subsection{A Two-Stage design}", {{1, 1, sentence("A Two-Stage design")}}},
      {R, F, "\\subsection{Two-Stage designs}", {}},
      {R, F, "\\subsection{A Bayes-Optimal design}", {}},
      {R, F, "\\subsection{Two-Stage Least Squares}", {{1, 1, sentence("Two-Stage Least Squares")}}},
      // Abbreviations, code identifiers, minor words and one-letter words.
      {R, F, "\\section{Using GLMs With R and ggplot2}", {}},
      {R, F, "\\section{The ANOVA Table}", {{1, 1, sentence("The ANOVA Table")}}},
      {R, F, "\\section{Models for the A Priori case}", {{1, 1, sentence("Models for the A Priori case")}}},
      // The first word after a colon: a separate finding.
      {R, F, "\\section{Introduction: why sparsity}", {{1, 1, heading_colon("Introduction: why sparsity")}}},
      {R, F, "\\section{Introduction: Why Sparsity}",
       {{1, 1, sentence("Introduction: Why Sparsity")}}},
      {R, F, "\\section{Tools: zoo and xts}\n\\section{Tools: \\pkg{zoo} basics}\n\\section{Tools: $x$ values}\n"
             "\\section{Tools: {\\code{lm}} fits}\n\\section{Tools: 2 fits}",
       {}},
      {R, F, "\\subsubsection{A Fitting Tour: the basics}",
       {{1, 1, sentence("A Fitting Tour: the basics")}, {1, 1, heading_colon("A Fitting Tour: the basics")}}},
      // Starred, with a short title, or on a later line; the excerpt is one line of at most 60.
      {R, F, "x\n  \\section*{Fitting Linear Models}", {{2, 3, sentence("Fitting Linear Models")}}},
      {R, F, "\\section[Short]{Fitting\nLinear Models}", {{1, 1, sentence("Fitting Linear Models")}}},
      {R, F, "\\section{Fitting " + std::string(60, 'x') + " Models}",
       {{1, 1, sentence("Fitting " + std::string(52, 'x'))}}},
      // Words split at any Unicode blank and at runs of hyphens, stray ones at either end included.
      {R, F, "\\section{Fitting\u00a0Linear Models}", {{1, 1, sentence("Fitting Linear Models")}}},
      {R, F, "\\section{Fitting\u2003Linear}\n\\section{--Fitting- Linear--Models-}", {{1, 1, sentence("Fitting Linear")}}},
      {R, F, "\\section{\u00dcber Linear Models}", {{1, 1, sentence("\u00dcber Linear Models")}}},
      // Markup drops out of the judged text; other heading levels are not judged.
      {R, F, "\\section{Fitting \\pkg{Zoo} \\emph{Linear} models}\n\\paragraph{Fitting Linear Models}", {}},
  });
}

TEST(CapitalizationRules, SentenceCaseKeywords) {
  const auto* R = "ZOP-CAP-004";
  const auto F = check_cap_004;
  run_tex_cases({
      {R, F, "\\Keywords{Bayesian inference, Monte Carlo, Generalized Linear Models}", {{1, 1, KEYWORDS}}},
      {R, F, "\\Keywords{GLMs, R package, time series, Markov chain, data (Pima Indians), iPhone}", {}},
      // One finding per \Keywords, however many entries offend.
      {R, F, "x\n \\Keywords{Time Series, Linear Models}", {{2, 2, KEYWORDS}}},
      {R, F, "\\Keywords{\\proglang{R}, Time Series}", {{1, 1, KEYWORDS}}},
      {R, F, "\\Keywords{\\pkg{zoo} Package}", {}},
      {R, F, "\\Keywords{Time-Series}", {}},
      {R, F, "\\Plainkeywords{Time Series}\n\\keywords{Time Series}", {}},
  });
}
