// Citation rules ZOP-CITE-002 ... ZOP-CITE-004.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

std::string add_citation(const std::string& package) {
  return "Add a citation for \\pkg{" + package + "} (e.g., \\citep{\u2026}) within this paragraph.";
}

std::string in_parens(const std::string& keys) {
  return "Citation inside parens: replace (\\cite{...}) with \\citep{...}, or use \\citealp{...} when additional "
         "text shares the parens" +
         (keys.empty() ? std::string(".") : ": '" + keys + "'.");
}

WantFix to_citep(size_t start, size_t end, const std::string& replacement) {
  return WantFix{start, end, replacement, "Replace (\\cite{...}) with \\citep{...}."};
}

std::string hardcoded(const std::string& repr) {
  return "Replace the hardcoded reference " + repr + " with a natbib command (e.g., \\citet{Key}).";
}

}  // namespace

TEST(CitationRules, PackageCitedAtFirstMention) {
  const auto* R = "ZOP-CITE-002";
  const auto F = check_cite_002;
  run_doc_cases({
      {R, F, {"We use \\pkg{zoo} \\citep{zoo}."}, {}},
      {R, F, {"We use \\pkg{zoo}.\n\n\\citep{zoo}"}, {{1, 8, add_citation("zoo")}}},
      // Judged once: a later uncited mention adds nothing, a later cited one withdraws nothing.
      {R, F, {"We use \\pkg{zoo}.\n\nMore \\pkg{zoo}.\n\nAnd \\pkg{zoo} \\citep{zoo}."}, {{1, 8, add_citation("zoo")}}},
      {R, F, {"\\pkg{zoo} and \\pkg{xts}.\n\n\\pkg{xts} \\citep{xts}"},
       {{1, 1, add_citation("zoo")}, {1, 15, add_citation("xts")}}},
      // Base packages, languages and empty names never need a citation.
      {R, F, {"\\pkg{stats}, \\pkg{grid}, \\pkg{R}, \\pkg{Python}, \\pkg{ }."}, {}},
      // Titles, headings, keywords and definitions are not the first mention.
      {R, F, {"\\title{The \\pkg{zoo} package}\n\\section{About \\pkg{zoo}}\n\\Keywords{\\pkg{zoo}}\nWe use \\pkg{zoo}."},
       {{4, 8, add_citation("zoo")}}},
      {R, F, {"\\newcommand{\\zoo}{\\pkg{zoo}}\nWe use \\pkg{zoo}."}, {{2, 8, add_citation("zoo")}}},
      // The abstract: an uncited mention is passed over, a cited one counts.
      {R, F, {"\\begin{abstract}\\pkg{zoo}\\end{abstract}\nWe use \\pkg{zoo}."}, {{2, 8, add_citation("zoo")}}},
      {R, F, {"\\begin{abstract}\\pkg{zoo} \\citep{z}\\end{abstract}\n\nWe use \\pkg{zoo}."}, {}},
      {R, F, {"\\Abstract{Uses \\pkg{zoo}.}\n\nWe use \\pkg{zoo}."}, {{3, 8, add_citation("zoo")}}},
      // Named inside a citation command.
      {R, F, {"\\citep[\\pkg{zoo}:][]{z}"}, {}},
      // Written-out and R Markdown citations; an @ inside an e-mail address is none.
      {R, F, {"\\pkg{zoo} (see Miller (2004))."}, {}},
      {R, F, {"\\pkg{zoo} [@miller2004]."}, {}},
      {R, F, {"\\pkg{zoo}, says @miller2004."}, {}},
      {R, F, {"\\pkg{zoo}, mail maintainer@zoo.org."}, {{1, 1, add_citation("zoo")}}},
      // A link within the same sentence and 60 characters.
      {R, F, {"\\pkg{zoo}, available from \\url{https://cran.r-project.org}."}, {}},
      {R, F, {"\\pkg{zoo} (\\href{https://x.org}{CRAN})"}, {}},
      {R, F, {"\\pkg{zoo} from www.zoo.org is fine."}, {}},
      {R, F, {"\\pkg{zoo} is fine. See https://zoo.org."}, {{1, 1, add_citation("zoo")}}},
      {R, F, {"\\pkg{zoo} " + std::string(60, 'x') + " https://zoo.org"}, {{1, 1, add_citation("zoo")}}},
      // Inside a table the paragraph is the row.
      {R, F, {"\\begin{tabular}{ll}\n\\pkg{zoo} & x \\\\\n\\citep{z} & y\n\\end{tabular}"}, {{2, 1, add_citation("zoo")}}},
      {R, F, {"\\begin{tabular}{ll}\n\\pkg{zoo} & \\citep{z} \\\\\n\\end{tabular}"}, {}},
      // Outside a table a row break ends no paragraph.
      {R, F, {"\\pkg{zoo} \\\\ \\citep{z}"}, {}},
      // Named inside a wrapper or group, cited in the paragraph around it.
      {R, F, {"We use \\emph{\\pkg{zoo}} \\citep{z}."}, {}},
      {R, F, {"\\textbf{We use {\\pkg{zoo}}} and \\citet{z}."}, {}},
      {R, F, {"We use \\emph{\\pkg{zoo}}.\n\n\\citet{z}."}, {{1, 14, add_citation("zoo")}}},
      // A group written after a macro counts under it; its paragraph is still the group's own.
      {R, F, {"We use \\foo{\\pkg{zoo}} \\citep{z}."}, {}},
      {R, F, {"\\textbf{We \\foo{\\pkg{zoo}}\n\n\\citep{z}} and \\citet{z}."}, {}},
      {R, F, {"\\textbf{We \\foo{\\pkg{zoo}}\n\nmore} \\citet{z}.\n\nText."}, {}},
      {R, F, {"\\textbf{We \\foo{\\pkg{zoo}}\n\nmore}\n\n\\citet{z}."}, {{1, 17, add_citation("zoo")}}},
      // A footnote is no wrapper: a package first named in one is cited
      // within the footnote's own argument, not by the paragraph around it.
      {R, F, {"We use R \\citep{R}.\\footnote{Plots with \\pkg{zoo}.}"}, {{1, 41, add_citation("zoo")}}},
      {R, F, {"We use R.\\footnote{Plots with \\pkg{zoo} \\citep{zoo}.}"}, {}},
      {R, F, {"We use R.\\footnote{Plots with \\emph{\\pkg{zoo}}. See \\citet{zoo}.}"}, {}},
      // First mention across the documents of the run, in their order.
      {R, F, {"We use \\pkg{zoo} \\citep{z}.", "Again \\pkg{zoo}."}, {}},
      {R, F, {"Again \\pkg{zoo}.", "We use \\pkg{zoo} \\citep{z}."}, {{1, 7, add_citation("zoo")}}},
      {R, F, {"\\pkg{stats}", "\\pkg{xts}.", "\\pkg{zoo}."},
       {{1, 1, add_citation("xts"), std::nullopt, "main1.tex"}, {1, 1, add_citation("zoo"), std::nullopt, "main2.tex"}}},
  });
}

TEST(CitationRules, CitationInsideParentheses) {
  const auto* R = "ZOP-CITE-003";
  const auto F = check_cite_003;
  run_tex_cases({
      {R, F, "x (\\cite{key}) y", {{1, 4, in_parens("key"), to_citep(2, 14, "\\citep{key}")}}},
      {R, F, "( \\cite[p.~3]{key}\n)", {{1, 3, in_parens("key"), to_citep(0, 20, "\\citep[p.~3]{key}")}}},
      {R, F, "((\\cite{k}))", {{1, 3, in_parens("k"), to_citep(1, 11, "\\citep{k}")}}},
      // Other text in the parentheses, or another command: no fix.
      {R, F, "(see \\cite{key})", {{1, 6, in_parens("key")}}},
      {R, F, "(\\citep{key})", {{1, 2, in_parens("key")}}},
      {R, F, "(\\citet{a, b} and \\cite{c})", {{1, 2, in_parens("a, b")}, {1, 19, in_parens("c")}}},
      {R, F, "(a (b) \\cite{k} (c) d)", {{1, 8, in_parens("k")}}},
      {R, F, "(\\cite{a} (b) c) (\\cite{d} (\n\n)) (x (\\citet{e}) y) \\cite{f})",
       {{1, 2, in_parens("a")}, {3, 8, in_parens("e")}}},
      // The excerpt is the key list on one line; none without a readable key list.
      {R, F, "(\\cite{a,\n   b})", {{1, 2, in_parens("a, b"), to_citep(0, 16, "\\citep{a,\n   b}")}}},
      {R, F, "(\\cite{})", {{1, 2, in_parens(""), to_citep(0, 9, "\\citep{}")}}},
      {R, F, "x\n(\u00e9 \\citep*{k})", {{2, 4, in_parens("")}}},
      // \citeauthor only together with \citeyear.
      {R, F, "(\\citeauthor{key})", {}},
      {R, F, "(\\citeauthor{key} \\citeyear{key})", {{1, 2, in_parens("key")}}},
      {R, F, "(\\citeauthor{key} \\citeyea)", {}},
      // No parenthesis on one side, or a blank line between.
      {R, F, "\\cite{k}) and (\\cite{k}", {}},
      {R, F, "(x) \\cite{k} (y)", {}},
      {R, F, "(\\cite{k}\n \t\r\n)", {}},
      {R, F, "(\n\n\\cite{k})", {}},
      {R, F, "(a\n\\cite{k}\nb)", {{2, 1, in_parens("k")}}},
      // Definitions passing their argument through.
      {R, F, "\\newcommand{\\mycite}[1]{(\\cite{#1})}", {}},
      // Other citation commands are not judged.
      {R, F, "(\\citealp{k}) (\\citeyear{k}) (\\Cite{k})", {}},
  });
}

TEST(CitationRules, HandWrittenAuthorYear) {
  const auto* R = "ZOP-CITE-004";
  const auto F = check_cite_004;
  run_tex_cases({
      {R, F, "as shown (Smith, 2020).", {{1, 10, hardcoded("'(Smith, 2020)'")}}},
      {R, F, "(Smith et al., 2019a) and (Smith and Jones, 2018)",
       {{1, 1, hardcoded("'(Smith et al., 2019a)'")}, {1, 27, hardcoded("'(Smith and Jones, 2018)'")}}},
      {R, F, "\u00e9t\u00e9 ( O'Brien,\n 1999 )", {{1, 5, hardcoded("\"( O'Brien,\\n 1999 )\"")}}},
      // Dates and other numbers are no citations.
      {R, F, "(May, 2020) (Smith, 1899) (Smith 2020) (smith, 2020)", {}},
      // Text that only looks like a citation.
      {R, F, "\\url{(Smith, 2020)} \\code{(Smith, 2020)} \\code {(Smith, 2020)}", {}},
      {R, F, "\\begin{verbatim}(Smith, 2020)\\end{verbatim}", {}},
      {R, F, "\\begin{thebibliography}{9}\\bibitem{a} {\\em (Smith, 2020)}\\end{thebibliography}", {}},
      // Headings, captions and footnotes are judged too.
      {R, F, "\\section{After (Smith, 2020)}\n\\footnote{(Miller, 2001)}",
       {{1, 16, hardcoded("'(Smith, 2020)'")}, {2, 11, hardcoded("'(Miller, 2001)'")}}},
  });
}
