// The static rule catalogue, the recall measurements and the rule-set identity.
// Everything here is read-only program data; the two identifier indexes are
// built on first use (function-local statics, so concurrent first calls are safe).
#include "catalogue/catalogue.hpp"

#include <iterator>
#include <unordered_map>

namespace zop {

namespace {

// What every rule of a category shares: the fragment of the guidelines page
// its url points at (none for the project rules) and the guide section.
struct CategoryReference {
  // Matched against RuleRow::category by exact, case-sensitive string comparison, so every
  // category a row uses must appear here.
  const char* category;
  // Appended to kGuidelinesUrl to form a rule's url; nullptr leaves RuleMeta::url at its default,
  // as for the project category.
  const char* url_fragment;
  // Copied into RuleMeta::section of every rule in the category.
  const char* section;
};

// Linear scan over the sixteen entries. Comparing a string_view with a const char* compares
// contents. An unknown category throws InternalError. This runs inside rule_catalogue's static
// initialiser, which is retried after an exception, so one row with a misspelt category makes
// every call to rule_catalogue throw.
const CategoryReference& category_reference(std::string_view category) {
  // Function-local static array with constant data; its order does not matter because lookup is by
  // name.
  static const CategoryReference REFERENCES[] = {
      {"preamble", "#preamble", "§2.1 Preamble"},
      {"structure", "#structure", "§2.2 Structure"},
      {"markup", "#markup", "§4.1 Markup"},
      {"citations", "#citations", "§3.2 Citations"},
      {"references", "#references", "§3.3 References"},
      {"bibtex", "#bibliography", "§5.1 Bibliography"},
      {"naming", "#naming", "§6.1 Naming"},
      {"capitalization", "#capitalisation", "§6.2 Capitalisation"},
      {"typography", "#typography", "§4.3 Typography"},
      {"abbreviations", "#abbreviations", "§6.3 Abbreviations"},
      {"code_style", "#code-style", "§4.2 Code style"},
      {"code_width", "#line-width", "§7.1 Line width"},
      {"operators", "#mathematical-notation", "§4.4 Mathematical notation"},
      {"crossrefs", "#cross-references", "§4.5 Cross-references"},
      {"house_style", "#house-style", "§8.1 House style"},
      {"project", nullptr, "internal"},
  };
  // Example: "bibtex" matches the sixth entry and yields the fragment "#bibliography" and that
  // entry's section label; "BibTeX" would match nothing and throw.
  for (const auto& r : REFERENCES)
    if (category == r.category) return r;
  // The category name goes into the message, so the offending row can be found from the error
  // text.
  throw InternalError("no guide reference for category " + std::string(category));
}

// One catalogue row as written down; url, section and (for most rows) the
// description follow from the category and the title.
struct RuleRow {
  // Becomes the key of lookup's index; emplace keeps the first row when two share an id, so a
  // later duplicate could not be reached through lookup.
  const char* id;
  // Must name an entry of category_reference's table, or building the catalogue throws.
  const char* category;
  // Becomes RuleMeta::title and, when description is nullptr, also the description with a period
  // appended.
  const char* title;
  // Copied unchanged; the rows use style_guide, zop_cls, article_tex and author_instructions.
  const char* source;
  // Copied unchanged; the rows hold either a page fragment starting with '#', a file name with a
  // line number or macro after a colon, or a bare section name.
  const char* anchor;
  // Written out only where the wanted text differs from the title plus a period.
  const char* description;  // nullptr: the title followed by "."
  // Copied into each RuleMeta; the rows use tex_files, bib_files and raw_source, and one row lists
  // two of them.
  std::vector<std::string> applies_to;
  // Plain text, "high" or "medium" in the rows below.
  const char* confidence;
  // Copied as is; the rows use Error, Warning and Info.
  Severity severity;
};

}  // namespace

// Built once by an immediately invoked lambda stored in a function-local static, so every caller
// gets a reference to the same vector, in the order of the rows, for the rest of the program.
// Nothing modifies it afterwards, so the row addresses lookup keeps stay valid.
const std::vector<RuleMeta>& rule_catalogue() {
  // The lambda runs on the first call only; concurrent first calls wait for it to finish.
  static const std::vector<RuleMeta> RULES = [] {
    // A local array in the lambda; its rows are copied field by field into RuleMeta values and
    // then discarded.
    const RuleRow rows[] = {
        {"ZOP-ABBR-001", "abbreviations",
         R"zop(Abbreviations are in uppercase without periods or additional formatting)zop",
         "style_guide", R"zop(#how-should-abbrevations-be-formatted)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-BIBTEX-001", "bibtex",
         R"zop(Every BibTeX entry has a non-empty citation key)zop",
         "style_guide", R"zop(#how-to-cite-r-packages)zop", nullptr,
         {"bib_files"}, "high", Severity::Error},
        {"ZOP-BIBTEX-002", "bibtex",
         R"zop(BibTeX citation keys are unique within the database)zop",
         "style_guide", R"zop(#how-to-cite-r-packages)zop", nullptr,
         {"bib_files"}, "high", Severity::Error},
        {"ZOP-BIBTEX-003", "bibtex",
         R"zop(BibTeX entries carry the fields required for their entry type (article, book, inproceedings, …))zop",
         "style_guide", R"zop(#how-to-cite-r-packages)zop", nullptr,
         {"bib_files"}, "high", Severity::Error},
        {"ZOP-BIBTEX-004", "bibtex",
         R"zop(Entries with 6+ authors use \shortcites{} or the shortnames class option is enabled)zop",
         "zop_cls", R"zop(zop.cls:45)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-BIBTEX-005", "bibtex",
         R"zop(No BibTeX field key is repeated within a single entry)zop",
         "style_guide", R"zop(#how-to-cite-r-packages)zop", nullptr,
         {"bib_files"}, "high", Severity::Error},
        {"ZOP-CAP-001", "capitalization",
         R"zop(\title{} is in title style (principal words capitalised))zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", R"zop(\title{} is in title style (principal words capitalised; first word after a colon capitalised).)zop",
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-CAP-002", "capitalization",
         R"zop(Section titles are in sentence style (first word capitalised; others lowercase except proper names))zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", R"zop(Section titles are in sentence style (first word capitalised; first word after a colon capitalised; others lowercase except proper names).)zop",
         {"tex_files"}, "medium", Severity::Warning},
        {"ZOP-CAP-004", "capitalization",
         R"zop(\Keywords{} is comma-separated and in sentence case)zop",
         "article_tex", R"zop(article.tex:48)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-CITE-002", "citations",
         R"zop(First occurrence of a software package has a citation within the same paragraph)zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", R"zop(First occurrence of a software package has a citation within the same paragraph. See §3.2 Citations.)zop",
         {"tex_files"}, "medium", Severity::Warning},
        {"ZOP-CITE-003", "citations",
         R"zop(Avoid bracket-in-bracket citation forms like (\cite{...}); use \citep{...} instead)zop",
         "style_guide", R"zop(#what-are-the-different-cite-citet-citep-commands-about)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-CITE-004", "citations",
         R"zop(Citations use natbib commands (\cite, \citet, \citep, \citealp) rather than hardcoded author-year text)zop",
         "zop_cls", R"zop(zop.cls:62)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-CODE-001", "code_style",
         R"zop(Verbatim / CodeInput blocks do not contain comments; comments belong in the surrounding LaTeX text)zop",
         "style_guide", R"zop(#how-should-code-be-formatted-in-the-manuscript)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-CODE-002", "code_style",
         R"zop(R library() and data() calls quote their first argument)zop",
         "style_guide", R"zop(#miscellaneous)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-CODE-003", "code_style",
         R"zop(Code samples use spaces around operators and after commas)zop",
         "style_guide", R"zop(#how-should-code-be-formatted-in-the-manuscript)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-HOUSE-001", "house_style",
         R"zop("e.g." and "i.e." are followed by a comma so LaTeX does not treat the period as a sentence end)zop",
         "style_guide", R"zop(#miscellaneous)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-HOUSE-002", "house_style",
         R"zop(Book editions are indicated as 2nd, 3rd, etc., not as "second" or "2e")zop",
         "style_guide", R"zop(#miscellaneous)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-HOUSE-003", "house_style",
         R"zop(Preamble avoids loading LaTeX packages that zop.cls already provides (graphicx, xcolor, ae, fancyvrb, hyperref))zop",
         "zop_cls", R"zop(zop.cls:54)zop", nullptr,
         {"tex_files"}, "high", Severity::Info},
        {"ZOP-MARKUP-001", "markup",
         R"zop(Programming-language names in prose are wrapped in \proglang{})zop",
         "zop_cls", R"zop(zop.cls:\proglang)zop", nullptr,
         {"tex_files"}, "medium", Severity::Warning},
        {"ZOP-MARKUP-002", "markup",
         R"zop(Software-package names in prose are wrapped in \pkg{})zop",
         "zop_cls", R"zop(zop.cls:\pkg)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-MARKUP-003", "markup",
         R"zop(Inline function, argument, command names, and R sentinel values are wrapped in \code{})zop",
         "zop_cls", R"zop(zop.cls:\code)zop", R"zop(Inline function, argument, and command names — and bare R sentinel values such as NULL, NA, TRUE, FALSE — are wrapped in \code{}.)zop",
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-MARKUP-004", "markup",
         R"zop(Section titles containing markup supply a plain-text shim via \section[plain]{markup})zop",
         "style_guide", R"zop(#my-latex-paper-does-not-compile-when-there-is-zop-markup-in-section-titles-what-should-i-do)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-NAME-001", "naming",
         R"zop(Programming-language names use their canonical capitalisation)zop",
         "style_guide", R"zop(#which-naming-conventions-are-used-for-software-journal-and-publisher-names-in-zop)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-NAME-002", "naming",
         R"zop(Publisher and journal names follow ZOP conventions (e.g., "Springer-Verlag", "The Annals of Statistics"))zop",
         "style_guide", R"zop(#which-naming-conventions-are-used-for-software-journal-and-publisher-names-in-zop)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-OPER-001", "operators",
         R"zop(Symbol-plus-noun constructs like p-value and t-statistic are typeset as $p$~value and $t$~statistic (tie, no hyphen))zop",
         "style_guide", R"zop(#miscellaneous)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-OPER-002", "operators",
         R"zop(Transpose is typeset with \top rather than a superscript prime or literal T)zop",
         "style_guide", R"zop(#miscellaneous)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-OPER-003", "operators",
         R"zop(Display equations have no blank lines immediately before or after (use % to suppress paragraph breaks))zop",
         "article_tex", R"zop(article.tex:154)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-OPER-004", "operators",
         R"zop(Expectation / variance / covariance / probability use zop.cls shortcuts \E, \VAR, \COV, \Prob)zop",
         "zop_cls", R"zop(zop.cls:484)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-PRE-001", "preamble",
         R"zop(Document class must be zop with a valid class option (article, codesnippet, bookreview, softwarereview))zop",
         "zop_cls", R"zop(zop.cls:37)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PRE-002", "preamble",
         R"zop(Preamble defines \Address{} with author affiliation and contact)zop",
         "zop_cls", R"zop(zop.cls:\Address)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PRE-003", "preamble",
         R"zop(When \title{} contains LaTeX markup, preamble also defines \Plaintitle{} with the markup-free form)zop",
         "zop_cls", R"zop(zop.cls:\Plaintitle)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PRE-004", "preamble",
         R"zop(\Abstract{} is present and overrides the sentinel placeholder from zop.cls)zop",
         "zop_cls", R"zop(zop.cls:120)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PRE-005", "preamble",
         R"zop(\Keywords{} is present and overrides the sentinel placeholder from zop.cls)zop",
         "zop_cls", R"zop(zop.cls:197)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PRE-006", "preamble",
         R"zop(\Plaintitle, \Plainauthor, \Plainkeywords contain no LaTeX markup (PDF metadata must be plain text))zop",
         "zop_cls", R"zop(zop.cls:\Plaintitle)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-PRE-007", "preamble",
         R"zop(When \author{} contains LaTeX markup, preamble also defines \Plainauthor{} with the markup-free form)zop",
         "zop_cls", R"zop(zop.cls:\Plainauthor)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PRE-008", "preamble",
         R"zop(When \Keywords{} contains LaTeX markup, preamble also defines \Plainkeywords{} with the markup-free form)zop",
         "zop_cls", R"zop(zop.cls:\Plainkeywords)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PROJECT-001", "project",
         R"zop(A cycle exists in the \input/\include/\subfile/\bibliography reference graph)zop",
         "author_instructions", R"zop(multi-file-projects)zop", R"zop(The resolver found a cycle while following \input/\include/\subfile/\bibliography references from the root file. The file that closes the cycle is reported once and is not processed a second time.)zop",
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-PROJECT-002", "project",
         R"zop(A \input/\include/\subfile/\bibliography target could not be found)zop",
         "author_instructions", R"zop(multi-file-projects)zop", R"zop(The resolver followed a \input/\include/\subfile/\bibliography reference to a name that does not exist under the referencing file's directory, TEXINPUTS, or BIBINPUTS search path.)zop",
         {"tex_files", "bib_files"}, "high", Severity::Error},
        {"ZOP-REFS-001", "references",
         R"zop(BibTeX entries carry a year field so natbib author-year citations render correctly)zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-REFS-003", "references",
         R"zop(BibTeX entries include a doi field where one is available (advisory))zop",
         "article_tex", R"zop(article.tex:421)zop", nullptr,
         {"bib_files"}, "high", Severity::Info},
        {"ZOP-REFS-004", "references",
         R"zop(BibTeX titles use ZOP markup (\proglang, \pkg, \code) for language and package names)zop",
         "style_guide", R"zop(#how-to-cite-r-packages)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-REFS-005", "references",
         R"zop(Journal titles in BibTeX entries are not abbreviated)zop",
         "article_tex", R"zop(article.tex:473)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-REFS-006", "references",
         R"zop(BibTeX titles are in title style — loose heuristic (flags lowercase first word or unusual mixed case))zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-REFS-007", "references",
         R"zop(Journal titles in BibTeX entries are in title case)zop",
         "article_tex", R"zop(article.tex:473)zop", nullptr,
         {"bib_files"}, "high", Severity::Warning},
        {"ZOP-STRUCT-001", "structure",
         R"zop(Document ends with a summary / discussion section before the bibliography)zop",
         "article_tex", R"zop(article.tex:378)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-STRUCT-002", "structure",
         R"zop(Acknowledgments section uses American spelling (not "Acknowledgements"))zop",
         "article_tex", R"zop(article.tex:407)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-STRUCT-003", "structure",
         R"zop(Appendix sections have proper titles instead of a bare "Appendix")zop",
         "article_tex", R"zop(article.tex:438)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-STRUCT-004", "structure",
         R"zop(References are declared via \bibliography{} rather than a hand-written thebibliography environment)zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", nullptr,
         {"tex_files"}, "high", Severity::Error},
        {"ZOP-STRUCT-005", "structure",
         R"zop(\author{} separates authors with \And or \AND (not lowercase \and))zop",
         "article_tex", R"zop(article.tex:22)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-STRUCT-006", "structure",
         R"zop(Appendix follows the bibliography with a \newpage (or \clearpage) separator)zop",
         "article_tex", R"zop(article.tex:430)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-TYPO-001", "typography",
         R"zop(Figure and table captions end with a period)zop",
         "style_guide", R"zop(#how-to-format-figuretable-captions)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-TYPO-002", "typography",
         R"zop(Figure / table captions avoid emphasis macros wrapping the whole caption (\emph, \textbf, \textit on full caption))zop",
         "style_guide", R"zop(#how-to-format-figuretable-captions)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-TYPO-003", "typography",
         R"zop(Tables do not use footnote-style annotations; annotations go in the caption)zop",
         "style_guide", R"zop(#how-to-format-figuretable-captions)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-TYPO-004", "typography",
         R"zop(\caption{} appears after the figure / table content, not before)zop",
         "style_guide", R"zop(#how-to-format-figuretable-captions)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-WIDTH-001", "code_width",
         R"zop(Code input / output inside Sinput / CodeInput / CodeOutput environments fits within the configured column limit)zop",
         "style_guide", R"zop(#how-should-code-be-formatted-in-the-manuscript)zop", nullptr,
         {"raw_source"}, "high", Severity::Warning},
        {"ZOP-XREF-001", "crossrefs",
         R"zop(Figures and tables are referenced via \ref{} rather than by manual numbering)zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", R"zop(Figures and tables are referenced via \ref{} rather than by manual numbering (e.g. "Figure 2").)zop",
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-XREF-002", "crossrefs",
         R"zop(Equation references prefer Equation~\ref{...} (capitalised) over bare (\ref{...}) or \eqref{...})zop",
         "style_guide", R"zop(#miscellaneous)zop", R"zop(Equation references prefer Equation~\ref{...} (capitalised) over bare (\ref{...}) or \eqref{...}; both \eqref and (\ref) render as the parenthesised form reviewers discourage.)zop",
         {"tex_files"}, "high", Severity::Info},
        {"ZOP-XREF-003", "crossrefs",
         R"zop(Cross-references to subsections use "Section x.y" rather than "Subsection x.y")zop",
         "style_guide", R"zop(#miscellaneous)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-XREF-004", "crossrefs",
         R"zop(Numbered equations carry \label{} and are referenced from the text)zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", nullptr,
         {"tex_files"}, "high", Severity::Info},
        {"ZOP-XREF-005", "crossrefs",
         R"zop(Figures and tables carry \label{} and are referenced from the text)zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", nullptr,
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-XREF-006", "crossrefs",
         R"zop(Figure and table floats carry a \caption{})zop",
         "style_guide", R"zop(#what-are-the-most-important-style-guidelines-in-zop)zop", R"zop(Figure and table floats carry a \caption{} so they are numbered and can be referenced from the text.)zop",
         {"tex_files"}, "high", Severity::Warning},
        {"ZOP-XREF-007", "crossrefs",
         R"zop(Cross-reference nouns are spelled out (Figure/Section/Table), not abbreviated (Fig./Sec./Tab.))zop",
         "style_guide", R"zop(#miscellaneous)zop", R"zop(Cross-reference nouns are spelled out (Figure/Section/Table), not abbreviated (Fig./Sec./Tab.); the figure/section/table analogue of ZOP-XREF-002's Eq. -> Equation rule.)zop",
         {"tex_files"}, "high", Severity::Info},
    };
    // Filled in row order; that order is what rule_catalogue's callers see.
    std::vector<RuleMeta> out;
    // Exactly one RuleMeta per row, so the vector never reallocates while filling.
    out.reserve(std::size(rows));
    for (const RuleRow& r : rows) {
      // Resolved per row before any field is set, so an unknown category throws before a RuleMeta
      // for it is built.
      const CategoryReference& ref = category_reference(r.category);
      RuleMeta m;
      // Set only when the category has a fragment; project rows keep the default url.
      if (ref.url_fragment) m.url = std::string(kGuidelinesUrl) + ref.url_fragment;
      m.id = r.id;
      m.category = r.category;
      m.title = r.title;
      m.source = r.source;
      m.anchor = r.anchor;
      // Example: ZOP-ABBR-001 has no description, so it gets its title followed by ".";
      // ZOP-CAP-001 keeps its own longer text, which adds the rule about the word after a colon.
      m.description = r.description ? std::string(r.description) : m.title + ".";
      // Copies the vector; the row keeps its own, which is discarded with the array.
      m.applies_to = r.applies_to;
      m.confidence = r.confidence;
      // Comes from the category, not the row, so every rule of a category carries the same
      // section.
      m.section = ref.section;
      m.severity = r.severity;
      // Moved so the strings built above are not copied a second time.
      out.push_back(std::move(m));
    }
    // Becomes the static RULES; no code adds or removes rules after this point.
    return out;
  }();
  // A reference to the static, never a copy; callers must not expect it to change at run time.
  return RULES;
}

namespace {

// One measured rule: its id and its two counts.
struct RecallRow {
  // Matched by exact string in recall; nothing checks it against rule_catalogue.
  const char* id;
  uint32_t tp;
  uint32_t fn;
};

// Planted findings each rule detected (tp) and missed (fn) in the evaluation
// corpus. Rules without a row were not measured.
const std::vector<RecallRow>& recall_table() {
  // Row order does not matter, since recall builds a hash index from it. Rules such as
  // ZOP-BIBTEX-001 and ZOP-TYPO-002 have no row, so recall reports zero for them.
  static const std::vector<RecallRow> RECALL = {
      {"ZOP-ABBR-001", 4, 0},
      {"ZOP-BIBTEX-002", 2, 0},
      {"ZOP-BIBTEX-003", 5, 0},
      {"ZOP-BIBTEX-004", 13, 3},
      {"ZOP-BIBTEX-005", 2, 0},
      {"ZOP-CAP-001", 6, 0},
      {"ZOP-CAP-002", 70, 20},
      {"ZOP-CAP-004", 2, 0},
      {"ZOP-CITE-002", 8, 4},
      {"ZOP-CITE-003", 44, 0},
      {"ZOP-CITE-004", 1, 0},
      {"ZOP-CODE-001", 56, 1},
      {"ZOP-CODE-002", 70, 2},
      {"ZOP-CODE-003", 203, 25},
      {"ZOP-HOUSE-001", 32, 28},
      {"ZOP-HOUSE-002", 5, 0},
      {"ZOP-HOUSE-003", 10, 0},
      {"ZOP-MARKUP-001", 38, 6},
      {"ZOP-MARKUP-002", 3, 4},
      {"ZOP-MARKUP-003", 168, 114},
      {"ZOP-MARKUP-004", 1, 0},
      {"ZOP-NAME-001", 1, 0},
      {"ZOP-NAME-002", 21, 2},
      {"ZOP-OPER-001", 5, 4},
      {"ZOP-OPER-002", 14, 5},
      {"ZOP-OPER-003", 55, 16},
      {"ZOP-OPER-004", 47, 31},
      {"ZOP-PRE-003", 1, 0},
      {"ZOP-PRE-004", 1, 0},
      {"ZOP-PRE-005", 1, 0},
      {"ZOP-PRE-006", 4, 0},
      {"ZOP-PRE-007", 1, 0},
      {"ZOP-REFS-003", 189, 90},
      {"ZOP-REFS-004", 66, 8},
      {"ZOP-REFS-005", 2, 1},
      {"ZOP-REFS-006", 105, 3},
      {"ZOP-REFS-007", 26, 0},
      {"ZOP-STRUCT-001", 4, 0},
      {"ZOP-STRUCT-002", 4, 0},
      {"ZOP-STRUCT-003", 1, 0},
      {"ZOP-STRUCT-004", 1, 0},
      {"ZOP-STRUCT-005", 1, 1},
      {"ZOP-STRUCT-006", 1, 1},
      {"ZOP-TYPO-001", 32, 5},
      {"ZOP-TYPO-003", 1, 0},
      {"ZOP-TYPO-004", 20, 0},
      {"ZOP-WIDTH-001", 13, 6},
      {"ZOP-XREF-001", 1, 0},
      {"ZOP-XREF-002", 42, 0},
      {"ZOP-XREF-004", 139, 0},
      {"ZOP-XREF-005", 19, 0},
      {"ZOP-XREF-006", 1, 0},
      {"ZOP-XREF-007", 25, 0},
  };
  // A reference to the static table, built once on first call.
  return RECALL;
}

}  // namespace

// Index from id to catalogue row, built on the first call from rule_catalogue(). The string_view
// keys view the ids held in the static catalogue, which is never modified, so they stay valid for
// the program's life.
const RuleMeta* lookup(std::string_view rule_id) {
  // Initialised once; concurrent first calls wait for the lambda to finish.
  static const std::unordered_map<std::string_view, const RuleMeta*> RULES_BY_ID = [] {
    std::unordered_map<std::string_view, const RuleMeta*> index;
    // Stores the address of each row of the static vector, never of a copy.
    for (const auto& row : rule_catalogue()) index.emplace(row.id, &row);
    return index;
  }();
  // Case-sensitive: "ZOP-PRE-001" finds its row, "zop-pre-001" does not.
  auto it = RULES_BY_ID.find(rule_id);
  // Unknown ids give nullptr, so callers must check before dereferencing.
  return it == RULES_BY_ID.end() ? nullptr : it->second;
}

// Returns the pair of counts for a rule in recall_table, or {0, 0} for any id without a row, so an
// unmeasured rule reads as zero detected and zero missed.
std::pair<uint32_t, uint32_t> recall(std::string_view rule_id) {
  // Built once on first call, like the index in lookup.
  static const std::unordered_map<std::string_view, std::pair<uint32_t, uint32_t>> RECALL_BY_ID = [] {
    std::unordered_map<std::string_view, std::pair<uint32_t, uint32_t>> index;
    // The keys view the rows' string literals, which have static storage, so they outlive the
    // index.
    for (const auto& row : recall_table()) index.emplace(row.id, std::make_pair(row.tp, row.fn));
    return index;
  }();
  auto it = RECALL_BY_ID.find(rule_id);
  // Example: "ZOP-CAP-002" gives (70, 20); "ZOP-BIBTEX-001" has no row and gives (0, 0).
  return it == RECALL_BY_ID.end() ? std::make_pair(0u, 0u) : it->second;
}

// Fixed figures for the whole evaluation, built anew on each call from constants; nothing here
// derives them from recall_table.
RecallRun recall_run() {
  RecallRun run;
  run.run_timestamp = "2026-09-09T19:13:46Z";
  run.corpus_hash = "70951d5371df0734";
  run.min_plants = 10;
  run.papers = 17;
  run.tp = 1587;
  run.fn = 380;
  return run;
}

// Assembles the rule-set identity from fixed strings and recall_run(), so every call returns an
// equal value.
RuleSetInfo rule_set() {
  RuleSetInfo info;
  info.version = "2026-09-07";
  // A fixed identification string of this rule set, not recomputed at run time.
  info.fingerprint = "sha256:e9715b94cfb8d199fcce76c4fb17862a35ebcae4ada77c41cd3db08267aceab5";
  // A fixed label, compared with nothing at run time.
  info.guide_class = "zop.cls 3.3";
  info.guide_date = "2021-05-23";
  // A copy of recall_run()'s result, so rule_set carries the evaluation figures along with the
  // identity strings.
  info.recall = recall_run();
  return info;
}

}  // namespace zop
