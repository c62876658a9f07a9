// Structure rules ZOP-STRUCT-001 ... ZOP-STRUCT-006.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

TEST(StructureRules, ClosingSummarySection) {
  const char* S = "Add a 'Summary and discussion' (or similar) section before the bibliography.";
  run_tex_cases({
      {"ZOP-STRUCT-001", check_struct_001, "\\section{Introduction}\n\\section{Software}", {}},
      {"ZOP-STRUCT-001", check_struct_001,
       "\\section{Introduction}\n\\section{Methods}\n\\section{Conclusions}\n\\section*{Acknowledgments}\n"
       "\\bibliography{refs}",
       {}},
      {"ZOP-STRUCT-001", check_struct_001,
       "\\section{Introduction}\n\\section{Methods}\n\\section{Software}\n\\bibliography{refs}", {{3, 1, S}}},
      // An earlier summary does not count; subsections are not judged.
      {"ZOP-STRUCT-001", check_struct_001,
       "\\section{Summary}\n\\section{Software}\n\\subsection{Discussion}\n\\bibliography{refs}", {{2, 1, S}}},
      // Only back matter before the references: nothing to judge.
      {"ZOP-STRUCT-001", check_struct_001, "\\section{Appendix A: Proofs}\n\\bibliography{refs}", {}},
      // A hand-written bibliography also marks the end; sections after it do not count.
      {"ZOP-STRUCT-001", check_struct_001,
       "\\section{Data}\n\\begin{thebibliography}{9}\\end{thebibliography}\n\\section{Outlook}", {{1, 1, S}}},
      // The short title decides; the whole-word test needs "examples" as a word.
      {"ZOP-STRUCT-001", check_struct_001, "\\section[Worked examples]{Data}\n\\bibliography{refs}", {}},
      {"ZOP-STRUCT-001", check_struct_001, "\\section{Counterexamples}\n\\bibliography{refs}", {{1, 1, S}}},
  });
}

// ZOP-STRUCT-002 checks starred and unstarred \section, \subsection and \chapter titles and keeps
// the letter case, so ACKNOWLEDGEMENTS becomes ACKNOWLEDGMENTS. Fix offsets are zero-based,
// end-exclusive code-point positions in the whole source. "\section*{" is 10 code points, so the
// 16-letter word spans 10 to 26. A trailing letter, as in "Acknowledgementsx", prevents a match,
// and \paragraph titles are not checked.
TEST(StructureRules, AmericanAcknowledgments) {
  const std::string S = "Use 'Acknowledgments' (American spelling) \u2014 not 'Acknowledgements'.";
  run_tex_cases({
      {"ZOP-STRUCT-002", check_struct_002, "\\section*{ACKNOWLEDGEMENTS}",
       {{1, 1, S,
         WantFix{10, 26, "ACKNOWLEDGMENTS",
                 "Replace 'ACKNOWLEDGEMENTS' with American spelling 'ACKNOWLEDGMENTS'."}}}},
      {"ZOP-STRUCT-002", check_struct_002, "x\n\\subsection{Our acknowledgement}",
       {{2, 1, S,
         WantFix{18, 33, "acknowledgment",
                 "Replace 'acknowledgement' with American spelling 'acknowledgment'."}}}},
      {"ZOP-STRUCT-002", check_struct_002, "\\section{Acknowledgments}", {}},
      // Each section's fix edits the first match inside its own text.
      {"ZOP-STRUCT-002", check_struct_002, "\\section{Acknowledgements \\section{acknowledgement}}",
       {{1, 1, S,
         WantFix{9, 25, "Acknowledgments", "Replace 'Acknowledgements' with American spelling 'Acknowledgments'."}},
        {1, 27, S,
         WantFix{35, 50, "acknowledgment", "Replace 'acknowledgement' with American spelling 'acknowledgment'."}}}},
      // Fix spans count code points, past non-ASCII text before and inside the titles.
      {"ZOP-STRUCT-002", check_struct_002, "\u00e9\n\\section{\u00dcber Acknowledgements \\section{Acknowledgement}}",
       {{2, 1, S,
         WantFix{16, 32, "Acknowledgments", "Replace 'Acknowledgements' with American spelling 'Acknowledgments'."}},
        {2, 32, S,
         WantFix{42, 57, "Acknowledgment", "Replace 'Acknowledgement' with American spelling 'Acknowledgment'."}}}},
      {"ZOP-STRUCT-002", check_struct_002, "\\section{Acknowledgementsx}", {}},
      {"ZOP-STRUCT-002", check_struct_002, "\\paragraph{Acknowledgements}", {}},
      // A title in a separate group lies outside the macro: no fix.
      {"ZOP-STRUCT-002", check_struct_002, "\\chapter\\relax{Acknowledgements}", {{1, 1, S}}},
  });
}

// ZOP-STRUCT-003 judges headings inside a begin/end appendix environment. A title that is only
// "Appendix", "appendices" or "APPENDIX", blanks around it allowed, is reported, while "Appendix:
// Proofs" passes. After the \appendix command the same bare title is not reported. ZOP-STRUCT-004
// reports each thebibliography environment at its \begin, so the second one, indented by two
// blanks, is at column 3.
TEST(StructureRules, AppendixTitlesAndHandWrittenReferences) {
  const char* A = "Give the appendix section a descriptive title (e.g., 'More technical details'), not a bare 'Appendix'.";
  const char* B = "Replace \\begin{thebibliography}...\\end{thebibliography} with \\bibliography{<bib-file>}.";
  run_tex_cases({
      {"ZOP-STRUCT-003", check_struct_003,
       "\\begin{appendix}\n\\section{Appendix}\n\\section{ appendices }\n\\section{Appendix: Proofs}\n"
       "\\subsection{APPENDIX}\n\\end{appendix}",
       {{2, 1, A}, {3, 1, A}, {5, 1, A}}},
      {"ZOP-STRUCT-003", check_struct_003, "\\appendix\n\\section{Appendix}", {}},
      // Nested appendix environments judge a section once.
      {"ZOP-STRUCT-003", check_struct_003,
       "\\begin{appendix}\\begin{appendix}\n\\section{Appendix}\\end{appendix}\\end{appendix}", {{2, 1, A}}},
      {"ZOP-STRUCT-004", check_struct_004,
       "\\begin{thebibliography}{9}\\end{thebibliography}\n  \\begin{thebibliography}{1}\\end{thebibliography}",
       {{1, 1, B}, {2, 3, B}}},
      {"ZOP-STRUCT-004", check_struct_004, "\\bibliography{refs}", {}},
  });
}

// ZOP-STRUCT-005 looks only inside \author arguments. In "\author{Jane Doe \and John Roe}",
// "\author{" covers offsets 0 to 7 and "Jane Doe " covers 8 to 16, so the macro spans 17 to 21 and
// is reported at column 18. A literal "and" is replaced over its three letters.
TEST(StructureRules, AuthorSeparators) {
  const char* M = "Separate authors with \\And (inline) or \\AND (line break), not lowercase \\and.";
  const char* W = "Separate authors with \\And (inline) or \\AND (line break), not the literal word 'and'.";
  const std::string MD = "Replace lowercase \\and with capitalised \\And \u2014 the ZOP-canonical author separator.";
  const std::string WD = "Replace literal 'and' with \\And \u2014 the ZOP-canonical author separator.";
  // In the two-line case the second "and" follows the newline at 15 and a blank, so it spans 17 to
  // 20 at column 2. Where \And already appears, and in Anderson, Sandy or upper-case AND, nothing
  // is expected.
  run_tex_cases({
      {"ZOP-STRUCT-005", check_struct_005, "\\author{Jane Doe \\and John Roe}",
       {{1, 18, M, WantFix{17, 21, "\\And", MD}}}},
      {"ZOP-STRUCT-005", check_struct_005, "\\author{Jane Doe and John Roe\\\\University of Somewhere and Elsewhere}",
       {{1, 18, W, WantFix{17, 20, "\\And", WD}}}},
      {"ZOP-STRUCT-005", check_struct_005, "\\author{Jane Doe and John Roe \\And Ann Poe}", {}},
      // Both literal words of one text run; blanks of any kind around them.
      {"ZOP-STRUCT-005", check_struct_005, "\\author{A and B\n and\u00a0C}",
       {{1, 11, W, WantFix{10, 13, "\\And", WD}}, {2, 2, W, WantFix{17, 20, "\\And", WD}}}},
      {"ZOP-STRUCT-005", check_struct_005, "\\author{Anderson, Sandy AND Band}", {}},
      // The lower-case macro is found at any depth of the argument.
      {"ZOP-STRUCT-005", check_struct_005, "\\author{{Jane \\and John}}", {{1, 15, M, WantFix{14, 18, "\\And", MD}}}},
      {"ZOP-STRUCT-005", check_struct_005, "\\title{Apples and Pears}", {}},
      // A nested \author is searched as part of the outer one, once.
      {"ZOP-STRUCT-005", check_struct_005, "\\author{\\author{A \\and B}}", {{1, 19, M, WantFix{18, 22, "\\And", MD}}}},
  });
}

// ZOP-STRUCT-006 reports an appendix environment that follows \bibliography with no \newpage or
// \clearpage between them. The fix is a pure insertion with start and end both 21, the offset of
// \begin: "\bibliography{refs}" takes 19 code points and two newlines follow. An \appendix
// command, an earlier appendix and a thebibliography environment are not reported.
TEST(StructureRules, PageBreakBeforeAppendix) {
  const char* S = "Insert \\newpage (or \\clearpage) between \\bibliography{} and \\begin{appendix}.";
  run_tex_cases({
      {"ZOP-STRUCT-006", check_struct_006, "\\bibliography{refs}\n\n\\begin{appendix}x\\end{appendix}",
       {{3, 1, S, WantFix{21, 21, "\\newpage\n", "insert \\newpage before \\appendix"}}}},
      {"ZOP-STRUCT-006", check_struct_006, "\\bibliography{refs}\n\\clearpage\n\\begin{appendix}x\\end{appendix}", {}},
      {"ZOP-STRUCT-006", check_struct_006, "\\bibliography{refs}\n\\appendix\n\\section{Proofs}", {}},
      {"ZOP-STRUCT-006", check_struct_006, "\\begin{appendix}x\\end{appendix}\n\\bibliography{refs}", {}},
      {"ZOP-STRUCT-006", check_struct_006, "\\begin{thebibliography}{1}\\end{thebibliography}\n"
                                           "\\begin{appendix}x\\end{appendix}", {}},
  });
}
