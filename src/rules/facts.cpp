#include "rules/facts.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "rules/tex_common.hpp"
#include "util/pytext.hpp"

namespace zop {

namespace {

std::optional<ClassDecl> find_class_decl(Slots nodes) {
  auto site = first_macro(nodes, "documentclass");
  if (!site) return std::nullopt;
  ClassDecl decl{std::nullopt, {}, site->node};
  for (const Node& arg : site->node->args) {
    if (arg.kind != NodeKind::Group) continue;
    std::string text = group_plain_text(arg.nodes);
    if (arg.bracketed()) decl.options = split_trimmed(text, ',');
    else decl.cls = std::move(text);
  }
  return decl;
}

std::vector<CaptionSite> find_captions(Slots nodes) {
  std::vector<CaptionSite> out;
  EnclosingEnvs enclosing;
  walk_with_context(Slots(nodes), Ancestors{},
                    [&](const Node& node, const Ancestors& ancestors, Slots siblings, size_t index) {
                      if (!node.is_macro("caption")) return;
                      const Enclosing around = enclosing.of(ancestors);
                      out.push_back({siblings, index, &node, around.float_env, around.in_subfloat});
                    });
  return out;
}


std::vector<std::pair<size_t, size_t>> find_paragraphs(const std::u32string& chars) {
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

// Orders macro sites against a bare name, for equal_range.
struct NameOrder {
  bool operator()(const Site& a, std::string_view b) const { return a.node().text < b; }
  bool operator()(std::string_view a, const Site& b) const { return a < b.node().text; }
};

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
  return class_decl_.get([&] { return find_class_decl(doc_.nodes); });
}

const std::vector<CaptionSite>& TexFacts::captions() const {
  return captions_.get([&] { return find_captions(doc_.nodes); });
}

const std::vector<std::pair<size_t, size_t>>& TexFacts::paragraphs() const {
  return paragraphs_.get([&] { return find_paragraphs(doc_.chars); });
}

const NodeMap& TexFacts::node_map() const {
  return node_map_.get([&] { return NodeMap(doc_.nodes); });
}

const ParagraphSpans& TexFacts::sibling_paragraphs() const {
  return sibling_paragraphs_.get([&] { return ParagraphSpans(doc_.nodes); });
}

const std::vector<KeySite>& TexFacts::labels() const {
  return labels_.get([&] {
    std::vector<KeySite> out;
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
    for_each_site(macro_sites(), [&](Slots siblings, size_t index, const Node& node) {
      if (!is_reference_command(node.name())) return;
      for (const std::string& piece : split_trimmed(macro_args_text(node, siblings, index), ','))
        if (std::string key = norm_label_key(piece); !key.empty()) out.push_back({std::move(key), &node});
    });
    return out;
  });
}

const std::vector<CitationSite>& TexFacts::citations() const {
  return citations_.get([&] {
    std::vector<CitationSite> out;
    for_each_site(macro_sites(), [&](Slots siblings, size_t index, const Node& node) {
      if (!is_citation_command(node.name())) return;
      out.push_back({&node, split_trimmed(citation_key_text(node, siblings, index), ',')});
    });
    return out;
  });
}

const std::vector<ProseSite>& TexFacts::prose_chars() const {
  return prose_chars_.get([&] {
    std::vector<ProseSite> out;
    ProseContext prose;
    AnyAncestor under_citation(+[](const Node& n) { return n.kind == NodeKind::Macro && is_citation_command(n.name()); });
    AncestorFold footnote([](const Node* innermost, const Node& a) { return a.is_macro("footnote") ? &a : innermost; },
                          static_cast<const Node*>(nullptr));
    AnyAncestor in_bibliography(+[](const Node& a) { return a.is_env("thebibliography"); });
    walk_with_context(doc_.nodes, Ancestors{}, [&](const Node& node, const Ancestors& ancestors, Slots siblings, size_t i) {
      if (node.kind != NodeKind::Chars || !prose.of(ancestors)) return;
      out.push_back({{siblings, static_cast<uint32_t>(i)},
                     under_citation.of(ancestors),
                     in_bibliography.of(ancestors),
                     footnote.of(ancestors)});
    });
    return out;
  });
}

const std::vector<Site>& TexFacts::math_sites() const {
  return math_sites_.get([&] {
    std::vector<Site> out;
    MathContext math;
    walk_with_context(doc_.nodes, Ancestors{}, [&](const Node& node, const Ancestors& ancestors, Slots siblings, size_t i) {
      if (node.kind != NodeKind::Chars && node.kind != NodeKind::Macro) return;
      if (math.of(ancestors)) out.push_back({siblings, static_cast<uint32_t>(i)});
    });
    return out;
  });
}

const std::vector<Site>& TexFacts::macro_sites() const {
  return macro_sites_.get([&] {
    std::vector<Site> out;
    visit_seq(doc_.nodes, [&](Slots siblings, size_t i, const Node& node) {
      if (node.kind == NodeKind::Macro) out.push_back({siblings, static_cast<uint32_t>(i)});
    });
    return out;
  });
}

std::span<const Site> TexFacts::macros_named(std::string_view name) const {
  const std::vector<Site>& sorted = macros_by_name_.get([&] {
    std::vector<Site> out = macro_sites();
    std::stable_sort(out.begin(), out.end(), [](const Site& a, const Site& b) { return a.node().text < b.node().text; });
    return out;
  });
  const auto [from, to] = std::equal_range(sorted.begin(), sorted.end(), name, NameOrder{});
  return {from, to};
}

const std::vector<Site>& TexFacts::environment_sites() const {
  return environment_sites_.get([&] {
    std::vector<Site> out;
    visit_seq(doc_.nodes, [&](Slots siblings, size_t i, const Node& node) {
      if (node.kind == NodeKind::Environment) out.push_back({siblings, static_cast<uint32_t>(i)});
    });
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
    visit_seq(macro.args, mark);
    if (s.index + 1 < s.siblings.size() && s.siblings[s.index + 1].kind == NodeKind::Group)
      visit_seq(s.siblings[s.index + 1].nodes, mark);
  }
  return out;
}

}  // namespace zop
