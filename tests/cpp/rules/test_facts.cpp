// The shared per-document and per-run facts rules read instead of
// recomputing them.
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "rules/facts.hpp"
#include "tex/parser.hpp"

using namespace zop;

namespace {

// Reduces a site list to its keys in order, so label and reference lists compare with plain string
// vectors.
std::vector<std::string> keys_of(const std::vector<KeySite>& sites) {
  std::vector<std::string> out;
  for (const KeySite& s : sites) out.push_back(s.key);
  return out;
}

}  // namespace

// Options are split on commas and trimmed, and empty ones are dropped; a declaration nested in a
// group is still found. In these cases strictness holds for class zop without nozop and not for
// another class.
TEST(TexFacts, ClassDeclaration) {
  struct Case {
    std::string tex;
    std::optional<std::string> cls;
    std::vector<std::string> options;
    bool strict;
  };
  const std::vector<Case> cases = {
      {"\\documentclass[article, shortnames]{zop}", "zop", {"article", "shortnames"}, true},
      {"\\documentclass[nozop]{zop}", "zop", {"nozop"}, false},
      {"\\documentclass{article}", "article", {}, false},
      {"{\\documentclass[ , a,]{zop}}", "zop", {"a"}, true},  // nested, empty options dropped
  };
  for (const Case& c : cases) {
    const ParsedTex doc = parse_tex_source(c.tex);
    TexFacts facts("p.tex", doc);
    const auto& decl = facts.class_decl();
    ASSERT_TRUE(decl.has_value()) << c.tex;
    EXPECT_EQ(decl->cls, c.cls) << c.tex;
    EXPECT_EQ(decl->options, c.options) << c.tex;
    EXPECT_EQ(decl->is_strict_zop(), c.strict) << c.tex;
  }
  // A document with no \documentclass yields no declaration at all.
  const ParsedTex none = parse_tex_source("text");
  EXPECT_FALSE(TexFacts("p.tex", none).class_decl().has_value());
}

// Captions come in document order: one outside any float has a null float_env, and one inside a
// minipage in a figure shares that figure and is marked in_subfloat.
TEST(TexFacts, CaptionsKnowTheirFloat) {
  const ParsedTex doc = parse_tex_source(
      "\\caption{a}\\begin{figure}\\caption{b}\\begin{minipage}{x}\\caption{c}\\end{minipage}\\end{figure}");
  TexFacts facts("p.tex", doc);
  const auto& caps = facts.captions();
  ASSERT_EQ(caps.size(), 3u);
  EXPECT_EQ(caps[0].float_env, nullptr);
  ASSERT_NE(caps[1].float_env, nullptr);
  EXPECT_EQ(caps[1].float_env->name(), "figure");
  EXPECT_FALSE(caps[1].in_subfloat);
  EXPECT_EQ(caps[2].float_env, caps[1].float_env);
  EXPECT_TRUE(caps[2].in_subfloat);
  EXPECT_TRUE(caps[2].node().is_macro("caption"));
}

// The blank key of '\label{ }' is dropped, \cref's comma list splits into keys, and both \citep
// and \nocite{*} count as citations, two in all; '*' stays out of cited_keys and instead sets
// cites_all.
TEST(TexFacts, KeysAndParagraphs) {
  const ParsedTex doc = parse_tex_source(
      "\\label{a} \\label{ } see \\ref{a} and \\cref{b, c}\n  \n\n\\citep[p.~2]{k1, k2} \\nocite{*}\nend");
  TexFacts facts("p.tex", doc);
  EXPECT_EQ(keys_of(facts.labels()), (std::vector<std::string>{"a"}));
  EXPECT_EQ(keys_of(facts.references()), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(facts.citations().size(), 2u);
  EXPECT_EQ(facts.citations()[0].keys, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(facts.cited_keys(), (std::set<std::string>{"k1", "k2"}));
  EXPECT_TRUE(facts.cites_all());
  // Two paragraphs around the blank lines; each ends at its last text line.
  const auto& paras = facts.paragraphs();
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_EQ(paras[0].first, 0u);
  EXPECT_EQ(doc.chars[paras[0].second], U'\n');
  EXPECT_EQ(paras[1].second, doc.chars.size());
}

TEST(TexFacts, LineIndexFromIntakeOnlyWhenItFits) {
  const ParsedTex doc = parse_tex_source("a\nb\nc");
  const LineIndex stale;  // no line feeds: belongs to some other text
  TexFacts facts("p.tex", doc, &stale);
  EXPECT_EQ(facts.lines().lineno_colno(4).first, 3u);
  const LineIndex good = LineIndex::of(doc);
  // A fitting index is used where it lies, not rebuilt, as the equal addresses show.
  TexFacts shared("p.tex", doc, &good);
  EXPECT_EQ(&shared.lines(), &good);
}

// Run-wide keys pool every added document; cited_keys is built once, so two threads asking
// together get the same set object. tex_like keeps the documents in the order they were added.
TEST(RunFacts, KeysAcrossDocumentsBuiltOnceFromAnyThread) {
  const ParsedTex a = parse_tex_source("\\label{x}\\cite{k}");
  const ParsedTex b = parse_tex_source("\\ref{x}\\ref{y}\\citet{m}");
  RunFacts run;
  run.add("a.tex", a);
  run.add("b.tex", b);
  const std::set<std::string>* seen[2] = {};
  std::thread t1([&] { seen[0] = &run.cited_keys(); });
  std::thread t2([&] { seen[1] = &run.cited_keys(); });
  t1.join();
  t2.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(*seen[0], (std::set<std::string>{"k", "m"}));
  EXPECT_FALSE(run.cites_all());
  EXPECT_EQ(run.label_keys(), (std::set<std::string>{"x"}));
  EXPECT_EQ(run.referenced_keys(), (std::set<std::string>{"x", "y"}));
  ASSERT_EQ(run.tex_like().size(), 2u);
  EXPECT_EQ(run.tex_like()[1]->path(), "b.tex");
}

// The site lists come from one shared walk and a grouping by name; each must
// hold exactly what a walk filtering for it would, in the walk's order.
TEST(TexFacts, SiteListsMatchAWalk) {
  const ParsedTex doc = parse_tex_source(
      "\\documentclass{zop}\\begin{document}\\pkg{a} text $x \\alpha y$ \\ref{r}\n"
      "\\begin{figure}\\caption{c}\\ref{q}\\begin{minipage}{1in}\\caption{d}\\end{minipage}\\end{figure}"
      "{\\ref{s} \\footnote{in \\cite[see][p. 2]{k} note \\textbf{x}}} \\alpha"
      // A footnote within a footnote, and prose of the outer one after it.
      "\\footnote{outer \\footnote{inner \\emph{deep}} outer again} after"
      "\\begin{thebibliography}{9}\\bibitem{k} Text \\emph{t}.\\end{thebibliography}\\end{document}");
  TexFacts facts("p.tex", doc);
  // Reference lists built by one plain walk, to compare with the lists the facts group by kind.
  std::vector<const Node*> macros, envs, math;
  std::vector<std::tuple<const Node*, bool, bool, const Node*>> prose;
  MathContext in_math;
  ProseContext in_prose;
  // For each Chars node in prose, records whether a citation macro or a thebibliography
  // environment is among its ancestors and which footnote holds it; the last footnote met in the
  // ancestor list wins, which matters for the inner footnote of the text.
  walk_with_context(doc.nodes, Ancestors{}, [&](const Node& node, const Ancestors& ancestors, Slots, size_t) {
    if (node.kind == NodeKind::Chars && in_prose.of(ancestors)) {
      const Node* footnote = nullptr;
      bool cited = false, bib = false;
      for (const Node* a : ancestors) {
        if (a->is_macro("footnote")) footnote = a;
        cited = cited || (a->kind == NodeKind::Macro && a->text().starts_with("cite"));
        bib = bib || a->is_env("thebibliography");
      }
      prose.emplace_back(&node, cited, bib, footnote);
    }
    if (node.kind == NodeKind::Macro) macros.push_back(&node);
    if (node.kind == NodeKind::Environment) envs.push_back(&node);
    // Math sites include both macros and text runs whose ancestors put them in math.
    if ((node.kind == NodeKind::Macro || node.kind == NodeKind::Chars) && in_math.of(ancestors)) math.push_back(&node);
  });
  auto nodes_of = [](const auto& sites) {
    std::vector<const Node*> out;
    for (const Site& s : sites) out.push_back(&s.node());
    return out;
  };
  EXPECT_EQ(nodes_of(facts.macro_sites()), macros);
  std::vector<std::tuple<const Node*, bool, bool, const Node*>> prose_sites;
  for (const ProseSite& s : facts.prose_chars())
    prose_sites.emplace_back(&s.node(), s.under_citation, s.in_bibliography, facts.footnote_of(s));
  EXPECT_EQ(prose_sites, prose);
  EXPECT_EQ(nodes_of(facts.environment_sites()), envs);
  EXPECT_EQ(nodes_of(facts.math_sites()), math);
  // 'nothing' checks that an absent name gives an empty list and a null first site.
  for (std::string_view name : {"ref", "alpha", "caption", "documentclass", "nothing"}) {
    std::vector<const Node*> named;
    for (const Node* m : macros)
      if (m->text() == name) named.push_back(m);
    EXPECT_EQ(nodes_of(facts.macros_named(name)), named) << name;
    EXPECT_EQ(facts.first_macro_named(name) ? &facts.first_macro_named(name)->node() : nullptr,
              named.empty() ? nullptr : named.front())
        << name;
  }
  // Only the captions inside the figure count here, 'c' in the float itself and 'd' in its
  // minipage.
  ASSERT_EQ(facts.captions().size(), 2u);
  EXPECT_FALSE(facts.captions()[0].in_subfloat);
  EXPECT_TRUE(facts.captions()[1].in_subfloat);
}

// AncestorTrail rebuilds, site by site, the ancestors a full walk passes to each macro. The text
// mixes optional arguments, math, an unknown macro followed by a group, a long top-level list and
// 30 nested groups, so the trail must go both across and down.
TEST(AncestorTrail, GivesTheAncestorsAWalkGivesAtEveryMacro) {
  std::string tex =
      "\\documentclass{zop}\\begin{document}\\pkg{a} {\\pkg {b} x} \\section{\\pkg{c} \\emph{\\pkg{d}}}\n"
      "\\begin{figure}[\\pkg{e}]\\caption{\\pkg{f}}\\end{figure} $x \\mbox{\\pkg{g}}$ \\textbf[o]{\\pkg{h}}"
      // A group right after a macro without an argument spec counts the macro as an ancestor.
      "\\foo{\\pkg{m}}";
  // A long top-level list, and deep nesting, with macros all along.
  for (int i = 0; i < 40; ++i) tex += " w \\pkg{" + std::to_string(i) + "}";
  for (int i = 0; i < 30; ++i) tex += "{\\emph{\\pkg{n}} ";
  // Closes the 30 groups opened above before the document ends.
  tex += std::string(30, '}') + "\\end{document}";
  const ParsedTex doc = parse_tex_source(tex);
  TexFacts facts("p.tex", doc);
  std::vector<std::pair<const Node*, Ancestors>> walked;
  walk_with_context(doc.nodes, Ancestors{}, [&](const Node& node, const Ancestors& ancestors, Slots, size_t) {
    if (node.kind == NodeKind::Macro) walked.emplace_back(&node, ancestors);
  });
  ASSERT_EQ(walked.size(), facts.macro_sites().size());
  AncestorTrail trail(doc.nodes);
  size_t k = 0;
  for (const Site& site : facts.macro_sites()) {
    // The trail is moved forward through the macro sites in walk order; each move must succeed and
    // leave the same ancestor list the walk saw.
    ASSERT_TRUE(trail.to(site)) << k;
    EXPECT_EQ(&site.node(), walked[k].first);
    EXPECT_EQ(trail.ancestors(), walked[k].second) << k << " " << site.node().text();
    ++k;
  }
}

// The group claims offsets 3..9 but its child lies at 0..4, so following positions from the top
// never reaches the child and to() fails; a top-level site is reached with no ancestors at all.
TEST(AncestorTrail, FailsWhereThePositionsDoNotLeadToTheSite) {
  // A hand-built tree whose group claims a span that misses its child.
  Node kid;
  kid.kind = NodeKind::Macro;
  kid.pos = 0;
  kid.len = 4;
  kid.set_text("pkg");
  Node top[2];
  top[0].kind = NodeKind::Chars;
  top[0].pos = 0;
  top[0].len = 3;
  top[0].set_text("abc");
  top[1].kind = NodeKind::Group;
  top[1].pos = 3;
  top[1].len = 6;
  top[1].set_list(Slots(&kid, 1));
  AncestorTrail trail(Slots(top, 2));
  EXPECT_FALSE(trail.to(Site::of(Slots(&kid, 1), 0)));
  AncestorTrail direct(Slots(top, 2));
  EXPECT_TRUE(direct.to(Site::of(Slots(top, 2), 1)));
  EXPECT_TRUE(direct.ancestors().empty());
}

// In this case the texts ' 42 ' and the one holding only 'éé' both drop out, so only 'Intro ',
// 'Word' and the bibliography's ' Ref' remain, the last flagged as in the bibliography.
TEST(TexFacts, ProseWordsAreTheProseTextsWithALetter) {
  // Blank and digit-only texts drop out, math and code never were prose;
  // every kept text names its prose site and carries its bibliography flag.
  const ParsedTex doc = parse_tex_source(
      "Intro $x$ 42 \\code{f()} \u00e9\u00e9 \\emph{Word}\n\\begin{thebibliography}{9} Ref\\end{thebibliography}");
  TexFacts facts("p.tex", doc);
  const auto& prose = facts.prose_chars();
  std::vector<std::string> texts;
  for (const ProseText& t : facts.prose_words()) {
    // Each word's site indexes prose_chars, and its text and position are those of that node.
    ASSERT_LT(t.site, prose.size());
    const Node& node = prose[t.site].node();
    EXPECT_EQ(t.text(), node.text());
    EXPECT_EQ(t.pos, node.pos);
    EXPECT_EQ(t.in_bibliography, prose[t.site].in_bibliography);
    texts.emplace_back(t.text());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Intro ", "Word", " Ref"}));
  EXPECT_TRUE(facts.prose_words().back().in_bibliography);
}

TEST(TexFacts, ProseWordsViewTheTextsOfADocumentThatIsNotValidUtf8) {
  // Such a document's nodes view its re-encoded text, not its source.
  const ParsedTex doc = parse_tex_source("Intro \xFF text \emph{Word\xC3} end");
  TexFacts facts("p.tex", doc);
  const auto& prose = facts.prose_chars();
  size_t n = 0;
  for (const ProseText& t : facts.prose_words()) {
    const Node& node = prose[t.site].node();
    // Equal data pointers show each word views its node's text rather than a copy of it.
    EXPECT_EQ(t.text().data(), node.text().data());
    EXPECT_EQ(t.text(), node.text());
    ++n;
  }
  EXPECT_EQ(n, facts.prose_words().size());
  EXPECT_FALSE(facts.prose_words().empty());
}

// Each of 3000 texts lies within reach of base; the stray run puts one at the start of the buffer,
// 100 characters before base, in the middle of the list. Both runs must read back every field, by
// iteration and by index.
TEST(ProseWords, ReadsBackWhatWasAppendedPackedOrNot) {
  // Texts within reach of the base are kept packed; one beyond it (before
  // the base, here) turns the list into full records, earlier ones included.
  const std::string text(5000, 'a');
  const char* const base = text.data() + 100;
  for (bool stray : {false, true}) {
    std::vector<ProseText> given;
    for (uint32_t i = 0; i < 3000; ++i)
      given.push_back({base + i, 1 + i % 7, i * 2, i, i % 3 == 0});
    if (stray) given.insert(given.begin() + 1500, ProseText{text.data(), 5, 7, 9, true});
    ProseWords words(base);
    for (const ProseText& t : given) words.push_back(t);
    ASSERT_EQ(words.size(), given.size());
    size_t i = 0;
    for (const ProseText& t : words) {
      const ProseText& g = given[i];
      EXPECT_EQ(t.text(), g.text()) << i;
      EXPECT_EQ(t.data, g.data) << i;
      EXPECT_EQ(t.pos, g.pos) << i;
      EXPECT_EQ(t.site, g.site) << i;
      EXPECT_EQ(t.in_bibliography, g.in_bibliography) << i;
      EXPECT_EQ(words[i].data, g.data) << i;
      ++i;
    }
    EXPECT_EQ(i, given.size());
    EXPECT_EQ(words.back().site, given.back().site);
  }
}

// Lists of every length around the chunk boundaries read back what was
// appended, by index and by iteration.
TEST(ChunkList, ReadsBackWhatWasAppended) {
  // Sizes sit at, just below and just above the boundaries the list is tested around, plus zero
  // and a large count; each value is its index times 7.
  for (size_t n : {0u, 1u, 31u, 32u, 33u, 2015u, 2016u, 2017u, 4063u, 4064u, 4065u, 10000u}) {
    ChunkList<uint32_t> list;
    for (size_t i = 0; i < n; ++i) list.push_back(static_cast<uint32_t>(i * 7));
    ASSERT_EQ(list.size(), n);
    size_t k = 0;
    for (uint32_t v : list) {
      ASSERT_EQ(v, k * 7) << n;
      ++k;
    }
    EXPECT_EQ(k, n);
    // Indexing with stride 13 reaches into every chunk without reading each element twice.
    for (size_t i = 0; i < n; i += 13) ASSERT_EQ(list[i], i * 7) << n;
    if (n) EXPECT_EQ(list.back(), (n - 1) * 7);
    // The list's iterators must also work as a range for a standard container.
    const std::vector<uint32_t> copy(list.begin(), list.end());
    EXPECT_EQ(copy.size(), n);
  }
}
