// Structure rules: the outline of the journal's article template — a closing
// summary before the references, "Acknowledgments", titled appendix sections,
// BibTeX-made references, \And between authors, a page break before the
// appendix.
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

bool is_top_level_section(std::string_view name) {
  static constexpr std::array<std::string_view, 4> NAMES = {"section", "section*", "chapter", "chapter*"};
  return among(NAMES, name);
}

bool is_section_like(std::string_view name) {
  static constexpr std::array<std::string_view, 6> NAMES = {"section", "section*",    "chapter",
                                                            "chapter*", "subsection", "subsection*"};
  return among(NAMES, name);
}

std::string section_title(const Node& macro, Slots siblings, size_t index) {
  const Node* group = argument_group(macro, siblings, index);
  return group ? group_text(*group) : std::string();
}

const Regex& regex_ignore_case_summary() {
  static const Regex SUMMARY_WORDS_RE(
      R"(\b(summary|discussion|conclusion|conclusions|concluding|illustrations?|examples?|applications?|outlook)\b)",
      PCRE2_CASELESS);
  return SUMMARY_WORDS_RE;
}

const Regex& regex_ignore_case_backmatter() {
  static const Regex BACKMATTER_TITLE_RE(
      R"(^\s*(acknowledg|funding?|session\s*info|computational\s*details|appendix|appendices|references|notation|glossar|nomenclature|list\s+of\s+(?:symbols|figures|tables)|code\s+for\s+section|derivation\s+of|proof\s+of|proofs))",
      PCRE2_CASELESS);
  return BACKMATTER_TITLE_RE;
}

const Regex& regex_ignore_case_acknowledgement() {
  static const Regex ACKNOWLEDGEMENT_WORD_RE(R"(\backnowledgement(s?)\b)", PCRE2_CASELESS);
  return ACKNOWLEDGEMENT_WORD_RE;
}

const Node* first_env(const TexFacts& facts, std::string_view name) {
  for (const Site& site : facts.environment_sites())
    if (site.node().is_env(name)) return &site.node();
  return nullptr;
}

// Where the references start: the first \bibliography or thebibliography
// environment (walk order is document order, so the earlier one).
std::optional<size_t> find_bibliography_pos(const TexFacts& facts) {
  const Site* bib = facts.first_macro_named("bibliography");
  const Node* macro = bib ? &bib->node() : nullptr;
  const Node* env = first_env(facts, "thebibliography");
  if (macro && env) return std::min(macro->pos, env->pos);
  if (macro) return macro->pos;
  if (env) return env->pos;
  return std::nullopt;
}

bool has_pagebreak_between(const TexFacts& facts, size_t from, size_t to) {
  static constexpr std::array<std::string_view, 4> BREAKS = {"clearpage", "pagebreak", "newpage", "cleardoublepage"};
  for (std::string_view name : BREAKS)
    for (const Site& site : facts.macros_named(name))
      if (site.node().pos > from && site.node().pos < to) return true;
  return false;
}

std::vector<const Node*> iter_lowercase_and(Slots nodes) {
  std::vector<const Node*> out;
  visit_seq(nodes, [&](Slots, size_t, const Node& node) {
    if (node.is_macro("and")) out.push_back(&node);
  });
  return out;
}

}  // namespace

void check_struct_001(TexContext& ctx) {
  const auto bib = find_bibliography_pos(ctx.facts());
  if (!bib) return;
  std::vector<Site> sections;
  for_each_site(ctx.facts().macro_sites(), [&](Slots siblings, size_t index, const Node& node) {
    if (is_top_level_section(node.text()) && node.pos < *bib) sections.push_back(Site::of(siblings, index));
  });
  const Regex& backmatter = regex_ignore_case_backmatter();
  // Read from the last section back: only the titles read up to the last
  // content section are ever built.
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    const std::string title = section_title(it->node(), it->siblings(), it->index);
    if (backmatter.contains(title)) continue;
    // The last content section decides; an earlier summary does not count.
    if (regex_ignore_case_summary().contains(title)) return;
    return ctx.report(it->node().pos, "Add a 'Summary and discussion' (or similar) section before the bibliography.");
  }
}

void check_struct_002(TexContext& ctx) {
  const Regex& word = regex_ignore_case_acknowledgement();
  // Every match of the word in the whole text, as code-point spans, found
  // once: the fix of a section uses the first one inside the macro's own
  // text, and nested sections must not rescan their enclosing text.
  struct Hit {
    size_t start, end;
    std::string text;
  };
  std::optional<std::vector<Hit>> hits;
  auto first_hit_within = [&](size_t from, size_t to) -> const Hit* {
    if (!hits) {
      hits.emplace();
      const std::string_view source = ctx.doc().source;
      // The matches come in ascending order: their code-point positions
      // are counted on from the previous one, and an ASCII text is its own
      // code points, so no map of the whole text is built.
      const bool ascii = ctx.chars().is_ascii() && ctx.chars().size() == source.size();
      size_t counted = 0, cps = 0;  // code points in source[0, counted)
      auto to_cp = [&](size_t b) {
        if (ascii) return b;
        cps += utf8_length(source.substr(counted, b - counted));
        counted = b;
        return cps;
      };
      word.for_each(source, [&](const Match& m) {
        const size_t start = to_cp(m.start());
        hits->push_back({start, to_cp(m.end()), std::string(m.str(source))});
      });
    }
    auto it = std::lower_bound(hits->begin(), hits->end(), from, [](const Hit& h, size_t p) { return h.start < p; });
    return it != hits->end() && it->end <= to ? &*it : nullptr;
  };
  for_each_site(ctx.facts().macro_sites(), [&](Slots siblings, size_t i, const Node& node) {
    if (!is_section_like(node.text())) return;
    if (!word.contains(section_title(node, siblings, i))) return;
    const std::string suggestion = "Use 'Acknowledgments' (American spelling) \u2014 not 'Acknowledgements'.";
    // The fix edits the macro's own text; a title taken from a following
    // group lies outside it and gets no fix.
    const Hit* hit = first_hit_within(node.pos, node.end());
    if (!hit) {
      ctx.report(node.pos, suggestion);
      return;
    }
    std::u32string replaced = utf8_decode(hit->text);
    replaced.erase(10, 1);  // the "e" after "acknowledg"
    const std::string replacement = utf8_encode(replaced);
    Fix fix{replacement, "Replace " + py_repr(hit->text) + " with American spelling " + py_repr(replacement) + ".",
            hit->start, hit->end};
    ctx.report(node.pos, suggestion, std::move(fix));
  });
}

void check_struct_003(TexContext& ctx) {
  // Only the bodies of appendix environments are walked, each once: one
  // nested in another is met, and skipped, inside the outer one's body.
  std::unordered_set<const Node*> walked;
  for (const Site& site : ctx.facts().environment_sites()) {
    const Node& appendix = site.node();
    if (!appendix.is_env("appendix") || walked.count(&appendix)) continue;
    walk_with_context(Slots(appendix.nodes()), Ancestors{},
                      [&](const Node& node, const Ancestors&, Slots siblings, size_t i) {
                        if (node.is_env("appendix")) walked.insert(&node);
                        if (node.kind != NodeKind::Macro || !is_section_like(node.text())) return;
                        const std::string title = utf8_lower(py_strip(section_title(node, siblings, i)));
                        if (title != "appendix" && title != "appendices") return;
                        ctx.report(node.pos, "Give the appendix section a descriptive title (e.g., 'More "
                                             "technical details'), not a bare 'Appendix'.");
                      });
  }
}

void check_struct_004(TexContext& ctx) {
  for_each_site(ctx.facts().environment_sites(), [&](Slots, size_t, const Node& env) {
    if (!env.is_env("thebibliography")) return;
    ctx.report(env.pos,
               "Replace \\begin{thebibliography}...\\end{thebibliography} with \\bibliography{<bib-file>}.");
  });
}

void check_struct_005(TexContext& ctx) {
  static const Regex TEXT_AND_RE(R"(\s+and\s+)");
  const SiteSelection authors = ctx.facts().macros_named("author");
  if (authors.empty()) return;
  // An \author nested in another one's argument is covered by the outer
  // one's search, so every node is searched once.
  for (const Site& site : outermost_macro_sites(std::vector<Site>(authors.begin(), authors.end()))) {
    const Node& node = site.node();
    const Node* group = argument_group(node, site.siblings(), site.index);
    if (!group) continue;
    for (const Node* sep : iter_lowercase_and(group->nodes())) {
      ctx.report(sep->pos, "Separate authors with \\And (inline) or \\AND (line break), not lowercase \\and.",
                 Fix{"\\And", "Replace lowercase \\and with capitalised \\And \u2014 the ZOP-canonical author separator.",
                     sep->pos, sep->pos + 4});
    }
    bool has_separator = false;
    visit_seq(group->nodes(), [&](Slots, size_t, const Node& n) {
      has_separator = n.is_macro("and") || n.is_macro("And") || n.is_macro("AND");
      return !has_separator;
    });
    if (has_separator) continue;
    // Names come before the first line break; affiliations after it may
    // legitimately say "and".
    for (const Node& child : group->nodes()) {
      if (child.is_macro("\\")) break;
      if (child.kind != NodeKind::Chars) continue;
      const ByteToCp to_cp(child.text());
      TEXT_AND_RE.for_each(child.text(), [&](const Match& m) {
        const size_t word = child.text().find('a', m.start());  // white space never contains an 'a' byte
        const size_t p = child.pos + to_cp(word);
        ctx.report(p, "Separate authors with \\And (inline) or \\AND (line break), not the literal word 'and'.",
                   Fix{"\\And", "Replace literal 'and' with \\And \u2014 the ZOP-canonical author separator.", p, p + 3});
      });
    }
  }
}

void check_struct_006(TexContext& ctx) {
  const Site* bib = ctx.facts().first_macro_named("bibliography");
  const Node* appendix = first_env(ctx.facts(), "appendix");
  if (!bib || !appendix || bib->node().pos >= appendix->pos) return;
  if (has_pagebreak_between(ctx.facts(), bib->node().pos, appendix->pos)) return;
  return ctx.report(appendix->pos,
                    "Insert \\newpage (or \\clearpage) between \\bibliography{} and \\begin{appendix}.",
                    Fix{"\\newpage\n", "insert \\newpage before \\appendix", appendix->pos, appendix->pos});
}

}  // namespace zop
