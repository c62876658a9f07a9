// Typography rules: captions of figures and tables end with a full stop, are
// not wrapped as a whole in an emphasis macro and follow the float's content;
// tables carry no footnotes (their annotations belong in the caption).
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

bool is_allowed_before_caption(std::string_view name) {
  static constexpr std::array<std::string_view, 5> ALLOWED = {"label", "small", "centering", "scriptsize",
                                                              "footnotesize"};
  return among(ALLOWED, name);
}

bool is_wrapping_emphasis(std::string_view name) {
  static constexpr std::array<std::string_view, 5> EMPHASIS = {"emph", "textbf", "textit", "textsl", "textsc"};
  return among(EMPHASIS, name);
}

bool is_blank(std::string_view text) { return py_strip(text).empty(); }

bool is_blank_chars(const Node& node) { return node.kind == NodeKind::Chars && is_blank(node.text()); }

// The text without its trailing white space.
std::string_view rstrip(std::string_view text) {
  const std::string_view core = py_strip(text);
  return core.empty() ? std::string_view() : text.substr(0, size_t(core.data() + core.size() - text.data()));
}

// The caption's own content: labels and blank text runs are not part of it.
std::vector<const Node*> group_visible_children(const Node& group) {
  std::vector<const Node*> out;
  for (const Node& child : group.nodes()) {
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
  Slots nodes = group.nodes();
  for (size_t i = nodes.size(); i-- > 0;) {
    const Node& node = nodes[i];
    if (!node.present()) continue;
    if (i > 0 && (node.is_macro("label") || is_blank_chars(node))) continue;
    if (node.kind == NodeKind::Chars && !is_blank(node.text())) return node.pos + utf8_length(rstrip(node.text()));
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_blank_with_few_line_feeds(const Node& node) {
  return is_blank_chars(node) && std::ranges::count(node.text(), '\n') <= 2;
}

}  // namespace

void check_typo_001(TexContext& ctx) {
  for (const CaptionSite& rec : ctx.facts().captions()) {
    if (!rec.float_env || rec.in_subfloat) continue;
    const Node* group = argument_group(rec.node(), rec.siblings(), rec.index);
    if (!group) continue;
    const std::string text = group_text(*group);
    if (text.empty() || text.back() == '.') continue;
    const std::string suggestion = "End the caption with a period: '" + identifier(text, 40) + "'.";
    const bool ends_sentence = text.back() == '!' || text.back() == '?';
    const std::optional<size_t> point = ends_sentence ? std::nullopt : period_insertion_point(*group);
    if (point)
      ctx.report(rec.node().pos, suggestion, Fix{".", "end caption with a period", *point, *point});
    else
      ctx.report(rec.node().pos, suggestion);
  }
}

void check_typo_002(TexContext& ctx) {
  for (const CaptionSite& rec : ctx.facts().captions()) {
    if (!rec.float_env) continue;
    const Node* group = argument_group(rec.node(), rec.siblings(), rec.index);
    if (!group) continue;
    std::vector<const Node*> visible = group_visible_children(*group);
    while (!visible.empty() && visible.back()->kind == NodeKind::Chars && is_trailing_punctuation(visible.back()->text()))
      visible.pop_back();
    if (visible.size() != 1 || visible[0]->kind != NodeKind::Macro || !is_wrapping_emphasis(visible[0]->text()))
      continue;
    ctx.report(visible[0]->pos,
               "Remove the wrapping \\" + std::string(visible[0]->text()) + "{...} from the caption (intra-caption markup is fine).");
  }
}

void check_typo_003(TexContext& ctx) {
  const SiteSelection footnotes = ctx.facts().macros_named("footnote");
  if (footnotes.empty()) return;
  // The footnotes inside a table, found by walking only table bodies (a
  // table nested in another is met, and skipped, inside the outer one).
  std::unordered_set<const Node*> in_table;
  for (const Site& site : ctx.facts().environment_sites()) {
    const Node& table = site.node();
    if (!is_table_env(table.name()) || in_table.count(&table)) continue;
    visit_seq(Slots(table.nodes()), [&](Slots, size_t, const Node& n) {
      if (n.is_macro("footnote") || (n.kind == NodeKind::Environment && is_table_env(n.name()))) in_table.insert(&n);
    });
  }
  for (const Site& site : footnotes)
    if (in_table.count(&site.node())) ctx.report(site.node().pos, "Move footnote annotations into the caption text.");
}

void check_typo_004(TexContext& ctx) {
  for_each_site(ctx.facts().environment_sites(), [&](Slots, size_t, const Node& node) {
    if (!is_float_env(node.text())) return;
    // Only the float's own body counts: a caption inside a group or a
    // sub-environment belongs to that part, not to the float.
    const Node* caption = nullptr;
    for (const Node& child : node.nodes()) {
      if (!child.present()) continue;
      if (child.is_macro("caption")) {
        caption = &child;
        break;
      }
      // Blank lines left by a neutralised code chunk stand for content.
      const bool setup_only = (child.kind == NodeKind::Macro && is_allowed_before_caption(child.text())) ||
                              is_blank_with_few_line_feeds(child);
      if (!setup_only) return;  // content comes first
    }
    if (!caption) return;
    ctx.report(caption->pos, "Place \\caption{} after the figure / table content.");
  });
}

}  // namespace zop
