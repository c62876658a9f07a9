// Typography rules: captions of figures and tables end with a full stop, are
// not wrapped as a whole in an emphasis macro and follow the float's content;
// tables carry no footnotes (their annotations belong in the caption).
#include <algorithm>
#include <array>
#include <optional>

#include "rules/mod.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

bool is_table_env(std::string_view name) { return name == "table" || name == "table*"; }

bool is_allowed_before_caption(std::string_view name) {
  static constexpr std::array<std::string_view, 5> ALLOWED = {"label", "small", "centering", "scriptsize",
                                                              "footnotesize"};
  return std::find(ALLOWED.begin(), ALLOWED.end(), name) != ALLOWED.end();
}

bool is_wrapping_emphasis(std::string_view name) {
  static constexpr std::array<std::string_view, 5> EMPHASIS = {"emph", "textbf", "textit", "textsl", "textsc"};
  return std::find(EMPHASIS.begin(), EMPHASIS.end(), name) != EMPHASIS.end();
}

bool is_blank(std::string_view text) { return py_strip(text).empty(); }

bool is_blank_chars(const Node& node) { return node.kind == NodeKind::Chars && is_blank(node.text); }

// The text without its trailing white space.
std::string_view rstrip(std::string_view text) {
  const std::string_view core = py_strip(text);
  return core.empty() ? std::string_view() : text.substr(0, size_t(core.data() + core.size() - text.data()));
}

// What the environments around a node say about it. The answer for every
// depth of the current ancestor stack is kept and only the levels the walk
// has entered since the last question are added, so a document nested
// thousands of levels deep is not rescanned at every caption or footnote.
struct Enclosing {
  const Node* ancestor = nullptr;
  const Node* float_env = nullptr;  // innermost float
  bool in_subfloat = false;
  bool in_table = false;
};

class EnclosingEnvs {
 public:
  Enclosing of(const Ancestors& ancestors) {
    if (levels_.size() > ancestors.size()) levels_.resize(ancestors.size());
    // A node's ancestors are fixed by its place in the tree, so the kept
    // levels are still valid as soon as the deepest one is.
    while (!levels_.empty() && levels_.back().ancestor != ancestors[levels_.size() - 1]) levels_.pop_back();
    while (levels_.size() < ancestors.size()) {
      const Node* a = ancestors[levels_.size()];
      Enclosing next = levels_.empty() ? Enclosing{} : levels_.back();
      next.ancestor = a;
      if (a->kind == NodeKind::Environment) {
        if (is_float_env(a->text)) next.float_env = a;
        if (is_subfloat_env(a->text)) next.in_subfloat = true;
        if (is_table_env(a->text)) next.in_table = true;
      }
      levels_.push_back(next);
    }
    return levels_.empty() ? Enclosing{} : levels_.back();
  }

 private:
  std::vector<Enclosing> levels_;
};

struct CaptionRecord {
  Slots siblings;
  const Node* macro;
  size_t index;
  const Node* float_env;  // nullptr outside any float
};

std::vector<CaptionRecord> iter_captions(const std::vector<Node>& nodes, bool skip_subfloats) {
  std::vector<CaptionRecord> out;
  EnclosingEnvs enclosing;
  walk_with_context(Slots(nodes), Ancestors{},
                    [&](const Node& node, const Ancestors& ancestors, Slots siblings, size_t index) {
                      if (!node.is_macro("caption")) return;
                      const Enclosing around = enclosing.of(ancestors);
                      if (skip_subfloats && around.in_subfloat) return;
                      out.push_back({siblings, &node, index, around.float_env});
                    });
  return out;
}

// The caption's own content: labels and blank text runs are not part of it.
std::vector<const Node*> group_visible_children(const Node& group) {
  std::vector<const Node*> out;
  for (const Node& child : group.nodes) {
    if (!child.present() || child.is_macro("label") || is_blank_chars(child)) continue;
    out.push_back(&child);
  }
  return out;
}

bool is_trailing_punctuation(std::string_view text) {
  return text.find_first_not_of(" \t\n.,;:!?-") == std::string_view::npos;
}

// Where a missing full stop goes: right after the last words of the caption,
// before any trailing label or blanks. A caption that ends in other markup
// has no such place.
std::optional<size_t> period_insertion_point(const Node& group) {
  const std::vector<Node>& nodes = group.nodes;
  for (size_t i = nodes.size(); i-- > 0;) {
    const Node& node = nodes[i];
    if (!node.present()) continue;
    if (i > 0 && (node.is_macro("label") || is_blank_chars(node))) continue;
    if (node.kind == NodeKind::Chars && !is_blank(node.text)) return node.pos + utf8_length(rstrip(node.text));
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_blank_with_few_line_feeds(const Node& node) {
  return is_blank_chars(node) && std::count(node.text.begin(), node.text.end(), '\n') <= 2;
}

}  // namespace

ZOP_TEX_RULE(check_typo_001) {
  std::vector<Violation> out;
  std::optional<LineIndex> index;
  for (const CaptionRecord& rec : iter_captions(doc.nodes, true)) {
    if (!rec.float_env) continue;
    const Node* group = argument_group(*rec.macro, rec.siblings, rec.index);
    if (!group) continue;
    const std::string text = group_text(*group);
    if (text.empty() || text.back() == '.') continue;
    if (!index) index = LineIndex::of(doc);
    const std::string suggestion = "End the caption with a period: '" + identifier(text, 40) + "'.";
    const bool ends_sentence = text.back() == '!' || text.back() == '?';
    const std::optional<size_t> point = ends_sentence ? std::nullopt : period_insertion_point(*group);
    if (point)
      out.push_back(tex_violation_with_fix(path, *index, rec.macro->pos, "ZOP-TYPO-001", suggestion,
                                           Fix{".", "end caption with a period", *point, *point}));
    else
      out.push_back(tex_violation(path, *index, rec.macro->pos, "ZOP-TYPO-001", suggestion));
  }
  return out;
}

ZOP_TEX_RULE(check_typo_002) {
  std::vector<Violation> out;
  std::optional<LineIndex> index;
  for (const CaptionRecord& rec : iter_captions(doc.nodes, false)) {
    if (!rec.float_env) continue;
    const Node* group = argument_group(*rec.macro, rec.siblings, rec.index);
    if (!group) continue;
    std::vector<const Node*> visible = group_visible_children(*group);
    while (!visible.empty() && visible.back()->kind == NodeKind::Chars && is_trailing_punctuation(visible.back()->text))
      visible.pop_back();
    if (visible.size() != 1 || visible[0]->kind != NodeKind::Macro || !is_wrapping_emphasis(visible[0]->text))
      continue;
    if (!index) index = LineIndex::of(doc);
    out.push_back(tex_violation(path, *index, visible[0]->pos, "ZOP-TYPO-002",
                                "Remove the wrapping \\" + visible[0]->text +
                                    "{...} from the caption (intra-caption markup is fine)."));
  }
  return out;
}

ZOP_TEX_RULE(check_typo_003) {
  std::vector<Violation> out;
  std::optional<LineIndex> index;
  EnclosingEnvs enclosing;
  walk(doc.nodes, [&](const Node& node, const Ancestors& ancestors) {
    if (!node.is_macro("footnote") || !enclosing.of(ancestors).in_table) return;
    if (!index) index = LineIndex::of(doc);
    out.push_back(tex_violation(path, *index, node.pos, "ZOP-TYPO-003", "Move footnote annotations into the caption text."));
  });
  return out;
}

ZOP_TEX_RULE(check_typo_004) {
  std::vector<Violation> out;
  std::optional<LineIndex> index;
  walk(doc.nodes, [&](const Node& node, const Ancestors&) {
    if (node.kind != NodeKind::Environment || !is_float_env(node.text)) return;
    // Only the float's own body counts: a caption inside a group or a
    // sub-environment belongs to that part, not to the float.
    const Node* caption = nullptr;
    for (const Node& child : node.nodes) {
      if (!child.present()) continue;
      if (child.is_macro("caption")) {
        caption = &child;
        break;
      }
      // Blank lines left by a neutralised code chunk stand for content.
      const bool setup_only = (child.kind == NodeKind::Macro && is_allowed_before_caption(child.text)) ||
                              is_blank_with_few_line_feeds(child);
      if (!setup_only) return;  // content comes first
    }
    if (!caption) return;
    if (!index) index = LineIndex::of(doc);
    out.push_back(tex_violation(path, *index, caption->pos, "ZOP-TYPO-004",
                                "Place \\caption{} after the figure / table content."));
  });
  return out;
}

}  // namespace zop
