#include "rules/facts.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "rules/tex_common.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

std::optional<ClassDecl> class_decl_of(const Site* site) {
  if (!site) return std::nullopt;
  ClassDecl decl{std::nullopt, {}, &site->node()};
  for (const Node& arg : site->node().args()) {
    if (arg.kind != NodeKind::Group) continue;
    std::string text = group_plain_text(arg.nodes());
    if (arg.bracketed()) decl.options = split_trimmed(text, ',');
    else decl.cls = std::move(text);
  }
  return decl;
}

std::vector<std::pair<size_t, size_t>> find_paragraphs(const CodePoints& chars) {
  std::vector<std::pair<size_t, size_t>> out;
  const size_t n = chars.size();
  size_t line_start = 0;
  constexpr size_t kNone = size_t(-1);
  size_t open = kNone;   // start of the paragraph being read
  size_t last_end = 0;   // end of its last non-blank line
  while (line_start <= n) {
    size_t line_end = line_start;
    bool blank = true;
    while (line_end < n && chars[line_end] != U'\n') {
      if (!is_py_space(chars[line_end])) blank = false;
      ++line_end;
    }
    if (blank) {
      if (open != kNone) out.emplace_back(open, last_end);
      open = kNone;
    } else {
      if (open == kNone) open = line_start;
      last_end = line_end;
    }
    if (line_end >= n) break;
    line_start = line_end + 1;
  }
  if (open != kNone) out.emplace_back(open, last_end);
  return out;
}

}  // namespace

bool ClassDecl::is_strict_zop() const {
  return is_zop() && std::find(options.begin(), options.end(), "nozop") == options.end();
}

TexFacts::TexFacts(std::string_view path, const ParsedTex& doc, const LineIndex* lines)
    : path_(path), doc_(doc), given_lines_(lines) {}

const LineIndex& TexFacts::lines() const {
  // Intake's index is only taken when it visibly belongs to this text, so a
  // hand-built document set cannot smuggle in a stale one.
  if (given_lines_ && given_lines_->line_offset == doc_.line_offset && doc_.newlines_known &&
      given_lines_->newlines.size() == doc_.newlines.size())
    return *given_lines_;
  return lines_.get([&] { return LineIndex::of(doc_); });
}

const std::optional<ClassDecl>& TexFacts::class_decl() const {
  return class_decl_.get([&] { return class_decl_of(first_macro_named("documentclass")); });
}

const ChunkList<CaptionSite>& TexFacts::captions() const { return sites().captions; }

const std::vector<std::pair<size_t, size_t>>& TexFacts::paragraphs() const {
  return paragraphs_.get([&] { return find_paragraphs(doc_.chars); });
}

const std::vector<KeySite>& TexFacts::labels() const {
  return labels_.get([&] {
    std::vector<KeySite> out;
    out.reserve(macros_named("label").size());
    for_each_site(macros_named("label"), [&](Slots siblings, size_t index, const Node& node) {
      std::string key = macro_args_text(node, siblings, index);
      if (!key.empty()) out.push_back({std::move(key), &node});
    });
    return out;
  });
}

const std::vector<KeySite>& TexFacts::references() const {
  return references_.get([&] {
    std::vector<KeySite> out;
    const std::vector<uint32_t> picked = macros_passing(is_reference_command);
    out.reserve(picked.size());  // one key each, as most are written
    for_each_site(SiteSelection(macro_sites(), picked), [&](Slots siblings, size_t index, const Node& node) {
      for (const std::string& piece : split_trimmed(macro_args_text(node, siblings, index), ','))
        if (std::string key = norm_label_key(piece); !key.empty()) out.push_back({std::move(key), &node});
    });
    return out;
  });
}

const std::vector<CitationSite>& TexFacts::citations() const {
  return citations_.get([&] {
    std::vector<CitationSite> out;
    const std::vector<uint32_t> picked = macros_passing(is_citation_command);
    out.reserve(picked.size());
    for_each_site(SiteSelection(macro_sites(), picked), [&](Slots siblings, size_t index, const Node& node) {
      out.push_back({&node, split_trimmed(citation_key_text(node, siblings, index), ',')});
    });
    return out;
  });
}

// One walk gathers every site list: the rules that read them between them
// need all of them, and a walk of a big tree costs more than the tests made
// at each node.
const TexFacts::SiteLists& TexFacts::sites() const {
  return sites_.get([&] {
    SiteLists out;
    // What the ancestors of a node say about it, folded as the walk goes
    // down: a child list's state comes from its parent's state and the
    // nodes that open the list, so no node asks its ancestors anything.
    struct Around {
      ProseContext::State prose;  // its `under_citation` serves the prose sites too
      bool math = false;
      bool in_bibliography = false;
      uint32_t footnote = 0;  // innermost, as ProseSite::footnote
      Enclosing enclosing;
    };
    auto enter = [&out](Around s, const Node& a) {
      s.prose = ProseContext::step(s.prose, a);
      s.math = s.math || is_math_node(a);
      s.in_bibliography = s.in_bibliography || a.is_env("thebibliography");
      if (a.is_macro("footnote")) {
        // A footnote entered again (for its argument group) keeps its number.
        if (out.footnotes.empty() || out.footnotes.back() != &a) out.footnotes.push_back(&a);
        s.footnote = static_cast<uint32_t>(out.footnotes.size());
      }
      s.enclosing = enter_enclosing(s.enclosing, a);
      return s;
    };
    walk_folding(doc_.nodes, Around{}, enter, [&](const Node& node, const Around& around, Slots siblings, size_t i) {
      const Site site = Site::of(siblings, i);
      switch (node.kind) {
        case NodeKind::Chars:
          if (around.prose.prose())
            out.prose.push_back({site, around.prose.under_citation, around.in_bibliography, around.footnote});
          if (around.math) out.math.push_back(site);
          break;
        case NodeKind::Macro:
          out.macros.push_back(site);
          if (around.math) out.math.push_back(site);
          if (node.text() == "caption")
            out.captions.push_back({site, around.enclosing.float_env, around.enclosing.in_subfloat});
          break;
        case NodeKind::Environment: out.environments.push_back(site); break;
        default: break;
      }
    });
    return out;
  });
}

const ChunkList<ProseSite>& TexFacts::prose_chars() const { return sites().prose; }
const Node* TexFacts::footnote_of(const ProseSite& site) const {
  return site.footnote ? sites().footnotes[site.footnote - 1] : nullptr;
}
const ChunkList<Site>& TexFacts::math_sites() const { return sites().math; }
const ChunkList<Site>& TexFacts::macro_sites() const { return sites().macros; }
const ChunkList<Site>& TexFacts::environment_sites() const { return sites().environments; }

namespace {

// FNV-1a: macro names are a few letters long, so a byte loop beats any
// hash that reads words.
uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

}  // namespace

const TexFacts::MacrosByName::Group* TexFacts::MacrosByName::find(std::string_view name) const {
  if (slots.empty()) return nullptr;
  const size_t mask = slots.size() - 1;
  for (size_t at = name_hash(name) & mask;; at = (at + 1) & mask) {
    const uint32_t g = slots[at];
    if (g == 0) return nullptr;
    if (groups[g - 1].name == name) return &groups[g - 1];
  }
}

// The macro sites grouped by name, each group in walk order: a counting
// sort over the names, linear in the number of macros. The groups hold
// indexes into macro_sites(), a quarter of the size of the sites.
const TexFacts::MacrosByName& TexFacts::macros_by_name() const {
  return macros_by_name_.get([&] {
    MacrosByName out;
    const ChunkList<Site>& all = macro_sites();
    std::vector<uint32_t> group_of(all.size());
    std::vector<uint32_t> count;
    // A document uses a few hundred names at most; the table doubles
    // whenever it is half full, so a probe run stays short.
    out.slots.assign(256, 0);
    size_t k = 0;
    const Node* last_node = nullptr;  // the previous macro's name, which the next one often repeats
    uint32_t last_group = 0;
    for (const Site& site : all) {
      const std::string_view name = site.node().text();
      uint32_t g;
      if (last_node && last_node->text() == name) {
        g = last_group;
      } else {
        size_t mask = out.slots.size() - 1;
        size_t at = name_hash(name) & mask;
        while (true) {
          const uint32_t s = out.slots[at];
          if (s == 0) {
            g = static_cast<uint32_t>(out.groups.size());
            out.groups.push_back({name, 0, 0});
            count.push_back(0);
            out.slots[at] = g + 1;
            if (2 * out.groups.size() > out.slots.size()) {
              std::vector<uint32_t> grown(out.slots.size() * 2, 0);
              mask = grown.size() - 1;
              for (uint32_t i = 0; i < out.groups.size(); ++i) {
                size_t to = name_hash(out.groups[i].name) & mask;
                while (grown[to] != 0) to = (to + 1) & mask;
                grown[to] = i + 1;
              }
              out.slots = std::move(grown);
            }
            break;
          }
          if (out.groups[s - 1].name == name) {
            g = s - 1;
            break;
          }
          at = (at + 1) & mask;
        }
      }
      last_node = &site.node();
      last_group = g;
      group_of[k++] = g;
      ++count[g];
    }
    std::vector<uint32_t> start(count.size());
    for (size_t g = 0, at = 0; g < count.size(); ++g) {
      start[g] = static_cast<uint32_t>(at);
      at += count[g];
      out.groups[g].from = start[g];
      out.groups[g].to = start[g] + count[g];
    }
    out.sites.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) out.sites[start[group_of[i]]++] = static_cast<uint32_t>(i);
    return out;
  });
}

SiteSelection TexFacts::macros_named(std::string_view name) const {
  const MacrosByName& by_name = macros_by_name();
  const MacrosByName::Group* group = by_name.find(name);
  if (!group) return {};
  return SiteSelection(macro_sites(),
                       std::span<const uint32_t>(by_name.sites).subspan(group->from, group->to - group->from));
}

std::vector<uint32_t> TexFacts::macros_passing(bool (*test)(std::string_view)) const {
  const MacrosByName& by_name = macros_by_name();
  std::vector<uint32_t> out;
  for (const MacrosByName::Group& group : by_name.groups)
    if (test(group.name)) out.insert(out.end(), by_name.sites.begin() + group.from, by_name.sites.begin() + group.to);
  // Each group is in walk order; the groups interleave.
  std::sort(out.begin(), out.end());
  return out;
}

const Site* TexFacts::first_macro_named(std::string_view name) const {
  const SiteSelection sites = macros_named(name);
  return sites.empty() ? nullptr : &sites.front();
}

void ProseWords::push_back(const ProseText& t) {
  const auto at = reinterpret_cast<uintptr_t>(t.data);
  const auto from = reinterpret_cast<uintptr_t>(base_);
  if (packed_only_ && base_ && at >= from && at - from <= UINT32_MAX - t.size && t.site <= kSiteMask) {
    packed_.push_back({uint32_t(at - from), t.size, t.pos, t.site | (t.in_bibliography ? ~kSiteMask : 0u)});
    return;
  }
  if (packed_only_) {
    // Full records from here on, the texts so far included.
    for (const PackedProseText& p : packed_) plain_.push_back(unpack(p));
    packed_ = ChunkList<PackedProseText>();
    packed_only_ = false;
  }
  plain_.push_back(t);
}

const ProseWords& TexFacts::prose_words() const {
  return prose_words_.get([&] {
    // The texts of a parsed document view its source, or the source
    // re-encoded when that is not valid UTF-8.
    const TexStorage* storage = doc_.storage.get();
    ProseWords out(storage && !storage->utf8.empty() ? storage->utf8.data() : doc_.source.data());
    const ChunkList<ProseSite>& prose = prose_chars();
    // The nodes lie scattered through the tree's storage: a node a few
    // sites ahead is asked of memory while this one is read.
    auto ahead = prose.begin();
    for (size_t n = 0; n < 8 && ahead != prose.end(); ++n) ++ahead;
    size_t k = 0;
    for (auto it = prose.begin(); it != prose.end(); ++it, ++k) {
      if (ahead != prose.end()) {
        __builtin_prefetch(ahead->at);
        ++ahead;
      }
      const Node& node = it->node();
      const std::string_view text = node.text();
      const bool worded = std::any_of(text.begin(), text.end(), [](char c) {
        const char lower = char(c | 0x20);  // folds ASCII capitals only onto their small letters
        return lower >= 'a' && lower <= 'z';
      });
      if (worded)
        out.push_back({text.data(), static_cast<uint32_t>(text.size()), node.pos, static_cast<uint32_t>(k),
                       it->in_bibliography});
    }
    return out;
  });
}

const TexFacts::CitedKeys& TexFacts::cited() const {
  return cited_.get([&] {
    CitedKeys c;
    for (const CitationSite& site : citations())
      for (const std::string& key : site.keys) {
        if (key == "*") c.all = true;
        else c.keys.insert(key);
      }
    return c;
  });
}

const std::set<std::string>& TexFacts::cited_keys() const { return cited().keys; }
bool TexFacts::cites_all() const { return cited().all; }

const TexFacts& RunFacts::add(std::string_view path, const ParsedTex& doc, const LineIndex* lines) {
  docs_.push_back(std::make_unique<TexFacts>(path, doc, lines));
  view_.push_back(docs_.back().get());
  return *docs_.back();
}

const std::set<std::string>& RunFacts::label_keys() const {
  return labels_.get([&] {
    std::set<std::string> out;
    for (const TexFacts* d : view_)
      for (const KeySite& s : d->labels()) out.insert(s.key);
    return out;
  });
}

const std::set<std::string>& RunFacts::referenced_keys() const {
  return references_.get([&] {
    std::set<std::string> out;
    for (const TexFacts* d : view_)
      for (const KeySite& s : d->references()) out.insert(s.key);
    return out;
  });
}

const std::set<std::string>& RunFacts::cited_keys() const {
  return cited_.get([&] {
    std::set<std::string> out;
    for (const TexFacts* d : view_) out.insert(d->cited_keys().begin(), d->cited_keys().end());
    return out;
  });
}

const std::unordered_set<std::string>& RunFacts::cited_keys_lowered() const {
  return cited_lowered_.get([&] {
    std::unordered_set<std::string> out;
    out.reserve(cited_keys().size());
    for (const std::string& k : cited_keys()) out.insert(utf8_lower(k));
    return out;
  });
}

const std::vector<const bib::Entry*>& RunFacts::cited_entries(const bib::Library& library) const {
  Lazy<std::vector<const bib::Entry*>>* slot;
  {
    std::lock_guard<std::mutex> lock(cited_entries_mutex_);
    auto& owned = cited_entries_[&library];
    if (!owned) owned = std::make_unique<Lazy<std::vector<const bib::Entry*>>>();
    slot = owned.get();
  }
  return slot->get([&] { return entries_cited(library, !tex_like().empty(), cited_keys_lowered(), cites_all()); });
}

bool RunFacts::cites_all() const {
  return cites_all_.get(
      [&] { return std::any_of(view_.begin(), view_.end(), [](const TexFacts* d) { return d->cites_all(); }); });
}

const std::vector<Slots>& RunFacts::trees() const {
  return trees_.get([&] {
    std::vector<Slots> out;
    for (const TexFacts* d : view_) out.push_back(d->nodes());
    return out;
  });
}

const std::vector<std::pair<std::string, const LineIndex*>>& RunFacts::line_index_refs() const {
  return line_refs_.get([&] {
    std::vector<std::pair<std::string, const LineIndex*>> out;
    for (const TexFacts* d : view_) out.emplace_back(std::string(d->path()), &d->lines());
    return out;
  });
}

const std::vector<std::pair<std::string, const ParsedTex*>>& RunFacts::doc_refs() const {
  return doc_refs_.get([&] {
    std::vector<std::pair<std::string, const ParsedTex*>> out;
    for (const TexFacts* d : view_) out.emplace_back(std::string(d->path()), &d->doc());
    return out;
  });
}

std::vector<Site> macros_named_any(const TexFacts& doc, std::initializer_list<std::string_view> names) {
  std::vector<Site> out;
  for (std::string_view name : names) {
    const SiteSelection named = doc.macros_named(name);
    out.insert(out.end(), named.begin(), named.end());
  }
  // Walk order is document order.
  std::stable_sort(out.begin(), out.end(), [](const Site& a, const Site& b) { return a.node().pos < b.node().pos; });
  return out;
}

namespace {

// The index of the present node of `list` whose text span holds position
// `p`, or npos. The nodes of a list follow each other in the text, so a long
// list is searched by halves; an argument list, which may hold holes, and a
// short one are read from the front.
size_t node_holding(Slots list, bool holes, size_t p) {
  auto holds = [p](const Node& n) { return n.present() && n.pos <= p && p < n.end(); };
  if (holes || list.size() <= 16) {
    for (size_t k = 0; k < list.size(); ++k)
      if (holds(list[k])) return k;
    return std::string_view::npos;
  }
  const auto after = std::partition_point(list.begin(), list.end(), [p](const Node& n) { return n.pos <= p; });
  if (after == list.begin()) return std::string_view::npos;
  const size_t k = size_t(after - list.begin()) - 1;
  return holds(list[k]) ? k : std::string_view::npos;
}

}  // namespace

void AncestorTrail::leave_levels_outside(size_t p) {
  while (!levels_.empty() && !(levels_.back().holder->pos <= p && p < levels_.back().holder->end())) {
    ancestors_.resize(ancestors_.size() - levels_.back().pushed);
    levels_.pop_back();
  }
}

void AncestorTrail::enter(Slots list, size_t k, Slots kids) {
  const Node& holder = list[k];
  uint8_t pushed = 1;
  if (holder.kind == NodeKind::Group && k >= 1 && list[k - 1].kind == NodeKind::Macro) {
    ancestors_.push_back(&list[k - 1]);
    ++pushed;
  }
  ancestors_.push_back(&holder);
  levels_.push_back({&holder, kids, pushed});
}

bool AncestorTrail::to(const Site& site) {
  const Node* target = &site.node();
  const size_t p = target->pos;
  leave_levels_outside(p);
  while (true) {
    const Slots list = levels_.empty() ? top_ : levels_.back().kids;
    if (target >= list.data() && target < list.data() + list.size()) return true;
    const size_t k = node_holding(list, !levels_.empty() && levels_.back().holder->kind == NodeKind::Macro, p);
    if (k == std::string_view::npos) return false;
    const Slots kids = children_slots(list[k]);
    if (kids.empty()) return false;
    enter(list, k, kids);
  }
}

const Node* AncestorTrail::leaf_at(size_t p) {
  leave_levels_outside(p);
  while (true) {
    const Slots list = levels_.empty() ? top_ : levels_.back().kids;
    const size_t k = node_holding(list, !levels_.empty() && levels_.back().holder->kind == NodeKind::Macro, p);
    if (k == std::string_view::npos) return nullptr;
    const Slots kids = children_slots(list[k]);
    if (kids.empty()) return &list[k];
    enter(list, k, kids);
  }
}

std::vector<Site> outermost_macro_sites(std::vector<Site> sites) {
  // Walk order is document order: an enclosing macro comes before all it holds.
  std::stable_sort(sites.begin(), sites.end(),
                   [](const Site& a, const Site& b) { return a.node().pos < b.node().pos; });
  std::unordered_set<const Node*> members, enclosed;
  for (const Site& s : sites) members.insert(&s.node());
  std::vector<Site> out;
  auto mark = [&](Slots, size_t, const Node& n) {
    if (members.count(&n)) enclosed.insert(&n);
  };
  for (const Site& s : sites) {
    const Node& macro = s.node();
    if (enclosed.count(&macro)) continue;
    out.push_back(s);
    visit_seq(macro.args(), mark);
    if (s.index + 1 < s.count && s.siblings()[s.index + 1].kind == NodeKind::Group)
      visit_seq(s.siblings()[s.index + 1].nodes(), mark);
  }
  return out;
}

}  // namespace zop
