// Tree walks and prose context over small hand-built trees, so the walks are
// pinned down independently of the parser.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tex/walk.hpp"

using namespace zop;

namespace {

// Hand-built nodes view their texts and child lists like parsed ones do;
// these pools keep what they view alive for the whole test run.
std::string_view keep(std::string text) {
  // A deque never moves its existing elements when it grows, so every view returned earlier stays
  // valid after later calls; a vector pool would reallocate and leave those views dangling.
  static std::deque<std::string> pool;
  return pool.emplace_back(std::move(text));
}
// Each kept vector stays in place inside the deque, so the node array that the returned Slots
// points at is never reallocated or freed.
Slots keep(std::vector<Node> list) {
  static std::deque<std::vector<Node>> pool;
  return pool.emplace_back(std::move(list));
}

Node chars(size_t pos, std::string text) {
  Node n;
  n.kind = NodeKind::Chars;
  n.pos = pos;
  // The length is the text's byte count, so a Chars node spans exactly its own text, as a parsed
  // one would.
  n.len = text.size();
  n.set_text(keep(std::move(text)));
  return n;
}

Node macro(size_t pos, size_t len, std::string name, std::vector<Node> args = {}) {
  Node n;
  n.kind = NodeKind::Macro;
  n.pos = pos;
  n.len = len;
  n.set_text(keep(std::move(name)));
  n.set_args(keep(std::move(args)));
  return n;
}

Node group(size_t pos, size_t len, std::vector<Node> nodes, bool bracketed = false) {
  Node n;
  n.kind = NodeKind::Group;
  n.pos = pos;
  n.len = len;
  // The flag marks a square-bracket group, which bracketed() reports and label shows as "[G]".
  n.flag = bracketed;
  n.set_list(keep(std::move(nodes)));
  return n;
}

Node env(size_t pos, size_t len, std::string name, std::vector<Node> body, std::vector<Node> args = {}) {
  Node n;
  n.kind = NodeKind::Environment;
  n.pos = pos;
  n.len = len;
  // One block, as the parser lays it out: the name, the arguments, the body.
  Node name_node;
  name_node.kind = NodeKind::Chars;
  name_node.set_text(keep(std::move(name)));
  std::vector<Node> block{name_node};
  block.insert(block.end(), args.begin(), args.end());
  block.insert(block.end(), body.begin(), body.end());
  const Slots kids = keep(std::move(block));
  // kids points at the whole block; nargs and count say how many entries follow the name as
  // arguments and then as body, so block size is 1 + nargs + count.
  n.kids = kids.data();
  n.nargs = uint8_t(args.size());
  n.count = uint32_t(body.size());
  return n;
}

Node math(size_t pos, size_t len, std::vector<Node> nodes) {
  Node n;
  n.kind = NodeKind::Math;
  n.pos = pos;
  n.len = len;
  n.set_list(keep(std::move(nodes)));
  return n;
}

// A default-built node, which the tests use for a missing argument slot such as an absent star or
// optional argument.
Node absent() { return Node{}; }

// A compact label for a node: "C:text", "M:name", "G", "E:name", "$".
std::string label(const Node& n) {
  switch (n.kind) {
    case NodeKind::Chars: return "C:" + std::string(n.text());
    case NodeKind::Macro: return "M:" + std::string(n.text());
    case NodeKind::Group: return n.bracketed() ? "[G]" : "G";
    case NodeKind::Environment: return "E:" + std::string(n.text());
    case NodeKind::Math: return "$";
    // Absent, Specials and Comment nodes all fall here, so a "?" in an expectation shows that such
    // a node was visited.
    default: return "?";
  }
}

std::string join_labels(const Ancestors& a) {
  std::string s;
  // Labels are joined with commas in the order the ancestors list holds them; an empty list gives
  // "".
  for (const Node* n : a) s += (s.empty() ? "" : ",") + label(*n);
  return s;
}

// Whether the Chars node with `text` is prose, found by walking the tree.
bool prose_of(Slots tree, const std::string& text) {
  bool found = false, prose = false;
  walk(tree, [&](const Node& n, const Ancestors& a) {
    if (n.kind == NodeKind::Chars && n.text() == text) {
      found = true;
      prose = is_in_prose_context(a);
      // Returning false stops the walk at the first match, so a repeated text is judged only by
      // its first occurrence.
      return false;
    }
    return true;
  });
  // A text missing from the tree fails the test here instead of quietly reading as not prose.
  EXPECT_TRUE(found) << text;
  return prose;
}

}  // namespace

TEST(Walk, MacroBeforeGroupIsPushedAsAncestor) {
  // \pkg{ggplot2} is great  (pkg has no argument spec: the group is a sibling)
  std::vector<Node> tree = {macro(0, 4, "pkg"), group(4, 9, {chars(5, "ggplot2")}), chars(13, " is great")};
  std::vector<std::string> seen;
  walk(tree, [&](const Node& n, const Ancestors& a) { seen.push_back(label(n) + " <" + join_labels(a) + ">"); });
  // The group after \pkg sees no ancestors itself, but its child lists both the macro and the
  // group, while the trailing text is back at top level with none.
  EXPECT_EQ(seen, (std::vector<std::string>{"M:pkg <>", "G <>", "C:ggplot2 <M:pkg,G>", "C: is great <>"}));
  EXPECT_FALSE(prose_of(tree, "ggplot2"));
  EXPECT_TRUE(prose_of(tree, " is great"));
}

TEST(Walk, SkipsAbsentArgumentsAndVisitsInPreOrder) {
  // \frac12 then \section[]{Intro} with the star and the optional argument absent
  std::vector<Node> tree = {macro(0, 7, "frac", {chars(5, "1"), chars(6, "2")}),
                            macro(7, 15, "section", {absent(), absent(), group(15, 7, {chars(16, "Intro")})})};
  std::vector<std::string> seen;
  std::vector<size_t> indexes;
  walk_with_context(Slots(tree), Ancestors{}, [&](const Node& n, const Ancestors&, Slots, size_t i) {
    seen.push_back(label(n));
    indexes.push_back(i);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"M:frac", "C:1", "C:2", "M:section", "G", "C:Intro"}));
  // The group keeps its index among the section's argument slots.
  EXPECT_EQ(indexes, (std::vector<size_t>{0, 0, 1, 1, 2, 0}));
}

TEST(Walk, IterWithParentVisitHandsOverSiblings) {
  std::vector<Node> tree = {macro(0, 6, "label"), group(6, 7, {chars(7, "fig:a")}), chars(13, "x")};
  std::vector<std::string> seen;
  iter_with_parent_visit(tree, [&](Slots siblings, size_t i, const Node& n) {
    seen.push_back(label(n) + "@" + std::to_string(i) + "/" + std::to_string(siblings.size()));
  });
  // Each entry reads label@index/sibling count; the group's child sees a one-element list, its
  // own.
  EXPECT_EQ(seen, (std::vector<std::string>{"M:label@0/3", "G@1/3", "C:fig:a@0/1", "C:x@2/3"}));
}

TEST(Walk, EnvironmentArgumentsAreNeverVisited) {
  std::vector<Node> tree = {env(0, 40, "verbatim", {}, {chars(16, "50? of ?x?")}),
                            env(40, 30, "figure", {chars(60, "body")}, {group(54, 3, {chars(55, "t")}, true)})};
  std::vector<std::string> seen;
  walk(tree, [&](const Node& n, const Ancestors&) { seen.push_back(label(n)); });
  // Neither environment's arguments appear, not even figure's bracketed group; only figure's body
  // text is visited.
  EXPECT_EQ(seen, (std::vector<std::string>{"E:verbatim", "E:figure", "C:body"}));
}

TEST(Walk, StopsWhenTheCallbackReturnsFalse) {
  std::vector<Node> tree = {chars(0, "a"), group(1, 3, {chars(2, "b")}), chars(4, "c")};
  std::vector<std::string> seen;
  walk(tree, [&](const Node& n, const Ancestors&) {
    seen.push_back(label(n));
    return n.text() != "b";
  });
  // The walk ends at "b", so neither the rest of that group nor the later "c" is seen.
  EXPECT_EQ(seen, (std::vector<std::string>{"C:a", "G", "C:b"}));
  size_t visits = 0;
  // The first call returns true (1 < 2), the second false (2 < 2), so the walk ends after two
  // visits.
  iter_with_parent_visit(tree, [&](Slots, size_t, const Node&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2u);
}

TEST(Walk, DeepNestingDoesNotExhaustTheStack) {
  // Deeper than the parser ever builds; the walk keeps its state on the heap.
  constexpr size_t kDepth = 20000;
  Node inner = chars(kDepth, "deep");
  // Wraps from the inside out: at d = kDepth - 1 the group is "{deep}" of length 6, and each outer
  // level adds two bytes, so the group at position 0 spans 2 * kDepth + 4.
  for (size_t d = kDepth; d-- > 0;) inner = group(d, 2 * (kDepth - d) + 4, {inner});
  std::vector<Node> tree = {inner};
  size_t visits = 0, max_depth = 0;
  walk(tree, [&](const Node&, const Ancestors& a) {
    ++visits;
    max_depth = std::max(max_depth, a.size());
  });
  // kDepth groups plus the one Chars node; the innermost text has all kDepth groups as ancestors.
  EXPECT_EQ(visits, kDepth + 1);
  EXPECT_EQ(max_depth, kDepth);
  // Plain groups alone, however many, do not take text out of prose.
  EXPECT_TRUE(prose_of(tree, "deep"));
}

TEST(ProseContext, Predicates) {
  struct Case {
    const char* what;
    std::vector<Node> tree;
    std::string text;
    bool prose;
  };
  std::vector<Case> cases;
  cases.push_back({"top level", {chars(0, "plain")}, "plain", true});
  // The argument of a text-formatting macro stays prose, while the section title, label key and
  // citation key below do not.
  cases.push_back({"textbf argument", {macro(0, 12, "textbf", {group(7, 6, {chars(8, "bold")})})}, "bold", true});
  cases.push_back({"section title", {macro(0, 15, "section", {absent(), absent(), group(8, 7, {chars(9, "Intro")})})},
                   "Intro", false});
  cases.push_back({"inline math", {math(0, 3, {chars(1, "x")})}, "x", false});
  cases.push_back({"equation", {env(0, 40, "equation", {chars(16, "y = f(x)")})}, "y = f(x)", false});
  cases.push_back({"figure", {env(0, 40, "figure", {chars(14, "caption text")})}, "caption text", true});
  cases.push_back({"Code environment", {env(0, 30, "Code", {chars(12, "R> fit")})}, "R> fit", false});
  // The group follows \code as a sibling, as with \pkg above, and still counts as code.
  cases.push_back({"code macro", {macro(0, 5, "code"), group(5, 5, {chars(6, "lm()")})}, "lm()", false});
  cases.push_back({"label", {macro(0, 13, "label", {group(6, 7, {chars(7, "sec:a")})})}, "sec:a", false});
  // \citep[see][p.~3]{key}: the bracketed notes are prose, the key is not.
  auto citep = [] {
    // The first slot is absent; the two bracketed notes come before the braced key.
    return std::vector<Node>{macro(0, 22, "citep",
                                   {absent(), group(6, 5, {chars(7, "see")}, true),
                                    group(11, 6, {chars(12, "p.")}, true), group(17, 5, {chars(18, "key")})})};
  };
  cases.push_back({"citation note", citep(), "see", true});
  cases.push_back({"citation key", citep(), "key", false});
  cases.push_back({"cite in math-free emph", {macro(0, 10, "emph", {group(5, 5, {chars(6, "word")})})}, "word", true});
  for (const Case& c : cases) EXPECT_EQ(prose_of(c.tree, c.text), c.prose) << c.what;
}

TEST(ProseContext, MathAndVerbatimAncestors) {
  Node eq = env(0, 10, "align*", {});
  Node dollar = math(0, 3, {});
  Node verb = macro(0, 5, "verb");
  Node code_env = env(0, 5, "Sinput", {});
  Node fig = env(0, 5, "figure", {});
  // Math found anywhere in the list counts, even under a prose environment such as figure.
  EXPECT_TRUE(is_inside_math({&fig, &eq}));
  EXPECT_TRUE(is_inside_math({&dollar}));
  EXPECT_FALSE(is_inside_math({&fig, &verb}));
  EXPECT_TRUE(is_inside_verbatim({&verb}));
  EXPECT_TRUE(is_inside_verbatim({&fig, &code_env}));
  EXPECT_FALSE(is_inside_verbatim({&fig, &dollar}));
  // With no ancestors at all, text is prose.
  EXPECT_TRUE(is_in_prose_context({}));
}

TEST(Extract, GroupTextAndMacroArgsText) {
  // { A \emph{B} C }: only direct Chars children count; the outer blanks go.
  Node g = group(0, 16, {chars(1, " A "), macro(4, 8, "emph", {group(9, 3, {chars(10, "B")})}), chars(12, " C ")});
  // Only " A " and " C " are direct Chars children, giving " A  C "; stripping trims the ends and
  // keeps the double blank inside.
  EXPECT_EQ(group_text(g), "A  C");

  std::vector<Node> with_arg = {macro(0, 12, "label", {group(6, 6, {chars(7, "fig:a")})})};
  EXPECT_EQ(macro_args_text(with_arg[0], Slots(with_arg), 0), "fig:a");

  std::vector<Node> sibling = {macro(0, 6, "label"), group(6, 9, {chars(7, " fig:b ")})};
  // With no arguments of its own, the macro takes the next sibling group's text, trimmed of
  // blanks.
  EXPECT_EQ(macro_args_text(sibling[0], Slots(sibling), 0), "fig:b");

  std::vector<Node> alone = {chars(0, "x"), macro(1, 6, "label")};
  // The macro is last in its list and has no arguments, so there is nothing to take and the result
  // is empty.
  EXPECT_EQ(macro_args_text(alone[1], Slots(alone), 1), "");

  // A bracketed argument counts as the first Group argument too.
  std::vector<Node> bracket = {
      macro(0, 20, "section", {absent(), group(8, 5, {chars(9, "Sh")}, true), group(13, 6, {chars(14, "Long")})})};
  // The first Group argument wins even though it is bracketed, so "Long" is never reached.
  EXPECT_EQ(macro_args_text(bracket[0], Slots(bracket), 0), "Sh");
}

TEST(Extract, PyStripUsesPythonWhiteSpace) {
  // The control byte 0x1C, the no-break space and the ideographic space are all stripped along
  // with ASCII blanks.
  EXPECT_EQ(py_strip("\x1c \t a b \u00a0\u3000"), "a b");
  EXPECT_EQ(py_strip("\u200b x"), "\u200b x");  // a zero-width space is not white space
  // Text made only of white space strips to empty.
  EXPECT_EQ(py_strip(" \n "), "");
}
