// House style: a comma after "e.g." and "i.e.", book editions as ordinals
// ("2nd", not "second" or "2e"), and no second loading of the packages the
// journal's class already loads.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "tex/walk.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

const Regex& eg_ie_re() {
  static const Regex EG_IE_RE(R"(\b(e\.g\.|i\.e\.))");
  return EG_IE_RE;
}

const Regex& wordy_edition_re() {
  static const Regex WORDY_EDITION_RE(
      R"((?i)^(?:first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|1e|2e|3e|4e|5e|6e|7e|8e|9e|10e)$)");
  return WORDY_EDITION_RE;
}

const Regex& redundant_edition_re() {
  static const Regex REDUNDANT_EDITION_RE(R"((?i)^\s*(\d+(?:st|nd|rd|th))\s+edition\s*$)");
  return REDUNDANT_EDITION_RE;
}

// The ordinal for a wordy edition. The pattern above ignores case the
// Unicode way, so "ſecond" (long s) or "ſixth" pass it too: those letters are
// folded to ASCII before the table is read.
std::optional<std::string_view> wordy_ordinal(std::string_view value) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> ORDINALS = {{
      {"first", "1st"}, {"1e", "1st"},   {"second", "2nd"},  {"2e", "2nd"},   {"third", "3rd"},
      {"3e", "3rd"},    {"fourth", "4th"}, {"4e", "4th"},    {"fifth", "5th"}, {"5e", "5th"},
      {"sixth", "6th"}, {"6e", "6th"},   {"seventh", "7th"}, {"7e", "7th"},   {"eighth", "8th"},
      {"8e", "8th"},    {"ninth", "9th"}, {"9e", "9th"},     {"tenth", "10th"}, {"10e", "10th"},
  }};
  std::string key;
  for (char32_t c : utf8_decode(value)) {
    c = unicode_lower(c);
    if (c == U'\u017F') c = U's';       // long s
    else if (c == U'\u212A') c = U'k';  // Kelvin sign
    utf8_append(key, c);
  }
  for (const auto& [word, ordinal] : ORDINALS)
    if (word == key) return ordinal;
  return std::nullopt;
}

bool is_class_provided_package(std::string_view name) {
  static constexpr std::array<std::string_view, 5> CLASS_PACKAGES = {"ae", "xcolor", "graphicx", "fancyvrb",
                                                                     "hyperref"};
  return among(CLASS_PACKAGES, name);
}

// The edition fix: the written value replaced by the ordinal, when the value
// can be found as written in the entry's block.
std::optional<Fix> build_fix(const std::u32string& bib_chars, const bib::Entry& entry, std::string_view value,
                             std::string_view ordinal) {
  const auto span = field_value_span(bib_chars, entry, "edition", value);
  if (!span) return std::nullopt;
  return Fix{std::string(ordinal), "use " + py_repr(ordinal) + " for edition shorthand", span->first, span->second};
}

// The span that deleting a \usepackage line removes: from the start of its
// line through its line feed, when nothing but white space shares the line.
std::optional<std::pair<size_t, size_t>> own_line_span(const TexContext& ctx, const Node& macro) {
  const CodePoints& chars = ctx.chars();
  const LineFeeds& feeds = ctx.lines().newlines;
  const size_t pos = std::min<size_t>(macro.pos, chars.size());
  const size_t e = std::min(macro.end(), chars.size());
  const auto before = std::lower_bound(feeds.begin(), feeds.end(), pos);
  const size_t s = before == feeds.begin() ? 0 : *std::prev(before) + 1;
  const auto after = std::lower_bound(feeds.begin(), feeds.end(), e);
  const size_t f = after == feeds.end() ? chars.size() : *after;
  // Scanned outwards from the macro, so a line holding many macros costs no
  // more than its own length in all.
  for (size_t i = pos; i > s; --i)
    if (!is_py_whitespace(chars[i - 1])) return std::nullopt;
  for (size_t i = e; i < f; ++i)
    if (!is_py_whitespace(chars[i])) return std::nullopt;
  return std::make_pair(s, f < chars.size() ? f + 1 : f);
}

}  // namespace

void check_house_001(TexContext& ctx) {
  for (const ProseText& prose_text : ctx.facts().prose_words()) {
    const std::string_view text = prose_text.text();
    // Most texts hold neither abbreviation: they are passed over without a
    // call into the regex engine.
    if (text.find(".g.") == std::string_view::npos && text.find(".e.") == std::string_view::npos) continue;
    std::optional<ByteToCp> to_cp;
    eg_ie_re().for_each(text, [&](const Match& m) {
      if (m.end() < text.size() && text[m.end()] == ',') return;
      if (!to_cp) to_cp.emplace(text);
      const std::string word(m.str(text));
      const size_t at = prose_text.pos + (*to_cp)(m.start());
      const size_t stop = at + 3;  // the final full stop; the match is ASCII
      ctx.report(at, "Add a comma after " + py_repr(word) + ": '" + word + ",'.",
                 Fix{".,", "insert comma after e.g. / i.e.", stop, stop + 1});
    });
  }
}

void check_house_002(BibContext& ctx) {
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run())) {
    const bib::Field* edition = entry->field("edition");
    if (!edition) continue;
    const std::string value(py_strip(edition->value));
    std::optional<std::string> ordinal;
    Match m;
    if (wordy_edition_re().full_match(value)) {
      if (const auto o = wordy_ordinal(value)) ordinal = std::string(*o);
    } else if (redundant_edition_re().full_match(value, m)) {
      ordinal = utf8_lower(m.str(value, 1));
    }
    if (!ordinal) continue;
    ctx.report(*entry, "Replace edition " + py_repr(value) + " with an ordinal form (e.g., '2nd', '3rd').",
               build_fix(ctx.chars(), *entry, value, *ordinal));
  }
}

void check_house_003(TexContext& ctx) {
  for_each_site(ctx.facts().macros_named("usepackage"), [&](Slots siblings, size_t i, const Node& node) {
    const Node* package = nullptr;
    const Node* options = nullptr;
    for (const Node& arg : node.args()) {
      if (arg.kind != NodeKind::Group) continue;
      if (!arg.bracketed() && !package) package = &arg;
      if (arg.bracketed() && !options) options = &arg;
    }
    if (!package && i + 1 < siblings.size() && siblings[i + 1].kind == NodeKind::Group) package = &siblings[i + 1];
    if (!package) return;
    const std::string pkg = group_text(*package);
    if (!is_class_provided_package(pkg)) return;
    const std::string opts = options ? group_text(*options) : std::string();
    if (!opts.empty()) {
      ctx.report(node.pos, "Move the options to \\PassOptionsToPackage{" + opts + "}{" + pkg +
                               "} before \\documentclass \u2014 zop.cls already loads " + pkg +
                               " (re-loading it with options is an option clash).");
      return;
    }
    std::optional<Fix> fix;
    if (const auto span = own_line_span(ctx, node))
      fix = Fix{"", "delete redundant \\usepackage{" + pkg + "}", span->first, span->second};
    ctx.report(node.pos, "Remove \\usepackage{" + pkg + "} \u2014 zop.cls already loads it.", std::move(fix));
  });
}

}  // namespace zop
