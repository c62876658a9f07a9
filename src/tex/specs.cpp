/*
 * Holds the fixed argument-spec data for known macros and environments and answers lookups by
 * name. The two constexpr arrays are the source. On the first lookup, tables() builds one
 * NameTable per array, mapping each name to a pointer into that array, and keeps both tables in a
 * function-local static. macro_argspec and environment_argspec go through find, which turns a
 * missing name into nullopt and a found one into its spec string. The raw arrays are also handed
 * out unchanged, while verbatim status comes from fixed name comparisons, not from the tables.
 */
#include "tex/specs.hpp"

#include <cstdint>
#include <string_view>
#include <optional>
#include <span>

#include "util/name_table.hpp"

namespace zop {

namespace {

// Each entry pairs a macro name, without its backslash, with its spec. For example, cite's "*[[{"
// reads as an optional star, then two optional bracketed arguments, then one mandatory braced
// argument.
constexpr ArgSpecEntry MACRO_SPECS[] = {
    {"nopagecolor", ""},
    {"item", "["},
    {"\"", "{"}, {"'", "{"}, {".", "{"}, {"=", "{"}, {"^", "{"}, {"`", "{"}, {"~", "{"}, {"b", "{"}, {"c", "{"},
    {"d", "{"}, {"k", "{"}, {"r", "{"}, {"u", "{"}, {"v", "{"}, {"acute", "{"}, {"author", "{"},
    {"autoref", "{"}, {"bar", "{"}, {"bibliography", "{"}, {"bra", "{"}, {"breve", "{"}, {"check", "{"},
    {"citenum", "{"}, {"citetext", "{"}, {"Cref", "{"}, {"cref", "{"}, {"date", "{"}, {"ddot", "{"},
    {"dot", "{"}, {"emph", "{"}, {"ensuremath", "{"}, {"eqref", "{"}, {"exenumfulllabel", "{"}, {"grave", "{"},
    {"H", "{"}, {"hat", "{"}, {"hint", "{"}, {"hints", "{"}, {"hinweis", "{"}, {"hinweise", "{"},
    {"hypersetup", "{"}, {"include", "{"}, {"input", "{"}, {"ket", "{"}, {"keywords", "{"}, {"label", "{"},
    {"mathbb", "{"}, {"mathbf", "{"}, {"mathcal", "{"}, {"mathfrak", "{"}, {"mathit", "{"}, {"mathrm", "{"},
    {"mathscr", "{"}, {"mathsf", "{"}, {"mathtt", "{"}, {"mbox", "{"}, {"not", "{"}, {"overbrace", "{"},
    {"overbracket", "{"}, {"overgroup", "{"}, {"overleftarrow", "{"}, {"overleftharpoon", "{"},
    {"overleftrightarrow", "{"}, {"overline", "{"}, {"overlinesegment", "{"}, {"overrightarrow", "{"},
    {"overrightharpoon", "{"}, {"ref", "{"}, {"subexercise", "{"}, {"subuebung", "{"}, {"text", "{"},
    {"textbf", "{"}, {"textit", "{"}, {"textmd", "{"}, {"textrm", "{"}, {"textsc", "{"}, {"textsf", "{"},
    {"textsl", "{"}, {"texttt", "{"}, {"textup", "{"}, {"tilde", "{"}, {"title", "{"}, {"underbrace", "{"},
    {"underbracket", "{"}, {"undergroup", "{"}, {"underleftarrow", "{"}, {"underleftrightarrow", "{"},
    {"underline", "{"}, {"underlinesegment", "{"}, {"underrightarrow", "{"}, {"url", "{"}, {"vec", "{"},
    {"widehat", "{"}, {"wideparen", "{"}, {"widetilde", "{"}, {"UebungAttachedSolutionTitle", "{"},
    {"UebungAttachedSolutionTitleFont", "{"}, {"UebungAttachedSolutionTitleTop", "{"}, {"UebungDueBy", "{"},
    {"UebungDueByLabel", "{"}, {"UebungExTitleFont", "{"}, {"UebungHinweisFont", "{"},
    {"UebungHinweisLabel", "{"}, {"UebungHinweiseLabel", "{"}, {"UebungLabel", "{"}, {"UebungLabelEnum", "{"},
    {"UebungLabelEnumSub", "{"}, {"UebungLanguage", "{"}, {"UebungLecture", "{"}, {"UebungLecturer", "{"},
    {"UebungLoesungFont", "{"}, {"UebungLogoFile", "{"}, {"UebungProf", "{"}, {"UebungSemester", "{"},
    {"UebungSolEquationLabel", "{"}, {"UebungSolLabel", "{"}, {"UebungStyle", "{"},
    {"UebungSubExTitleFont", "{"}, {"UebungSubLabel", "{"}, {"UebungTextAttachedSolution", "{"},
    {"UebungTipsEquationLabel", "{"}, {"UebungTipsFont", "{"}, {"UebungTipsLabel", "{"},
    {"UebungTitleCenterVSpacing", "{"}, {"UebungsblattNumber", "{"}, {"UebungsblattTitleFont", "{"},
    {"UebungsblattTitleSeries", "{"}, {"UebungsblattTitleSolutions", "{"}, {"UebungsblattTitleTips", "{"},
    {"\\", "*["},
    {"hspace", "*{"}, {"vspace", "*{"},
    {"color", "[{"}, {"documentclass", "[{"}, {"footnote", "[{"}, {"hphantom", "[{"}, {"includegraphics", "[{"},
    {"pagecolor", "[{"}, {"pdfloesung", "[{"}, {"pdfsolution", "[{"}, {"RequirePackage", "[{"},
    {"selectlanguage", "[{"}, {"sqrt", "[{"}, {"usepackage", "[{"}, {"vphantom", "[{"}, {"xleftarrow", "[{"},
    {"xrightarrow", "[{"},
    {"exercise", "{["}, {"uebung", "{["},
    {"braket", "{{"}, {"defcitealias", "{{"}, {"frac", "{{"}, {"ketbra", "{{"}, {"nicefrac", "{{"},
    {"texorpdfstring", "{{"},
    {"chapter", "*[{"}, {"paragraph", "*[{"}, {"section", "*[{"}, {"subparagraph", "*[{"},
    {"subsection", "*[{"}, {"subsubsection", "*[{"},
    {"DeclareMathOperator", "*{{"},
    {"citefullauthor", "[[{"}, {"citepalias", "[[{"}, {"citetalias", "[[{"}, {"citeyear", "[[{"},
    {"citeyearpar", "[[{"},
    {"addcounter", "[{{"}, {"addlength", "[{{"}, {"colorbox", "[{{"}, {"setcounter", "[{{"},
    {"setlength", "[{{"}, {"textcolor", "[{{"},
    {"boxframe", "{{{"},
    {"cite", "*[[{"}, {"citealp", "*[[{"}, {"Citealp", "*[[{"}, {"citealt", "*[[{"}, {"Citealt", "*[[{"},
    {"citeauthor", "*[[{"}, {"Citeauthor", "*[[{"}, {"citep", "*[[{"}, {"Citep", "*[[{"}, {"citet", "*[[{"},
    {"Citet", "*[[{"},
    {"colorlet", "[{[{"},
    {"definecolor", "[{{{"}, {"providecolor", "[{{{"},
    {"rowcolors", "*[{{{"},
    {"newcommand", "*{[[{"}, {"providecommand", "*{[[{"}, {"renewcommand", "*{[[{"},
    {"fcolorbox", "[{[{{"},
    {"newenvironment", "*{[[{{"}, {"provideenvironment", "*{[[{{"}, {"renewenvironment", "*{[[{{"},};

// A trailing star is part of an environment's name, so align and align* are separate entries
// matched exactly. An empty spec, as for equation, means no arguments.
constexpr ArgSpecEntry ENVIRONMENT_SPECS[] = {
    {"abstract", ""}, {"align", ""}, {"align*", ""}, {"eqnarray", ""}, {"eqnarray*", ""}, {"equation", ""},
    {"equation*", ""}, {"flalign", ""}, {"flalign*", ""}, {"gather", ""}, {"gather*", ""}, {"multline", ""},
    {"multline*", ""}, {"split", ""},
    {"conj", "["}, {"conjecture", "["}, {"cor", "["}, {"corollary", "["}, {"definition", "["}, {"defn", "["},
    {"description", "["}, {"enumerate", "["}, {"figure", "["}, {"figure*", "["}, {"itemize", "["}, {"lem", "["},
    {"lemma", "["}, {"proof", "["}, {"prop", "["}, {"proposition", "["}, {"rem", "["}, {"remark", "["},
    {"table", "["}, {"table*", "["}, {"theorem", "["}, {"thm", "["},
    {"alignat", "{"}, {"alignat*", "{"}, {"tabular", "{"},
    {"array", "[{"},
    {"tabular*", "{{"},
    {"tabularx", "{[{"},};

// The first entry of a name holds.
NameTable<const ArgSpecEntry*> table_of(std::span<const ArgSpecEntry> entries) {
  // The table is sized by the entry count and stores pointers into the array passed in. Both
  // callers pass static constexpr arrays, so these pointers stay valid for the whole run.
  NameTable<const ArgSpecEntry*> t(entries.size());
  for (const auto& e : entries) {
    const ArgSpecEntry*& slot = t.slot(e.name);
    // A slot already filled by an earlier entry of the same name is left alone, so a later
    // duplicate never replaces the first spec.
    if (!slot) slot = &e;
  }
  return t;
}

// Both tables are built together by these member initializers, the first time tables() runs.
struct SpecTables {
  NameTable<const ArgSpecEntry*> macros = table_of(MACRO_SPECS);
  NameTable<const ArgSpecEntry*> environments = table_of(ENVIRONMENT_SPECS);
};

const SpecTables& tables() {
  // As a function-local static, this is initialized once on the first call, even if first calls
  // happen concurrently, and is only read afterwards.
  static const SpecTables TABLES;
  return TABLES;
}

std::optional<std::string_view> find(const NameTable<const ArgSpecEntry*>& t, std::string_view name) {
  const ArgSpecEntry* const* e = t.find(name);
  // A missing name gives nullopt. A known name with an empty spec, such as nopagecolor, gives an
  // engaged optional holding an empty view instead.
  if (!e) return std::nullopt;
  return (*e)->spec;
}

}  // namespace

std::optional<std::string_view> macro_argspec(std::string_view name) { return find(tables().macros, name); }
std::optional<std::string_view> environment_argspec(std::string_view name) {
  return find(tables().environments, name);
}
// Only the exact name verb counts. The spec tables are not consulted here, and verb has no entry
// in them.
bool is_verbatim_macro(std::string_view name) { return name == "verb"; }
// Only the exact name verbatim counts here; the wider verbatim environment set used by the walk
// predicates is separate.
bool is_verbatim_environment(std::string_view name) { return name == "verbatim"; }

// These return the arrays themselves in source order, every entry included, not the deduplicated
// name tables.
std::span<const ArgSpecEntry> macro_spec_table() { return MACRO_SPECS; }
std::span<const ArgSpecEntry> environment_spec_table() { return ENVIRONMENT_SPECS; }

}  // namespace zop
