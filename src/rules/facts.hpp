// Facts about the documents of one run that several rules read, so that each
// is worked out once instead of once per rule. Every fact is computed on its
// first use and then kept; rules running on several threads may ask for the
// same fact at the same time and get the same object.
//
// Per LaTeX-like document (`TexFacts`):
//   path(), doc(), nodes(), chars()   what the document is
//   lines()                           its line index (shared with intake)
//   class_decl()                      \documentclass: class, options, macro
//   captions()                        every \caption with its enclosing float
//   paragraphs()                      code-point spans between blank lines
//   labels(), references()            \label keys; keys of \ref and its kin
//   citations(), cited_keys(),        citation commands with their keys; the
//   cites_all()                       keys as a set; whether `*` was cited
//   prose_chars()                     every text node of running prose
//   math_sites()                      every text node and macro inside math
//   macro_sites(), macros_named(n)    every macro; those of one name
//   environment_sites()               every environment
//   prose_words()                     the prose texts that hold a letter
// Per run (`RunFacts`):
//   tex_like()                        every LaTeX-like document, in run order
//   label_keys(), referenced_keys(),  the same keys across all documents
//   cited_keys(), cites_all()
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tex/node.hpp"
#include "tex/walk.hpp"

namespace zop {

namespace bib {
struct Entry;
struct Library;
}  // namespace bib

// A value built by the first caller that needs it; every later caller, on
// any thread, reads the same value.
template <class T>
class Lazy {
 public:
  template <class Build>
  const T& get(Build&& build) const {
    std::call_once(once_, [&] { value_.emplace(build()); });
    return *value_;
  }

 private:
  mutable std::once_flag once_;
  mutable std::optional<T> value_;
};

// The document's \documentclass (the first one, at any depth).
struct ClassDecl {
  std::optional<std::string> cls;    // the braced argument's text, when present
  std::vector<std::string> options;  // the bracketed argument split at commas, trimmed, empties dropped
  const Node* macro;

  bool is_zop() const { return cls && *cls == "zop"; }
  // The zop class without the option that switches its journal rules off.
  bool is_strict_zop() const;
};

// A \caption macro with the floats around it.
struct CaptionSite {
  Slots siblings;
  size_t index;
  const Node* macro;
  const Node* float_env;  // innermost figure / table environment; nullptr outside any float
  bool in_subfloat;       // inside a subfigure, minipage, wrapfigure, ... (at any depth)
};

// A key written in a macro's argument.
struct KeySite {
  std::string key;
  const Node* macro;
};

// A citation command with the keys of its key list (trimmed, empties
// dropped; a lone "*" included as written).
struct CitationSite {
  const Node* macro;
  std::vector<std::string> keys;
};

// A node named by its sibling list and its index in it, for the rules that
// look at its neighbours. Site lists hold these in the order of the
// pre-order walk, so a rule reading one reports in the order a walk would.
struct Site {
  Slots siblings;
  uint32_t index;  // a list of 2^32 nodes would not fit in memory
  const Node& node() const { return siblings[index]; }
};

// A Chars node in prose context, with what its ancestors say beyond that.
struct ProseSite : Site {
  bool under_citation;    // some ancestor is a citation command
  bool in_bibliography;   // some ancestor is a thebibliography environment
  const Node* footnote;   // the innermost \footnote around it; nullptr outside any
};

// A text of running prose that holds an ASCII letter, with what the rules
// that look for words read of it, so that they touch neither the node nor
// the texts without a word (the blanks between formulas or macros).
struct ProseText {
  std::string_view text;
  size_t pos;
  uint32_t site;         // its index in prose_chars()
  bool in_bibliography;  // as the site says
};

// callback(siblings, index, node) for every site of a list, in its order:
// the shape of a walk's callback, so a walk that only filtered for these
// sites becomes a loop over them without changing its body.
template <class F>
void for_each_site(std::span<const Site> sites, F&& callback) {
  for (const Site& site : sites) callback(site.siblings, size_t{site.index}, site.node());
}

class TexFacts {
 public:
  // `lines`, when given, is the document's line index built elsewhere (by
  // intake); it must outlive these facts.
  TexFacts(std::string_view path, const ParsedTex& doc, const LineIndex* lines = nullptr);
  TexFacts(const TexFacts&) = delete;
  TexFacts& operator=(const TexFacts&) = delete;

  std::string_view path() const { return path_; }
  const ParsedTex& doc() const { return doc_; }
  Slots nodes() const { return doc_.nodes; }
  const std::u32string& chars() const { return doc_.chars; }

  const LineIndex& lines() const;
  const std::optional<ClassDecl>& class_decl() const;
  const std::vector<CaptionSite>& captions() const;
  // [start, end) spans of the text between blank lines (lines of white space
  // only), in order; the blank lines themselves belong to no paragraph.
  const std::vector<std::pair<size_t, size_t>>& paragraphs() const;
  // Every \label with its (trimmed) key, in document order; empty keys dropped.
  const std::vector<KeySite>& labels() const;
  // Every key of the reference commands (\ref, \eqref, \cref, ...; lists split
  // at commas, keys folded by norm_label_key), in document order.
  const std::vector<KeySite>& references() const;
  const std::vector<CitationSite>& citations() const;
  const std::set<std::string>& cited_keys() const;  // without "*"
  bool cites_all() const;                           // some key list holds a lone "*"
  // Every Chars node in prose context, in walk order. One walk builds the
  // list for every rule that reads prose, instead of one walk per rule.
  const std::vector<ProseSite>& prose_chars() const;
  // Every Chars and Macro node with a math ancestor, in walk order.
  const std::vector<Site>& math_sites() const;
  // Every Macro node, in walk order.
  const std::vector<Site>& macro_sites() const;
  // The macros named `name` (without backslash), in walk order.
  std::span<const Site> macros_named(std::string_view name) const;
  // The first of them in walk order; nullptr when there is none.
  const Site* first_macro_named(std::string_view name) const;
  // Every Environment node, in walk order.
  const std::vector<Site>& environment_sites() const;
  // The texts of prose_chars() that hold an ASCII letter, in its order.
  const std::vector<ProseText>& prose_words() const;

 private:
  std::string path_;
  const ParsedTex& doc_;
  const LineIndex* given_lines_;
  Lazy<LineIndex> lines_;
  Lazy<std::optional<ClassDecl>> class_decl_;
  Lazy<std::vector<std::pair<size_t, size_t>>> paragraphs_;
  Lazy<std::vector<KeySite>> labels_;
  Lazy<std::vector<KeySite>> references_;
  Lazy<std::vector<CitationSite>> citations_;
  struct SiteLists {
    std::vector<ProseSite> prose;
    std::vector<Site> math;
    std::vector<Site> macros;
    std::vector<Site> environments;
    std::vector<CaptionSite> captions;
  };
  Lazy<SiteLists> sites_;
  const SiteLists& sites() const;
  struct MacrosByName {
    std::vector<Site> sites;  // macro_sites() grouped by name, walk order within a group
    std::unordered_map<std::string_view, std::pair<size_t, size_t>> groups;  // name -> [from, to) in `sites`
  };
  Lazy<MacrosByName> macros_by_name_;
  const MacrosByName& macros_by_name() const;
  struct CitedKeys {
    std::set<std::string> keys;
    bool all = false;
  };
  Lazy<CitedKeys> cited_;
  const CitedKeys& cited() const;
  Lazy<std::vector<ProseText>> prose_words_;
};

// The documents of one run and the facts that span them.
class RunFacts {
 public:
  RunFacts() = default;
  RunFacts(const RunFacts&) = delete;
  RunFacts& operator=(const RunFacts&) = delete;

  // Adds a LaTeX-like document; documents are kept in the order added.
  const TexFacts& add(std::string_view path, const ParsedTex& doc, const LineIndex* lines = nullptr);

  const std::vector<const TexFacts*>& tex_like() const { return view_; }

  const std::set<std::string>& label_keys() const;
  const std::set<std::string>& referenced_keys() const;
  const std::set<std::string>& cited_keys() const;
  bool cites_all() const;
  // cited_keys() lower-cased, for matching against bibliography keys, which
  // are compared without regard to case.
  const std::unordered_set<std::string>& cited_keys_lowered() const;
  // The entries of a library that the run cites (see referenced_entries),
  // kept per library: every bibliography rule asks for them.
  const std::vector<const bib::Entry*>& cited_entries(const bib::Library& library) const;

  // The same documents in the argument shapes of rules written before the
  // rule context existed.
  const std::vector<Slots>& trees() const;
  const std::vector<std::pair<std::string, const LineIndex*>>& line_index_refs() const;
  const std::vector<std::pair<std::string, const ParsedTex*>>& doc_refs() const;

 private:
  std::vector<std::unique_ptr<TexFacts>> docs_;
  std::vector<const TexFacts*> view_;
  Lazy<std::set<std::string>> labels_;
  Lazy<std::set<std::string>> references_;
  Lazy<std::set<std::string>> cited_;
  Lazy<bool> cites_all_;
  Lazy<std::unordered_set<std::string>> cited_lowered_;
  mutable std::mutex cited_entries_mutex_;
  mutable std::unordered_map<const bib::Library*, std::unique_ptr<Lazy<std::vector<const bib::Entry*>>>> cited_entries_;
  Lazy<std::vector<Slots>> trees_;
  Lazy<std::vector<std::pair<std::string, const LineIndex*>>> line_refs_;
  Lazy<std::vector<std::pair<std::string, const ParsedTex*>>> doc_refs_;
};

// The macros among `sites` that no other macro among them encloses, in walk
// order. A macro encloses what its arguments hold and, as walk_with_context
// counts ancestors, what the group written right after it holds. For rules
// that judge only the outermost of nested \author, \Plaintitle, ... : each
// enclosed region is walked once, however deep the nesting.
std::vector<Site> outermost_macro_sites(std::vector<Site> sites);

// The macros with any of these names, in walk order: the lists by name
// merged, for a rule that reports over several names in document order.
std::vector<Site> macros_named_any(const TexFacts& doc, std::initializer_list<std::string_view> names);

}  // namespace zop
