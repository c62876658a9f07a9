// Tree walks and prose-context predicates shared by every rule.
//
// A "slot list" is a span of nodes in which `NodeKind::Absent` entries are
// holes: an optional or missing macro argument. Walks skip holes but keep the
// indices of the other entries aligned with the macro's argument spec.
//
// Every walk keeps its own explicit stack, so a tree nested thousands of
// levels deep is walked without deep native recursion. Callbacks may return
// void, or bool where `false` stops the whole walk at once.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tex/node.hpp"
#include "util/pytext.hpp"  // py_strip, is_py_space

namespace zop {

using Ancestors = std::vector<const Node*>;

// The child slots of a node: a macro's `args` (holes included); the `nodes`
// of a group or math; the body of an environment (never its arguments, so
// the text of a verbatim environment is never visited); nothing otherwise.
inline Slots children_slots(const Node& node) {
  switch (node.kind) {
    case NodeKind::Macro: return Slots(node.args());
    case NodeKind::Group:
    case NodeKind::Math:
    case NodeKind::Environment: return Slots(node.nodes());
    default: return {};
  }
}

namespace walk_detail {
// Calls `f`; a bool result of false asks the walk to stop.
template <class F, class... A>
bool keep_going(F& f, A&&... a) {
  if constexpr (std::is_same_v<std::invoke_result_t<F&, A...>, bool>) {
    return f(std::forward<A>(a)...);
  } else {
    f(std::forward<A>(a)...);
    return true;
  }
}
}  // namespace walk_detail

// Depth-first pre-order over every present slot, in walk_with_context's
// order, carrying one value per node list instead of the ancestor stack. A
// list's value is folded from its parent list's value by `enter(value, node)`
// for the node holding the list (first for the macro before it, when that
// node is a group right after a macro, as walk_with_context counts
// ancestors). callback(node, value, siblings, index). Each node costs the
// same however deep it lies, and no node asks its ancestors anything.
template <class State, class Enter, class F>
void walk_folding(Slots slots, State root, Enter&& enter, F&& callback) {
  struct Frame {
    Slots slots;
    size_t next;
    State state;
  };
  std::vector<Frame> stack;
  stack.push_back({slots, 0, std::move(root)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    while (top.next < top.slots.size() && !top.slots[top.next].present()) ++top.next;
    if (top.next >= top.slots.size()) {
      stack.pop_back();
      continue;
    }
    const Slots siblings = top.slots;
    const size_t i = top.next++;
    const Node& node = siblings[i];
    if (!walk_detail::keep_going(callback, node, static_cast<const State&>(top.state), siblings, i)) return;
    const Slots kids = children_slots(node);
    if (kids.empty()) continue;
    State inner = top.state;
    if (node.kind == NodeKind::Group && i >= 1 && siblings[i - 1].kind == NodeKind::Macro)
      inner = enter(std::move(inner), siblings[i - 1]);
    inner = enter(std::move(inner), node);
    stack.push_back({kids, 0, std::move(inner)});  // `top` is not used after this
  }
}

// Depth-first pre-order over every present slot:
// callback(siblings, index, node), then the node's own slots.
template <class F>
void visit_seq(Slots slots, F&& callback) {
  struct Nothing {};
  walk_folding(
      slots, Nothing{}, [](Nothing n, const Node&) { return n; },
      [&](const Node& node, const Nothing&, Slots siblings, size_t i) {
        return walk_detail::keep_going(callback, siblings, i, node);
      });
}

// `visit_seq` over a plain node list.
template <class F>
void iter_with_parent_visit(Slots nodes, F&& callback) {
  visit_seq(Slots(nodes), std::forward<F>(callback));
}

// Depth-first pre-order with the ancestor stack:
// callback(node, ancestors, siblings, index). Descending into a group that
// directly follows a macro in the same slot list pushes that macro first, so
// an argument written as a separate group (`\pkg{...}` for a macro without an
// argument spec) is seen as belonging to its macro.
template <class F>
void walk_with_context(Slots slots, const Ancestors& start_ancestors, F&& callback) {
  struct Frame {
    Slots slots;
    size_t next;
    size_t pushed;  // ancestors pushed when this frame was entered
  };
  Ancestors ancestors = start_ancestors;
  std::vector<Frame> stack;
  stack.push_back({slots, 0, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    while (top.next < top.slots.size() && !top.slots[top.next].present()) ++top.next;
    if (top.next >= top.slots.size()) {
      ancestors.resize(ancestors.size() - top.pushed);
      stack.pop_back();
      continue;
    }
    const Slots siblings = top.slots;
    const size_t i = top.next++;
    const Node& node = siblings[i];
    if (!walk_detail::keep_going(callback, node, static_cast<const Ancestors&>(ancestors), siblings, i)) return;
    Slots kids = children_slots(node);
    if (kids.empty()) continue;
    size_t pushed = 1;
    if (node.kind == NodeKind::Group && i >= 1 && siblings[i - 1].kind == NodeKind::Macro) {
      ancestors.push_back(&siblings[i - 1]);
      ++pushed;
    }
    ancestors.push_back(&node);
    stack.push_back({kids, 0, pushed});
  }
}

// Every node of the list, with its ancestors: callback(node, ancestors).
// Visits every node; it does not filter by prose context.
template <class F>
void walk(Slots nodes, F&& callback) {
  walk_with_context(Slots(nodes), Ancestors{},
                    [&](const Node& node, const Ancestors& ancestors, Slots, size_t) {
                      return walk_detail::keep_going(callback, node, ancestors);
                    });
}

// The code-markup macros (\pkg, \proglang, \code, \verb, \url, ...): their
// arguments are code or names, never prose.
bool is_code_markup_macro(std::string_view name);
// The names is_code_markup_macro accepts, for a rule that looks them up one
// by one in a document's macros grouped by name.
std::span<const std::string_view> code_markup_macro_names();
// The citation commands (\cite, \citep, \nocite, ...).
bool is_citation_macro(std::string_view name);
// Whether one ancestor makes what it holds verbatim material: a verbatim
// environment, or the argument of \verb or \code.
bool is_verbatim_ancestor(const Node* ancestor);
// Whether one ancestor is math: inline or display math, or a math environment.
bool is_math_node(const Node& ancestor);
bool is_inside_math(const Ancestors& ancestors);
bool is_inside_verbatim(const Ancestors& ancestors);
// Whether text under these ancestors is running prose (what style rules judge).
bool is_in_prose_context(const Ancestors& ancestors);

// A value folded over an ancestor stack from the outermost ancestor inwards,
// `step(parent_value, ancestor)`. The value at every depth of the last stack
// asked about is kept, and a walk's next question only folds the levels it
// entered since, so asking at every node of a walk costs time linear in the
// number of nodes even when the tree is nested thousands of levels deep.
template <class State, class Step>
class AncestorFold {
 public:
  explicit AncestorFold(Step step, State root = State{}) : step_(std::move(step)), root_(std::move(root)) {}

  const State& of(const Ancestors& ancestors) {
    if (levels_.size() > ancestors.size()) levels_.resize(ancestors.size());
    // An ancestor's own ancestors are fixed by its place in the tree: once
    // the deepest kept level matches, every shallower one does.
    while (!levels_.empty() && levels_.back().first != ancestors[levels_.size() - 1]) levels_.pop_back();
    while (levels_.size() < ancestors.size()) {
      const Node* a = ancestors[levels_.size()];
      State next = step_(levels_.empty() ? root_ : levels_.back().second, *a);
      levels_.emplace_back(a, std::move(next));
    }
    return levels_.empty() ? root_ : levels_.back().second;
  }

 private:
  Step step_;
  State root_;
  std::vector<std::pair<const Node*, State>> levels_;
};

// Whether any ancestor passes `test`, for a walk that asks it at many nodes
// (the plain scan would cost the depth at every node).
class AnyAncestor {
 public:
  explicit AnyAncestor(bool (*test)(const Node&)) : fold_(Step{test}, false) {}
  bool of(const Ancestors& ancestors) { return fold_.of(ancestors); }

 private:
  struct Step {
    bool (*test)(const Node&);
    bool operator()(bool any, const Node& a) const { return any || test(a); }
  };
  AncestorFold<bool, Step> fold_;
};

// is_inside_math, for a walk that asks it at many nodes.
class MathContext : public AnyAncestor {
 public:
  MathContext() : AnyAncestor(&is_math_node) {}
};

// is_in_prose_context, for a walk that asks it at many nodes.
class ProseContext {
 public:
  bool of(const Ancestors& ancestors) { return fold_.of(ancestors).prose(); }

  struct State {
    bool excluded = false;          // verbatim, math or a non-prose macro above
    bool under_citation = false;    // a citation command above
    int innermost_bracketed = -1;  // the innermost group: -1 none, 0 braced, 1 bracketed
    bool prose() const { return !excluded && !(under_citation && innermost_bracketed == 0); }
  };
  static State step(State state, const Node& ancestor);

 private:
  AncestorFold<State, State (*)(State, const Node&)> fold_{&ProseContext::step};
};

// The concatenated text of the group's direct Chars children, trimmed of
// white space.
std::string group_text(const Node& group);
// group_text of the macro's first Group argument (brace or bracket); failing
// that, of the next sibling when it is a Group; else "".
std::string macro_args_text(const Node& macro, Slots siblings, size_t index);

}  // namespace zop
