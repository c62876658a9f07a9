#include "tex/specs.hpp"

#include <cstdint>
#include <string_view>
#include <span>
#include <vector>

namespace zop {

namespace {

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

// Names are short; a simple inline hash beats the library's byte hash here,
// where every control sequence of a manuscript is looked up.
struct NameHash {
  size_t operator()(std::string_view s) const noexcept {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
};

// A fixed table with open addressing: a power-of-two size, so a lookup takes
// a mask instead of a division and mostly a single probe.
class SpecMap {
 public:
  explicit SpecMap(std::span<const ArgSpecEntry> entries) {
    size_t cap = 16;
    while (cap < entries.size() * 4) cap *= 2;
    slots_.resize(cap);
    mask_ = cap - 1;
    for (const auto& e : entries) {
      size_t i = NameHash{}(e.name) & mask_;
      while (slots_[i] && slots_[i]->name != e.name) i = (i + 1) & mask_;
      if (!slots_[i]) slots_[i] = &e;  // the first entry of a name holds
    }
  }
  std::optional<std::string_view> find(std::string_view name) const {
    for (size_t i = NameHash{}(name) & mask_; slots_[i]; i = (i + 1) & mask_)
      if (slots_[i]->name == name) return slots_[i]->spec;
    return std::nullopt;
  }

 private:
  std::vector<const ArgSpecEntry*> slots_;
  size_t mask_ = 0;
};

struct SpecTables {
  SpecMap macros{MACRO_SPECS};
  SpecMap environments{ENVIRONMENT_SPECS};
};

const SpecTables& tables() {
  static const SpecTables TABLES;
  return TABLES;
}

std::optional<std::string_view> find(const SpecMap& m, std::string_view name) { return m.find(name); }

}  // namespace

std::optional<std::string_view> macro_argspec(std::string_view name) { return find(tables().macros, name); }
std::optional<std::string_view> environment_argspec(std::string_view name) {
  return find(tables().environments, name);
}
bool is_verbatim_macro(std::string_view name) { return name == "verb"; }
bool is_verbatim_environment(std::string_view name) { return name == "verbatim"; }

std::span<const ArgSpecEntry> macro_spec_table() { return MACRO_SPECS; }
std::span<const ArgSpecEntry> environment_spec_table() { return ENVIRONMENT_SPECS; }

}  // namespace zop
