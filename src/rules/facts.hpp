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
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
// A large document has hundreds of thousands of sites: the record keeps the
// node and the list's length, and works out the list from them.
struct Site {
  const Node* at;      // the node itself
  uint32_t count;      // the length of its sibling list; a list of 2^32 nodes would not fit in memory
  uint32_t index;      // its index in that list

  static Site of(Slots siblings, size_t index) {
    return {&siblings[index], static_cast<uint32_t>(siblings.size()), static_cast<uint32_t>(index)};
  }
  const Node& node() const { return *at; }
  Slots siblings() const { return Slots(at - index, count); }
};

// A Chars node in prose context, with what its ancestors say beyond that.
// A document has one of these for every run of prose, so the footnote is
// named by a 4-byte number (TexFacts::footnote_of gives the node), not by
// a pointer that would make the record a third larger.
struct ProseSite : Site {
  bool under_citation;    // some ancestor is a citation command
  bool in_bibliography;   // some ancestor is a thebibliography environment
  uint32_t footnote;      // the innermost \footnote around it, 0 outside any
};

// A \caption macro with the floats around it.
struct CaptionSite : Site {
  const Node* float_env;  // innermost figure / table environment; nullptr outside any float
  bool in_subfloat;       // inside a subfigure, minipage, wrapfigure, ... (at any depth)
};

// A text of running prose that holds an ASCII letter, with what the rules
// that look for words read of it, so that they touch neither the node nor
// the texts without a word (the blanks between formulas or macros).
struct ProseText {
  const char* data;      // the node's text
  uint32_t size;         // its length in bytes; intake refuses texts of 2^31 bytes or more
  uint32_t pos;          // the node's position
  uint32_t site;         // its index in prose_chars()
  bool in_bibliography;  // as the site says

  std::string_view text() const { return {data, size}; }
};

// How prose_words() stores a ProseText: its text named by a 4-byte offset
// from the document's text, and the site and the bibliography flag in one
// word, so that a text costs 16 bytes instead of 24.
struct PackedProseText {
  uint32_t offset;
  uint32_t size;
  uint32_t pos;
  uint32_t site_and_bib;  // site, and in_bibliography in the top bit
};

// Site lists hold one record per node of a kind: keep them small.
static_assert(sizeof(Site) == 16 && sizeof(ProseSite) <= 24 && sizeof(CaptionSite) <= 32 && sizeof(ProseText) <= 24 &&
              sizeof(PackedProseText) == 16);

// A list that grows by whole chunks which never move: appending copies
// nothing already stored, and at most the last chunk has room to spare,
// however long the list grows. The first chunks are small, so that the
// lists of a small document stay small. Elements are plain records.
template <class T>
class ChunkList {
  static constexpr size_t kFirstShift = 5;   // the first chunk holds 32 elements,
  static constexpr size_t kLastShift = 11;   // each next one twice as many, up to 2048
  static constexpr size_t kFirst = size_t{1} << kFirstShift;
  static constexpr size_t kLast = size_t{1} << kLastShift;
  static constexpr size_t kGrowing = kLast - kFirst;  // elements in the chunks smaller than kLast

  // The chunk holding element i, and i's place in it.
  static std::pair<size_t, size_t> locate(size_t i) {
    if (i < kGrowing) {
      const size_t q = i + kFirst;
      const size_t k = std::bit_width(q) - 1 - kFirstShift;
      return {k, q - (kFirst << k)};
    }
    const size_t j = i - kGrowing;
    return {kLastShift - kFirstShift + (j >> kLastShift), j & (kLast - 1)};
  }
  static size_t chunk_size(size_t k) { return std::min(kFirst << std::min(k, kLastShift), kLast); }

 public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  ChunkList() = default;
  ChunkList(ChunkList&& other) noexcept { *this = std::move(other); }
  ChunkList& operator=(ChunkList&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    next_ = std::exchange(other.next_, nullptr);
    stop_ = std::exchange(other.stop_, nullptr);
    return *this;
  }

  void push_back(const T& value) {
    if (next_ == stop_) add_chunk();
    *next_++ = value;
    ++size_;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](size_t i) const {
    const auto [k, at] = locate(i);
    return chunks_[k][at];
  }
  const T& front() const { return chunks_[0][0]; }
  const T& back() const { return (*this)[size_ - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_; }
    const_iterator& operator++() {
      ++i_;
      if (++p_ == stop_ && i_ < list_->size_) enter();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    friend class ChunkList;
    const_iterator(const ChunkList* list, size_t i) : list_(list), i_(i) {
      if (i_ < list_->size_) enter();
    }
    void enter() {
      const auto [k, at] = locate(i_);
      p_ = list_->chunks_[k].get() + at;
      stop_ = list_->chunks_[k].get() + chunk_size(k);
    }
    const ChunkList* list_ = nullptr;
    size_t i_ = 0;
    const T* p_ = nullptr;
    const T* stop_ = nullptr;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  void add_chunk() {
    const size_t n = chunk_size(chunks_.size());
    chunks_.emplace_back(new T[n]);
    next_ = chunks_.back().get();
    stop_ = next_ + n;
  }

  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
  T* next_ = nullptr;  // room for the next element, up to stop_ in the last chunk
  T* stop_ = nullptr;
};

// Some sites of a list, by their indexes in it, in the order given.
class SiteSelection {
 public:
  SiteSelection() = default;
  SiteSelection(const ChunkList<Site>& all, std::span<const uint32_t> picked) : all_(&all), picked_(picked) {}

  size_t size() const { return picked_.size(); }
  bool empty() const { return picked_.empty(); }
  const Site& operator[](size_t i) const { return (*all_)[picked_[i]]; }
  const Site& front() const { return (*this)[0]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Site;
    using difference_type = std::ptrdiff_t;
    using pointer = const Site*;
    using reference = const Site&;

    const_iterator() = default;
    const Site& operator*() const { return (*all_)[*p_]; }
    const Site* operator->() const { return &**this; }
    const_iterator& operator++() {
      ++p_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++p_;
      return old;
    }
    bool operator==(const const_iterator& other) const { return p_ == other.p_; }

   private:
    friend class SiteSelection;
    const_iterator(const ChunkList<Site>* all, const uint32_t* p) : all_(all), p_(p) {}
    const ChunkList<Site>* all_ = nullptr;
    const uint32_t* p_ = nullptr;
  };
  const_iterator begin() const { return const_iterator(all_, picked_.data()); }
  const_iterator end() const { return const_iterator(all_, picked_.data() + picked_.size()); }

 private:
  const ChunkList<Site>* all_ = nullptr;
  std::span<const uint32_t> picked_;
};

// The list of prose_words(): ProseText records, read one by one or by index
// as from a ChunkList, made on the fly from the packed ones kept. A text
// that an offset cannot name (a document not made by the parser may view
// texts anywhere) makes the whole list keep full records instead.
class ProseWords {
 public:
  ProseWords() = default;
  ProseWords(ProseWords&&) noexcept = default;
  ProseWords& operator=(ProseWords&&) noexcept = default;

  size_t size() const { return packed_only_ ? packed_.size() : plain_.size(); }
  bool empty() const { return size() == 0; }
  ProseText operator[](size_t i) const { return packed_only_ ? unpack(packed_[i]) : plain_[i]; }
  ProseText back() const { return (*this)[size() - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ProseText;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ProseText;

    const_iterator() = default;
    ProseText operator*() const { return words_->packed_only_ ? words_->unpack(*packed_) : *plain_; }
    const_iterator& operator++() {
      if (words_->packed_only_)
        ++packed_;
      else
        ++plain_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& other) const {
      return words_->packed_only_ ? packed_ == other.packed_ : plain_ == other.plain_;
    }

   private:
    friend class ProseWords;
    const ProseWords* words_ = nullptr;
    ChunkList<PackedProseText>::const_iterator packed_;
    ChunkList<ProseText>::const_iterator plain_;
  };
  const_iterator begin() const { return at(true); }
  const_iterator end() const { return at(false); }

  // Builds the list: `base` is where the document's texts start; each
  // text is then given in order.
  explicit ProseWords(const char* base) : base_(base) {}
  void push_back(const ProseText& t);

 private:
  ProseText unpack(const PackedProseText& p) const {
    return {base_ + p.offset, p.size, p.pos, p.site_and_bib & kSiteMask, (p.site_and_bib & ~kSiteMask) != 0};
  }
  const_iterator at(bool first) const {
    const_iterator it;
    it.words_ = this;
    if (packed_only_)
      it.packed_ = first ? packed_.begin() : packed_.end();
    else
      it.plain_ = first ? plain_.begin() : plain_.end();
    return it;
  }
  static constexpr uint32_t kSiteMask = 0x7FFFFFFFu;

  const char* base_ = nullptr;
  bool packed_only_ = true;
  ChunkList<PackedProseText> packed_;
  ChunkList<ProseText> plain_;
};

// callback(siblings, index, node) for every site of a list, in its order:
// the shape of a walk's callback, so a walk that only filtered for these
// sites becomes a loop over them without changing its body.
template <class Sites, class F>
void for_each_site(const Sites& sites, F&& callback) {
  for (const Site& site : sites) callback(site.siblings(), size_t{site.index}, site.node());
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
  const CodePoints& chars() const { return doc_.chars; }

  const LineIndex& lines() const;
  const std::optional<ClassDecl>& class_decl() const;
  const ChunkList<CaptionSite>& captions() const;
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
  const ChunkList<ProseSite>& prose_chars() const;
  // The innermost \footnote around a site of prose_chars(); nullptr outside any.
  const Node* footnote_of(const ProseSite& site) const;
  // Every Chars and Macro node with a math ancestor, in walk order.
  const ChunkList<Site>& math_sites() const;
  // Every Macro node, in walk order.
  const ChunkList<Site>& macro_sites() const;
  // The macros named `name` (without backslash), in walk order.
  SiteSelection macros_named(std::string_view name) const;
  // The first of them in walk order; nullptr when there is none.
  const Site* first_macro_named(std::string_view name) const;
  // Every Environment node, in walk order.
  const ChunkList<Site>& environment_sites() const;
  // The texts of prose_chars() that hold an ASCII letter, in its order.
  const ProseWords& prose_words() const;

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
    ChunkList<ProseSite> prose;
    ChunkList<Site> math;
    ChunkList<Site> macros;
    ChunkList<Site> environments;
    ChunkList<CaptionSite> captions;
    std::vector<const Node*> footnotes;  // ProseSite::footnote - 1 indexes these
  };
  Lazy<SiteLists> sites_;
  const SiteLists& sites() const;
  struct MacrosByName {
    struct Group {
      std::string_view name;
      uint32_t from, to;  // [from, to) in `sites`
    };
    std::vector<uint32_t> sites;  // indexes into macro_sites() grouped by name, walk order within a group
    std::vector<Group> groups;    // in the order their names first appear
    // Open addressing over the names: a group's index + 1 at the slot its
    // name hashes to or after, 0 for a free slot; a power of two long.
    std::vector<uint32_t> slots;
    const Group* find(std::string_view name) const;
  };
  Lazy<MacrosByName> macros_by_name_;
  const MacrosByName& macros_by_name() const;
  // The indexes into macro_sites() of the macros whose name passes `test`,
  // in walk order: each name is tested once, not each macro.
  std::vector<uint32_t> macros_passing(bool (*test)(std::string_view)) const;
  struct CitedKeys {
    std::set<std::string> keys;
    bool all = false;
  };
  Lazy<CitedKeys> cited_;
  const CitedKeys& cited() const;
  Lazy<ProseWords> prose_words_;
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

// The ancestor stacks that walk_with_context passes at a run of sites taken
// in walk order, found without walking the nodes between them: each site is
// reached from the deepest ancestor of the previous one that still holds its
// position, by a binary search of each list's node positions on the way
// down. A walk past every node costs the whole tree; this costs the depth of
// the sites plus the levels entered, which together never exceed the nodes
// on the way.
class AncestorTrail {
 public:
  explicit AncestorTrail(Slots top) : top_(top) {}
  // Moves to `site`, which comes after the previous one in walk order. False
  // when the node positions do not lead to it (a tree not built by the
  // parser); the trail is then of no further use.
  bool to(const Site& site);
  // Moves to the node that holds code point `p` and holds no node that
  // does, among those a walk reaches (a leaf, or a node whose children all
  // lie elsewhere), and returns it if it has no children; nullptr otherwise.
  // Positions come in ascending order, after the previous site or position.
  const Node* leaf_at(size_t p);
  const Ancestors& ancestors() const { return ancestors_; }

 private:
  void leave_levels_outside(size_t p);
  // Enters the node at `k` of the current list, which has children.
  void enter(Slots list, size_t k, Slots kids);

  struct Level {
    const Node* holder;  // the node whose children this level's list is
    Slots kids;
    uint8_t pushed;  // entries of ancestors_ it added: the holder, and the macro before a group
  };
  Slots top_;
  std::vector<Level> levels_;
  Ancestors ancestors_;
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
