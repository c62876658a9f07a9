// Toolkit helpers that read LaTeX trees: citation keys, the entries a
// manuscript cites, the excerpt naming an equation, macro lookups.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bib/model.hpp"
#include "rules/facts.hpp"
#include "tex/node.hpp"
#include "tex/walk.hpp"

namespace zop {

// The citation commands whose key lists name BibTeX entries.
bool is_citation_command(std::string_view name);

// Figure and table floats, starred or not.
bool is_float_env(std::string_view name);
// Environments that hold a part of a float (and may carry its caption).
bool is_subfloat_env(std::string_view name);

// The key list of a citation command: group_text of its first unbracketed
// Group argument; failing that, of the next sibling when it is a Group.
std::string citation_key_text(const Node& macro, Slots siblings, size_t index);

// Adds the keys of every citation command in `nodes` to `keys`; a lone `*`
// in a key list sets `cite_all` instead.
void collect_cited_keys(Slots nodes, std::set<std::string>& keys, bool& cite_all);

// The library's entries that the LaTeX sources cite (key case ignored), in
// library order; every entry when there are no LaTeX sources at all.
std::vector<const bib::Entry*> referenced_entries(const bib::Library& library,
                                                  const std::vector<Slots>& documents);
// The same from the run's shared citation facts, worked out once per library.
const std::vector<const bib::Entry*>& referenced_entries(const bib::Library& library, const RunFacts& run);
// The entries of `library` whose keys, lower-cased, are in `lowered` (all of
// them when `cite_all`, or when `any_document` is false), in library order.
std::vector<const bib::Entry*> entries_cited(const bib::Library& library, bool any_document,
                                             const std::unordered_set<std::string>& lowered, bool cite_all);

// The excerpt naming a display-math environment: its first non-empty label,
// else the start of its body up to the first `\\` (at most 40 code points).
std::string equation_identifier(const Node& environment, const CodePoints& chars);

// A macro's argument group: its first Group argument (brace or bracket),
// failing that the next sibling when it is a Group; nullptr otherwise.
const Node* argument_group(const Node& macro, Slots siblings, size_t index);
// The same for the mandatory argument: its first brace (not bracketed) Group
// argument, failing that the next sibling when it is a Group.
const Node* brace_argument_group(const Node& macro, Slots siblings, size_t index);

// A macro found in the tree, with its place among its siblings.
struct MacroSite {
  const Node* node;
  Slots siblings;
  size_t index;
};

// Every macro named exactly `name`, at every depth, in pre-order.
std::vector<MacroSite> iter_macros(Slots nodes, std::string_view name);
// The first such macro, if any.
std::optional<MacroSite> first_macro(Slots nodes, std::string_view name);

// The text of every Chars node at any depth, in walk order, trimmed.
std::string group_plain_text(Slots nodes);

// Table floats, starred or not.
bool is_table_env(std::string_view name);

// What the environments around a node say about it.
struct Enclosing {
  const Node* float_env = nullptr;  // innermost float
  bool in_subfloat = false;
  bool in_table = false;
};
Enclosing enter_enclosing(Enclosing outer, const Node& ancestor);

// Answers `Enclosing` for the nodes of one walk, in walk order, so that a
// document nested thousands of levels deep is not rescanned at every question.
class EnclosingEnvs {
 public:
  Enclosing of(const Ancestors& ancestors) { return fold_.of(ancestors); }

 private:
  AncestorFold<Enclosing, Enclosing (*)(Enclosing, const Node&)> fold_{enter_enclosing};
};

// The commands that reference a \label: \ref, \Ref, \vref, \cref, \Cref,
// \eqref, \subref, \pageref, \nameref, \autoref.
bool is_reference_command(std::string_view name);

// A label or reference key as compared: white-space runs folded to one blank,
// the ends trimmed, letter case kept.
std::string norm_label_key(std::string_view text);

// Splits at `sep`, trims each piece of Python white space, drops empty ones.
std::vector<std::string> split_trimmed(std::string_view text, char sep);

}  // namespace zop
