// Cross-reference rules ZOP-XREF-001 ... ZOP-XREF-007.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

// Builds the ZOP-XREF-001 message. The caller passes the matched text already wrapped in single
// quotes, so a match split by a line break arrives as 'Figures\n2' with a written backslash-n,
// while the noun goes unquoted into the suggested 'noun~\ref{<label>}'.
std::string hand_numbered(const std::string& written, const std::string& noun) {
  return "Replace " + written + " with '" + noun + "~\\ref{<label>}'.";
}

// Builds the ZOP-XREF-002 message for an abbreviation before a reference: written is the
// abbreviation as typed, ref the reference as it stands, noun the spelled-out form; ("Eqs.",
// "\ref{eq:a}", "Equations") asks to replace 'Eqs.' before \ref{eq:a} with 'Equations~'.
std::string abbreviated_eq(const std::string& written, const std::string& ref, const std::string& noun) {
  return "Replace '" + written + "' before " + ref + " with '" + noun + "~' (capitalised, non-breaking space).";
}

// Shared ending of both ZOP-XREF-004 'never referenced' messages; it begins with a space so it
// follows 'are' or 'is' directly.
constexpr const char* kTail =
    " never referenced from the text. Either cite the equation via \\ref{} / \\eqref{} or suppress the number with "
    "\\nonumber.";

// Whole-environment form: keys is the label list joined with ', ', as in 'eq:a, eq:b' for a
// multline holding two labels. The row form beside it names a single label and is used where a
// finding is placed at that label.
std::string unreferenced_eqs(const std::string& keys) { return "Equation label(s) '" + keys + "' are" + kTail; }
std::string unreferenced_row(const std::string& key) { return "Equation label '" + key + "' is" + kTail; }
std::string missing_eq_label(const std::string& name) {
  return "Add \\label{eq:<name>} inside the equation '" + name + "' so it can be referenced from the text.";
}
// Message for a numbered row with no label in an environment whose other rows carry labels; name
// is a label key of that environment, such as 'eq:a' for an align labelled eq:a and eq:b with a
// bare third row.
std::string unlabelled_row(const std::string& name) {
  return "A numbered equation row of '" + name +
         "' carries no \\label{} and can never be referenced. Add \\label{eq:<name>} to the row or suppress its "
         "number with \\nonumber.";
}

std::string env(const std::string& name, const std::string& body) {
  return "\\begin{" + name + "}" + body + "\\end{" + name + "}";
}

}  // namespace

// Each case is {rule id, check, LaTeX text, expected findings}; a finding gives the line, a
// 1-based column counted in code points, and the message. In 'Figures 2a and Tab. 3 agree.' the
// second match follows 15 characters, hence column 16; 'Über' counts Ü once, so 'Table' is at
// column 6.
TEST(CrossrefRules, HandNumberedFiguresAndTables) {
  const auto* R = "ZOP-XREF-001";
  const auto F = check_xref_001;
  // Expected findings show how another paper's figure is told apart: a citation command in the
  // same sentence or footnote, an author-year parenthesis, or 'of the cited paper' / 'in THEIR
  // study' clears the match, but 'cited papers' or a citation after 'in the text' does not. A tie,
  // a heading, math or a non-digit number is never matched.
  run_tex_cases({
      {R, F, "See Figure 2 for details.", {{1, 5, hand_numbered("'Figure 2'", "Figure")}}},
      {R, F, "Figures 2a and Tab. 3 agree.",
       {{1, 1, hand_numbered("'Figures 2a'", "Figures")}, {1, 16, hand_numbered("'Tab. 3'", "Tab.")}}},
      // The noun is the first word; the number may follow a line break.
      {R, F, "x\nsee Figures\n2.", {{2, 5, hand_numbered("'Figures\\n2'", "Figures")}}},
      {R, F, "\u00dcber Table 10.", {{1, 6, hand_numbered("'Table 10'", "Table")}}},
      {R, F, "\\textbf{Figure 1}", {{1, 9, hand_numbered("'Figure 1'", "Figure")}}},
      // Another paper's figures and tables.
      {R, F, "Figure 2 in \\citet{key} shows it.", {}},
      {R, F, "Figure 2 of `\\citet{key}", {}},
      {R, F, "Figure 2 in the text \\citet{key}", {{1, 1, hand_numbered("'Figure 2'", "Figure")}}},
      {R, F, "as shown (Smith and Jones 2019, Figure 3).", {}},
      {R, F, "as shown (Smith 2019, p. 5, Figure 3).", {}},
      {R, F, "Table 1 of the cited paper", {}},
      {R, F, "Table 1 in THEIR study, Table 2 of that paper.", {}},
      {R, F, "Figure 1 of the cited papers", {{1, 1, hand_numbered("'Figure 1'", "Figure")}}},
      {R, F, "x\\footnote{\\citet{key} show it in Figure 2.}", {}},
      {R, F, "x\\footnote{As in Figure 2.}", {{1, 18, hand_numbered("'Figure 2'", "Figure")}}},
      {R, F, "\\citep[see Figure 2]{key}", {}},
      // Not prose, or not one piece of text.
      {R, F, "Figure~2 shows it.", {}},
      {R, F, "\\section{Figure 2}", {}},
      {R, F, "$Figure 2$", {}},
      {R, F, "MyFigure 2, Figure two", {}},
  });
}

// WantFix is {start, end, replacement, label} with 0-based code-point offsets into the text, end
// exclusive, while the finding's column marks the reference itself: for 'Eq.~\ref{eq:a}' the fix
// spans 0..14, all 14 characters, and the column is 5, just after 'Eq.~'.
TEST(CrossrefRules, EquationReferences) {
  const auto* R = "ZOP-XREF-002";
  const auto F = check_xref_002;
  const char* eqref_suggestion =
      "Replace '\\eqref{eq:model}' with 'Equation~\\ref{eq:model}' (capitalised, non-breaking space; \\eqref "
      "renders as parenthesised which reviewers discourage).";
  // Offsets count é once: in 'é Eqn. \ref{a}' the fix runs 2..14 and the column is 8. The
  // parenthesised fix keeps the inner blanks in its span ('( \ref{eq:a} )' is 0..14) though the
  // message drops them, and an empty key gets the generic '...' message. Keys under another prefix
  // such as fig: or sec:, lowercase 'eq.' and a glued 'SeeEq.' draw nothing.
  run_tex_cases({
      {R, F, "\\eqref{eq:model}",
       {{1, 1, eqref_suggestion, WantFix{0, 16, "Equation~\\ref{eq:model}", "replace \\eqref{} with Equation~\\ref{}"}}}},
      {R, F, "\\eqref{fig:x} \\eqref{} \\eqref{ Sec : a}", {}},
      // The abbreviation form: the fix takes the abbreviation with the reference.
      {R, F, "Eq.~\\ref{eq:a}",
       {{1, 5, abbreviated_eq("Eq.", "\\ref{eq:a}", "Equation"),
         WantFix{0, 14, "Equation~\\ref{eq:a}", "replace 'Eq.' with 'Equation~'"}}}},
      {R, F, "see Eqs. \\ref{eq:a}",
       {{1, 10, abbreviated_eq("Eqs.", "\\ref{eq:a}", "Equations"),
         WantFix{4, 19, "Equations~\\ref{eq:a}", "replace 'Eqs.' with 'Equations~'"}}}},
      {R, F, "Eqns \\ref{a}",
       {{1, 6, abbreviated_eq("Eqns", "\\ref{a}", "Equations"),
         WantFix{0, 12, "Equations~\\ref{a}", "replace 'Eqns' with 'Equations~'"}}}},
      {R, F, "\u00e9 Eqn. \\ref{a}",
       {{1, 8, abbreviated_eq("Eqn.", "\\ref{a}", "Equation"),
         WantFix{2, 14, "Equation~\\ref{a}", "replace 'Eqn.' with 'Equation~'"}}}},
      {R, F, "Eq.~\\ref",
       {{1, 5, abbreviated_eq("Eq.", "\\ref", "Equation"), WantFix{0, 8, "Equation~\\ref", "replace 'Eq.' with 'Equation~'"}}}},
      {R, F, "eq. \\ref{eq:a}, Eq. \\ref{fig:a}, SeeEq. \\ref{a}, \\ref{eq:a}", {}},
      // The parenthesised form: the fix runs from the opening to the closing parenthesis.
      {R, F, "( \\ref{eq:a} )",
       {{1, 3, "Replace '(\\ref{eq:a})' with 'Equation~\\ref{eq:a}' (capitalised, non-breaking space).",
         WantFix{0, 14, "Equation~\\ref{eq:a}", "replace (\\ref{}) with Equation~\\ref{}"}}}},
      {R, F, "in (\\ref{})\n",
       {{1, 5, "Replace '(\\ref{...})' or '\\eqref{...}' with 'Equation~\\ref{...}' (capitalised, non-breaking space).",
         WantFix{3, 11, "Equation~\\ref{}", "replace (\\ref{}) with Equation~\\ref{}"}}}},
      {R, F, "(\\ref{sec:intro}) (\\ref{a}. ( \\ref{b}", {}},
  });
}

TEST(CrossrefRules, SubsectionNumbers) {
  const auto* R = "ZOP-XREF-003";
  const auto F = check_xref_003;
  const char* S = "Use 'Section N.N' (or 'Section~\\ref{<label>}'), not 'Subsection N.N'.";
  run_tex_cases({
      {R, F, "See Subsection 3.2 and Subsections\n4.1.", {{1, 5, S}, {1, 24, S}}},
      // The word boundary and the digits are ASCII ones.
      {R, F, "\u00e9Subsection 2", {{1, 2, S}}},
      {R, F, "subsection 3.2, XSubsection 2, Subsection \u0663, Subsection~3.2", {}},
      {R, F, "\\section{Subsection 2} \\ref{Subsection 2}", {}},
  });
}

TEST(CrossrefRules, NumberedEquationsAreLabelledAndReferenced) {
  const auto* R = "ZOP-XREF-004";
  const auto F = check_xref_004;
  // A numbered, labelled equation; it draws a finding only when no document of its case references
  // eq:a.
  const std::string eq_a = env("equation", "\\label{eq:a} x");
  // \nonumber, a starred environment, \tag, and an equation wrapped in subequations all end up
  // with no finding here.
  run_doc_cases({
      // References count from every document of the run.
      {R, F, {eq_a, "see \\ref{eq:a}"}, {}},
      {R, F, {"\\eqref{eq:a}", eq_a}, {}},
      {R, F, {eq_a + " \\cref{eq:b, eq:a}"}, {}},
      // Keys compare with white-space runs folded.
      {R, F, {env("equation", "\\label{eq:\tb}"), "\\Ref{eq:\n  b}"}, {}},
      {R, F, {"\\ref{eq:b}", "\n" + eq_a}, {{2, 1, unreferenced_eqs("eq:a"), std::nullopt, "main1.tex"}}},
      {R, F, {env("multline", "\\label{ eq:a }\\label{eq:b}")}, {{1, 1, unreferenced_eqs("eq:a, eq:b")}}},
      {R, F, {env("equation", " y = x\n+ 1 \\\\ z")}, {{1, 1, missing_eq_label("y = x + 1")}}},
      {R, F,
       {env("equation", "")},
       {{1, 1, "Add \\label{eq:<name>} inside the equation so it can be referenced from the text."}}},
      {R, F, {env("equation", "x \\nonumber"), env("equation*", "x"), env("equation", "x\\tag{A}")}, {}},
      {R, F, {env("subequations", eq_a)}, {}},
      // Rows of multi-row environments.
      {R, F,
       {"\\ref{eq:a} \\ref{eq:b}", "\\begin{align}\na \\label{eq:a} \\\\\nb \\label{eq:b} \\\\\nc\n\\end{align}"},
       {{1, 1, unlabelled_row("eq:a"), std::nullopt, "main1.tex"}}},
      {R, F,
       {"\\begin{align}\na \\label{eq:a} \\\\\nb \\label{eq:b} \\\\\nc\n\\end{align}"},
       {{1, 1, unreferenced_eqs("eq:a, eq:b")}}},
      {R, F, {env("gather", "a \\\\ b")}, {{1, 1, missing_eq_label("a")}}},
      {R, F, {env("align", "a \\nonumber \\\\ b \\notag")}, {}},
      // A label in an unnumbered row names the next numbered row.
      {R, F, {"\\ref{eq:a}", env("eqnarray", "a \\label{eq:a} \\nonumber \\\\ b")}, {}},
      {R, F, {"\\ref{eq:a}", env("align", "a \\\\ b \\label{eq:b} \\nonumber")}, {{1, 1, missing_eq_label("eq:b"), std::nullopt, "main1.tex"}}},
      // Some labels referenced: each unreferenced one is named at its label,
      // at most one finding per line.
      {R, F,
       {"\\ref{eq:a}\n" + env("align", "a \\label{eq:a} \\\\\nb \\label{eq:b} \\\\ c \\label{eq:c}")},
       {{3, 3, unreferenced_row("eq:b")}}},
      // The part after a final `\\` is a row of its own.
      {R, F, {"\\ref{eq:a}\n" + env("align", "\na \\label{eq:a} \\\\\n")}, {{2, 1, unlabelled_row("eq:a")}}},
      // Inside subequations every unreferenced label is named, unlabelled rows are not.
      {R, F,
       {env("subequations", "\n" + env("align", "a \\label{eq:a} \\\\\nb \\\\\nc \\label{eq:c}"))},
       {{2, 16, unreferenced_row("eq:a")}, {4, 3, unreferenced_row("eq:c")}}},
      {R, F, {env("align", "a \\label{eq:a}\\tag{1}")}, {}},
  });
}

// A float label counts as used when any document of the run references it, \subref inside the
// float included. A float with no label gets the add-label message even when \captionof supplies
// its caption, while a labelled figure without a caption draws nothing from this rule.
TEST(CrossrefRules, FloatAndListingLabels) {
  const auto* R = "ZOP-XREF-005";
  const auto F = check_xref_005;
  // The two endings tell a float from a listing; both follow the same 'Float label(s) ...'
  // opening.
  const char* float_tail = "are never referenced from the text. Add a Figure~\\ref{} / Table~\\ref{} callout in the prose.";
  const char* listing_tail = "are never referenced from the text. Add a Listing~\\ref{} callout in the prose.";
  const std::string fig_a = env("figure", "\\caption{A.}\\label{fig:a}");
  // Listing options are read as key=value pairs: key case does not matter, blanks around '=' and a
  // braced value are allowed. A listing with no option list, or one whose options do not close
  // (the unbalanced brace below), draws no finding.
  run_doc_cases({
      {R, F, {fig_a}, {{1, 1, std::string("Float label(s) 'fig:a' ") + float_tail}}},
      {R, F, {fig_a, "Figure~\\ref{fig:a}"}, {}},
      {R, F,
       {env("table*", "\\captionof{table}{A.}")},
       {{1, 1, "Add \\label{fig:<name>} / \\label{tab:<name>} to the float so it can be referenced from the text."}}},
      {R, F, {env("figure", "\\label{fig:a}")}, {}},
      {R, F,
       {env("figure", env("subfigure", "\\caption{A}\\label{fig:a1}") + env("subfigure", "\\label{fig:a2}")) +
        "\\subref{fig:a2}"},
       {}},
      // Listings name their caption and label in the option list.
      {R, F,
       {"\\begin{lstlisting}[caption={A, B},label=lst:x]\nx\n\\end{lstlisting}"},
       {{1, 1, std::string("Float label(s) 'lst:x' ") + listing_tail}}},
      {R, F, {"\\begin{lstlisting} [label = {lst:y}, Caption=A]\nx\n\\end{lstlisting}", "\\ref{lst:y}"}, {}},
      {R, F,
       {"\\begin{lstlisting}[caption=A,]\nx\n\\end{lstlisting}"},
       {{1, 1, "Add label=lst:<name> to the lstlisting options so it can be referenced from the text."}}},
      {R, F,
       {"\\begin{lstlisting}\nx\n\\end{lstlisting}", "\\begin{lstlisting}[label=lst:z]\nx\n\\end{lstlisting}",
        "\\begin{lstlisting}[caption={A]\nx\n\\end{lstlisting}"},
       {}},
  });
}

TEST(CrossrefRules, FloatsHaveCaptions) {
  const auto* R = "ZOP-XREF-006";
  const auto F = check_xref_006;
  auto S = [](const std::string& kind) {
    return "Add a \\caption{...} to the " + kind + " so it is numbered and can be referenced from the text.";
  };
  run_tex_cases({
      {R, F, env("figure", "\\includegraphics{a}"), {{1, 1, S("figure")}}},
      {R, F, "x\n  " + env("table*", "{\\caption}") + env("table", "y"), {{2, 39, S("table")}}},
      {R, F, env("figure", env("subfigure", "a") + env("subfigure", "b")), {}},
      {R, F, env("table*", "\\captionof{table}{A}"), {}},
      // A caption anywhere in the float's body counts; a nested float is judged on its own.
      {R, F, env("figure", env("table", "x") + "\\caption{A}"), {{1, 15, S("table")}}},
  });
}

// The fix takes the abbreviation with the reference and its column marks the reference. In the
// last case 'Fig.' starts at offset 43 after 'then é ', and a no-break space, a blank and a tie
// lie between it and \ref at offset 50, so the column is 51 and the fix spans 43..57.
TEST(CrossrefRules, AbbreviatedNouns) {
  const auto* R = "ZOP-XREF-007";
  const auto F = check_xref_007;
  auto S = [](const std::string& noun, const std::string& abbr) {
    return "Spell out the cross-reference noun: '" + noun + "~\\ref{...}', not '" + abbr + ".~\\ref{...}'.";
  };
  run_tex_cases({
      {R, F, "Fig.~\\ref{fig:a}",
       {{1, 6, S("Figure", "Fig"), WantFix{0, 16, "Figure~\\ref{fig:a}", "replace 'Fig.' with 'Figure~'"}}}},
      {R, F, "see secs. \\ref{x}",
       {{1, 11, S("Sections", "secs"), WantFix{4, 17, "Sections~\\ref{x}", "replace 'secs.' with 'Sections~'"}}}},
      {R, F, "TAB.\n\\ref{t}",
       {{2, 1, S("Table", "TAB"), WantFix{0, 12, "Table~\\ref{t}", "replace 'TAB.' with 'Table~'"}}}},
      {R, F, "Figs. \\ref{a} Tabs. \\ref{b} Sec. \\ref{c}",
       {{1, 7, S("Figures", "Figs"), WantFix{0, 13, "Figures~\\ref{a}", "replace 'Figs.' with 'Figures~'"}},
        {1, 21, S("Tables", "Tabs"), WantFix{14, 27, "Tables~\\ref{b}", "replace 'Tabs.' with 'Tables~'"}},
        {1, 34, S("Section", "Sec"), WantFix{28, 40, "Section~\\ref{c}", "replace 'Sec.' with 'Section~'"}}}},
      {R, F, "Fig~\\ref{fig:a} Eq.~\\ref{a} Prefig. \\ref{x} Fig. x \\ref{y} Fig. \\eqref{z}", {}},
      // Only the end of the text before the reference is read: the word
      // boundary still sees the letter in front, blanks may be Unicode ones.
      {R, F, "\u00e9Fig. \\ref{a} xSecs. \\ref{b} Fig.. \\ref{c}", {}},
      {R, F, "A long sentence about Tab. 3 first, then \u00e9 Fig.\u00a0 ~\\ref{a}",
       {{1, 51, S("Figure", "Fig"), WantFix{43, 57, "Figure~\\ref{a}", "replace 'Fig.' with 'Figure~'"}}}},
  });
}
