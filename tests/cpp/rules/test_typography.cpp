// Typography rules ZOP-TYPO-001 ... ZOP-TYPO-004.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

std::string period(const std::string& excerpt) { return "End the caption with a period: '" + excerpt + "'."; }

WantFix period_at(size_t at) { return WantFix{at, at, ".", "end caption with a period"}; }

std::string figure(const std::string& body) { return "\\begin{figure}" + body + "\\end{figure}"; }

// "\begin{figure}\caption{" is 23 code points: caption text starts there.
constexpr size_t kText = 23;

}  // namespace

TEST(TypographyRules, CaptionEndsWithPeriod) {
  const auto* R = "ZOP-TYPO-001";
  const auto F = check_typo_001;
  run_tex_cases({
      {R, F, figure("\\caption{Fitted values}"), {{1, 15, period("Fitted values"), period_at(kText + 13)}}},
      {R, F, figure("\\caption{Fitted values.}"), {}},
      {R, F, figure("\\caption{Fitted values?}"), {{1, 15, period("Fitted values?")}}},
      {R, F, figure("\\caption{Stop!  }"), {{1, 15, period("Stop!")}}},
      // The full stop goes after the words, before blanks and a trailing label.
      {R, F, figure("\\caption{Fitted values \\label{fig:a} }"), {{1, 15, period("Fitted values"), period_at(kText + 13)}}},
      {R, F, figure("\\caption{Fitted\n\\label{a}}"), {{1, 15, period("Fitted"), period_at(kText + 6)}}},
      {R, F, figure("\\caption{\\label{a} Fitted}"), {{1, 15, period("Fitted"), period_at(kText + 16)}}},
      // Markup inside the caption is fine, markup at its end leaves no place for a fix.
      {R, F, figure("\\caption{Fitted \\code{lm} values}"), {{1, 15, period("Fitted values"), period_at(kText + 23)}}},
      {R, F, figure("\\caption{Output of \\code{lm}}"), {{1, 15, period("Output of")}}},
      {R, F, figure("\\caption{Values of $x$}"), {{1, 15, period("Values of")}}},
      {R, F, figure("\\caption{Values % note\n}"), {{1, 15, period("Values")}}},
      // Only the caption's own text counts.
      {R, F, figure("\\caption{\\emph{Fitted values}}"), {}},
      {R, F, figure("\\caption{}"), {}},
      {R, F, figure("\\caption{ \\label{a} }"), {}},
      {R, F, figure("\\caption"), {}},
      // \caption reads no arguments of its own: a short title is plain text
      // after it, so such a caption has no caption group and is not judged.
      {R, F, figure("\\caption[Short]{Long}"), {}},
      // Positions are code points; the excerpt is one line of at most 40.
      {R, F, "\\begin{table}\n  \\caption{R\u00e9sum\u00e9 \u00fc}\n\\end{table}",
       {{2, 3, period("R\u00e9sum\u00e9 \u00fc"), period_at(33)}}},
      {R, F, figure("\\caption{A very long caption\nthat runs well over forty characters}"),
       {{1, 15, period("A very long caption that runs well over "), period_at(kText + 56)}}},
      // Outside a float, or inside a sub-float of one: not checked.
      {R, F, "\\caption{Fitted values}", {}},
      {R, F, figure("\\begin{minipage}{5cm}\\caption{A}\\end{minipage}"), {}},
      {R, F, "\\begin{subfigure}{x}" + figure("\\caption{A}") + "\\end{subfigure}", {}},
      {R, F, figure("\\caption{A}") + "\n" + figure("\\caption{B.}") + "\n" + figure("{\\caption{C}}"),
       {{1, 15, period("A"), period_at(kText + 1)}, {3, 16, period("C"), period_at(102)}}},
  });
}

TEST(TypographyRules, NoWholeCaptionEmphasis) {
  const auto* R = "ZOP-TYPO-002";
  const auto F = check_typo_002;
  auto S = [](const std::string& name) {
    return "Remove the wrapping \\" + name + "{...} from the caption (intra-caption markup is fine).";
  };
  run_tex_cases({
      {R, F, figure("\\caption{\\emph{Fitted values}.}"), {{1, 24, S("emph")}}},
      {R, F, figure("\\caption{\\textbf{Fitted values}\\label{fig:a}}"), {{1, 24, S("textbf")}}},
      {R, F, figure("\\caption{ \\textit{A} .\n}"), {{1, 25, S("textit")}}},
      {R, F, figure("\\caption{\\textsl{A}-}"), {{1, 24, S("textsl")}}},
      {R, F, "\\begin{table}\n\\caption{\\label{t}\\textsc{A}!?}\\end{table}", {{2, 19, S("textsc")}}},
      {R, F, figure("\\caption{\\emph{Fitted} values.}"), {}},
      {R, F, figure("\\caption{\\emph{A} more}"), {}},
      {R, F, figure("\\caption{\\emph{A}--}"), {}},
      {R, F, figure("\\caption{\\emph{A}\\emph{B}}"), {}},
      {R, F, figure("\\caption{\\texttt{A}}"), {}},
      {R, F, figure("\\caption{.}"), {}},
      {R, F, "\\caption{\\emph{A}}", {}},
      // Sub-float captions are judged when a float holds them.
      {R, F, figure("\\begin{minipage}{5cm}\\caption{\\emph{A}}\\end{minipage}"), {{1, 45, S("emph")}}},
      {R, F, "\\begin{minipage}{5cm}\\caption{\\emph{A}}\\end{minipage}", {}},
  });
}

TEST(TypographyRules, NoFootnotesInTables) {
  const auto* R = "ZOP-TYPO-003";
  const auto F = check_typo_003;
  const char* S = "Move footnote annotations into the caption text.";
  run_tex_cases({
      {R, F, "\\begin{table}\\footnote{a}\n\\begin{tabular}{l}x\\footnote{b}\\end{tabular}\\end{table}",
       {{1, 14, S}, {2, 20, S}}},
      {R, F, "\\begin{table*}{\\footnote{a\\footnote{b}}}\\end{table*}", {{1, 16, S}, {1, 27, S}}},
      {R, F, "\\begin{figure}\\footnote{a}\\end{figure}\\footnote{b}", {}},
      {R, F, "\\begin{tabular}{l}\\footnote{a}\\end{tabular}", {}},
  });
}

TEST(TypographyRules, CaptionAfterContent) {
  const auto* R = "ZOP-TYPO-004";
  const auto F = check_typo_004;
  const char* S = "Place \\caption{} after the figure / table content.";
  run_tex_cases({
      {R, F, "\\begin{table}\\centering\\caption{A}\\begin{tabular}{l}x\\end{tabular}\\end{table}", {{1, 24, S}}},
      {R, F, "\\begin{table}\\begin{tabular}{l}x\\end{tabular}\\caption{A}\\end{table}", {}},
      {R, F, "\\begin{figure}[t]\n  \\small\n  \\label{f}\n  \\caption{A}\n\\includegraphics{x}\n\\end{figure}",
       {{4, 3, S}}},
      {R, F, figure("\\caption{A}\\caption{B}"), {{1, 15, S}}},
      // Up to one blank line is layout; more stands for a removed code chunk.
      {R, F, figure("\n\n\\caption{A}x"), {{3, 1, S}}},
      {R, F, figure("\n\n\n\\caption{A}x"), {}},
      {R, F, figure("% plot\n\\caption{A}"), {}},
      {R, F, figure("\\footnotesize x\\caption{A}"), {}},
      // Only the float's own body is looked at.
      {R, F, figure("{\\caption{A}}x"), {}},
      {R, F, figure("\\begin{minipage}{5cm}\\caption{A}x\\end{minipage}"), {}},
      {R, F, figure("x"), {}},
      {R, F, "\\begin{table*}\\caption{A}" + figure("\\caption{B}") + "\\end{table*}", {{1, 15, S}, {1, 40, S}}},
  });
}

TEST(TypographyRules, DeepNestingIsHandled) {
  // Every footnote of a very deep chain is judged, also past the depth at
  // which the parser stops opening structure.
  for (size_t depth : {900u, 20000u}) {
    std::string tex = "\\begin{table}";
    for (size_t i = 0; i < depth; ++i) tex += "\\footnote{";
    tex += std::string(depth, '}') + "\\end{table}";
    EXPECT_EQ(run_tex_rule("ZOP-TYPO-003", check_typo_003, parse_tex_source(tex), "p.tex").size(), depth) << depth;
  }
  // A caption deep inside a float still knows its float.
  std::string tex = "\\begin{figure}";
  for (size_t i = 0; i < 900; ++i) tex += "\\footnote{";
  tex += "\\caption{\\emph{x}}" + std::string(900, '}') + "\\end{figure}";
  const ParsedTex doc = parse_tex_source(tex);
  EXPECT_EQ(run_tex_rule("ZOP-TYPO-001", check_typo_001, doc, "p.tex").size(), 0u);
  EXPECT_EQ(run_tex_rule("ZOP-TYPO-002", check_typo_002, doc, "p.tex").size(), 1u);
  EXPECT_EQ(run_tex_rule("ZOP-TYPO-004", check_typo_004, doc, "p.tex").size(), 0u);
}
