/*
 * Supplies the name-based predicates the tree walks use: which macros and environments make their
 * contents verbatim, math, code, non-prose or citation material, and whether text under an
 * ancestor list is prose. Each fixed name set is built lazily in a function-local static. NameSet
 * filters names with a length-and-first-byte bitmap before binary searching. is_in_prose_context
 * scans a whole ancestor list, whereas ProseContext::step folds one ancestor at a time into a
 * State, learning both exclusion and citation facts from a single prose_macro_flags lookup.
 * group_text and macro_args_text extract the trimmed plain text of a group or of a macro's
 * argument.
 */
#include "tex/walk.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "util/name_table.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// A tiny immutable name set: sorted once, binary-searched. Nearly every name
// asked about is not in the set, and most of those are told apart at once by
// their length and first character.
template <size_t N>
class NameSet {
 public:
  // Sorting is what binary_search in contains relies on. The shape bits do not depend on order.
  explicit NameSet(std::array<std::string_view, N> names) : names_(names) {
    std::sort(names_.begin(), names_.end());
    for (std::string_view n : names_) shapes_.set(shape(n));
  }
  bool contains(std::string_view name) const {
    // A clear bit proves absence at once. A set bit only means some member shares the length band
    // and first byte, so the binary search still decides.
    return shapes_.test(shape(name)) && std::binary_search(names_.begin(), names_.end(), name);
  }
  // Names come back in sorted order, not the order they were given to name_set.
  std::span<const std::string_view> names() const { return names_; }

 private:
  static size_t shape(std::string_view name) {
    const size_t first = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    // For example, cite has length 4 and first byte 99, giving 4*256+99 = 1123. Lengths from 63 up
    // share one band, and the empty name maps to 0, so every index stays below 64*256.
    return std::min<size_t>(name.size(), 63) * 256 + first;
  }
  std::array<std::string_view, N> names_;
  std::bitset<64 * 256> shapes_;
};

// N is deduced from the argument count, so each call site gets a NameSet sized exactly to its
// names.
template <class... S>
NameSet<sizeof...(S)> name_set(S... names) {
  return NameSet<sizeof...(S)>({std::string_view(names)...});
}

const auto& verbatim_environments() {
  // Built on the first call and then kept. Starred forms are listed as separate names because
  // matching is exact.
  static const auto S = name_set("Code", "CodeInput", "CodeOutput", "CodeChunk", "verbatim", "Verbatim", "verbatim*",
                                 "lstlisting", "Sinput", "Soutput", "Scode", "Schunk", "alltt", "tabbing");
  return S;
}

const auto& math_environments() {
  static const auto S = name_set("equation", "equation*", "align", "align*", "gather", "gather*", "eqnarray",
                                 "eqnarray*", "multline", "multline*");
  return S;
}

// Macros that set code, package, language or address markup.
const auto& code_markup_macros() {
  static const auto S = name_set("pkg", "proglang", "code", "verb", "url", "email", "fct", "Rcmd", "Rpackage",
                                 "Rclass", "Rfun", "Rfunction", "Rargument", "Rstring", "Robject", "script", "Com",
                                 "Comt", "hlstd", "hlkwa", "hlopt", "hlkwd", "hlstr", "hlcom", "hlnum", "hlsng",
                                 "hlslc", "hlppc", "hlpps");
  return S;
}

// Macros besides the code markup whose arguments are never prose:
// sectioning, metadata and structure.
const auto& non_prose_macros() {
  static const auto S = name_set(
      // sectioning
      "chapter", "chapter*", "section", "section*", "subsection", "subsection*", "subsubsection", "subsubsection*",
      "paragraph", "subparagraph",
      // metadata and structure
      "title", "Plaintitle", "Shorttitle", "author", "Plainauthor", "Keywords", "Plainkeywords", "Address",
      "documentclass", "usepackage", "include", "input", "label", "ref", "pageref", "bibliographystyle",
      "bibliography", "SweaveOpts", "SweaveInput", "SweaveSyntax", "VignetteIndexEntry", "VignettePackage",
      "VignetteDepends", "VignetteEngine", "VignetteKeywords", "VignetteEncoding", "newcommand", "renewcommand",
      "providecommand", "def", "lstinputlisting", "lstset", "inputminted", "VerbatimInput", "includegraphics",
      "includepdf", "graphicspath");
  return S;
}

const auto& citation_macros() {
  static const auto S = name_set("cite", "Cite", "citet", "Citet", "citep", "Citep", "citealp", "Citealp", "citealt",
                                 "Citealt", "citeauthor", "Citeauthor", "citeyear", "citeyearpar", "nocite");
  return S;
}

// What the prose fold learns from a macro's name, from one hash lookup
// instead of a search in each of the name sets.
enum ProseFlag : uint8_t { kExcludesProse = 1, kCites = 2 };

const NameTable<uint8_t>& prose_macro_flags() {
  static const NameTable<uint8_t> F = [] {
    const auto& code = code_markup_macros().names();  // verb and code among them
    const auto& other = non_prose_macros().names();
    const auto& cites = citation_macros().names();
    // Capacity is the total of the three sets' sizes. A name found in several sets gets the union
    // of their bits through |=.
    NameTable<uint8_t> t(code.size() + other.size() + cites.size());
    for (std::string_view n : code) t.slot(n) |= kExcludesProse;
    for (std::string_view n : other) t.slot(n) |= kExcludesProse;
    for (std::string_view n : cites) t.slot(n) |= kCites;
    return t;
  }();
  return F;
}

}  // namespace

bool is_math_node(const Node& n) {
  // Math nodes always count as math. Environments count only when their name is in the math set.
  return n.kind == NodeKind::Math || (n.kind == NodeKind::Environment && math_environments().contains(n.text()));
}

bool is_code_markup_macro(std::string_view name) { return code_markup_macros().contains(name); }

bool is_citation_macro(std::string_view name) { return citation_macros().contains(name); }

std::span<const std::string_view> code_markup_macro_names() { return code_markup_macros().names(); }

bool is_verbatim_ancestor(const Node* n) {
  if (n->kind == NodeKind::Environment) return verbatim_environments().contains(n->text());
  // Of the code markup macros, only verb and code count as verbatim here. The others still exclude
  // prose through is_in_prose_context.
  if (n->kind == NodeKind::Macro) return n->text() == "verb" || n->text() == "code";
  return false;
}

bool is_inside_math(const Ancestors& ancestors) {
  return std::any_of(ancestors.begin(), ancestors.end(), [](const Node* a) { return is_math_node(*a); });
}

bool is_inside_verbatim(const Ancestors& ancestors) {
  return std::any_of(ancestors.begin(), ancestors.end(), is_verbatim_ancestor);
}

bool is_in_prose_context(const Ancestors& ancestors) {
  // An empty ancestor list means top-level text, which counts as prose.
  if (ancestors.empty()) return true;
  if (is_inside_verbatim(ancestors) || is_inside_math(ancestors)) return false;
  // The bracket state of the innermost group decides whether a citation's
  // argument is a note (prose) or its key list (not prose).
  int innermost_bracketed = -1;  // -1: no group ancestor
  // Scanning inwards-out stops at the first group found. So for \cite[see p. 3]{key}, the bracket
  // group's text stays prose while the braced key list does not.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    if ((*it)->kind == NodeKind::Group) {
      innermost_bracketed = (*it)->bracketed() ? 1 : 0;
      break;
    }
  }
  for (const Node* n : ancestors) {
    if (n->kind != NodeKind::Macro) continue;
    if (code_markup_macros().contains(n->text()) || non_prose_macros().contains(n->text())) return false;
    // With no group ancestor at all, the value stays -1, and a citation macro alone does not
    // exclude the text.
    if (citation_macros().contains(n->text()) && innermost_bracketed == 0) return false;
  }
  return true;
}

// Folds one ancestor into the state. Exclusion is sticky once set, while every group overwrites
// innermost_bracketed, so the deepest group seen wins, as in the reverse scan above.
ProseContext::State ProseContext::step(State state, const Node& a) {
  switch (a.kind) {
    case NodeKind::Macro: {
      const uint8_t* found = prose_macro_flags().find(a.text());
      // A name absent from the flag table gives 0 and leaves the state unchanged.
      const uint8_t flags = found ? *found : 0;
      if (flags & kExcludesProse) state.excluded = true;
      if (flags & kCites) state.under_citation = true;
      break;
    }
    case NodeKind::Group:
      state.innermost_bracketed = a.bracketed() ? 1 : 0;
      break;
    case NodeKind::Math:
      state.excluded = true;
      break;
    case NodeKind::Environment:
      // Environments test both name sets directly, whereas macros go through the combined flag
      // table.
      if (verbatim_environments().contains(a.text()) || math_environments().contains(a.text())) state.excluded = true;
      break;
    default:
      break;
  }
  return state;
}

std::string group_text(const Node& group) {
  std::string text;
  // Only direct Chars children count. Text inside nested groups, macros or math is dropped.
  for (const Node& child : group.nodes())
    if (child.kind == NodeKind::Chars) text += child.text();
  return std::string(py_strip(text));
}

std::string macro_args_text(const Node& macro, Slots siblings, size_t index) {
  // Absent holes fail the kind test and are skipped.
  for (const Node& arg : macro.args())
    if (arg.kind == NodeKind::Group) return group_text(arg);
  // This fallback covers a macro without an argument spec whose argument is written as a separate
  // group, as in \pkg{name}. The index + 1 bound guards the last slot.
  if (index + 1 < siblings.size() && siblings[index + 1].kind == NodeKind::Group) return group_text(siblings[index + 1]);
  return {};
}

}  // namespace zop
