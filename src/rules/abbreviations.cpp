// Abbreviations are written in capitals without full stops ("USA", not
// "U.S.A."). Finding dotted capitals is easy; most of the work is not
// mistaking a person's initials ("J.R. Smith", "Smith, J.R.", "Smith J.R.
// (2010)") for one, by looking at a short window of text on either side.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "tex/walk.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// The repeated group is possessive: what follows it (an optional full stop)
// cannot fail, so giving back iterations never finds another match, and a
// megabyte of "A.B.C..." is matched without a backtracking frame per letter.
const Regex& dotted_abbrev_re() {
  static const Regex DOTTED_ABBREV_RE(R"(\b([A-Z])\.([A-Z])(?:\.[A-Z])*+\.?)");
  return DOTTED_ABBREV_RE;
}

const Regex& author_initial_follower_re() {
  static const Regex AUTHOR_INITIAL_FOLLOWER_RE(R"(^[~ ][A-Z][a-z]+)");
  return AUTHOR_INITIAL_FOLLOWER_RE;
}

const Regex& surname_head_re() {
  static const Regex SURNAME_HEAD_RE(R"(^[A-Z][a-z]+)");
  return SURNAME_HEAD_RE;
}

const Regex& author_surname_comma_prefix_re() {
  static const Regex AUTHOR_SURNAME_COMMA_PREFIX_RE(R"([A-Z][a-z]+(?:-[A-Z][a-z]+)*,\s+\z)");
  return AUTHOR_SURNAME_COMMA_PREFIX_RE;
}

const Regex& author_surname_space_prefix_re() {
  static const Regex AUTHOR_SURNAME_SPACE_PREFIX_RE(R"([A-Z][a-z]+(?:-[A-Z][a-z]+)*\s+\z)");
  return AUTHOR_SURNAME_SPACE_PREFIX_RE;
}

const Regex& bib_initial_follower_re() {
  static const Regex BIB_INITIAL_FOLLOWER_RE(R"(^\s*(?:,|\(\s*\d{4}|;|$))");
  return BIB_INITIAL_FOLLOWER_RE;
}

const Regex& lowercase_head_re() {
  static const Regex LOWERCASE_HEAD_RE(R"(^\p{Lowercase})");
  return LOWERCASE_HEAD_RE;
}

bool is_accepted_form(std::string_view m) {
  static constexpr std::array<std::string_view, 4> ACCEPTED = {"U.S.", "U.K.", "U.N.", "E.U."};
  return among(ACCEPTED, m);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text after a match: at most 30 bytes, ending before a character the
// limit would cut in two.
std::string_view after_window(std::string_view text, size_t from) {
  size_t to = std::min(text.size(), from + 30);
  while (to > from && to < text.size() && is_continuation_byte(text[to])) --to;
  return text.substr(from, to - from);
}

// The text before a match: at most 60 bytes, its start moved back to the
// beginning of a character the limit would cut in two.
std::string_view before_window(std::string_view text, size_t to) {
  size_t from = to > 60 ? to - 60 : 0;
  while (from > 0 && is_continuation_byte(text[from])) --from;
  return text.substr(from, to - from);
}

bool only_blanks_and_tabs(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// Whether the dotted capitals at [start, end) of a Chars node's text are a
// person's initials rather than an abbreviation.
bool looks_like_initials(std::string_view text, size_t start, size_t end, Slots siblings, size_t index) {
  const std::string_view after = after_window(text, end);
  if (author_initial_follower_re().contains(after)) return true;  // "J.R. Smith"
  if (!after.empty() && lowercase_head_re().contains(after)) return true;
  // "J.R.~Smith": the tie is a node of its own, the name the one after it.
  if (only_blanks_and_tabs(text.substr(end)) && index + 2 < siblings.size()) {
    const Node& next = siblings[index + 2];
    if (next.kind == NodeKind::Chars && surname_head_re().contains(next.text())) return true;
  }
  const std::string_view before = before_window(text, start);
  if (author_surname_comma_prefix_re().contains(before)) return true;  // "Smith, J.R."
  // "Smith J.R., 2010", "Smith J.R. (2010)", "Smith J.R." at the end.
  return author_surname_space_prefix_re().contains(before) && bib_initial_follower_re().contains(after);
}

// Whether the text holds a capital, a full stop and a capital in a row, as
// every match of the dotted-capitals pattern does: most texts hold none and
// are passed over without a call into the regex engine.
bool has_dotted_capitals(std::string_view text) {
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  for (size_t dot = text.find('.', 1); dot != std::string_view::npos && dot + 1 < text.size();
       dot = text.find('.', dot + 1))
    if (capital(text[dot - 1]) && capital(text[dot + 1])) return true;
  return false;
}

}  // namespace

void check_abbr_001(TexContext& ctx) {
  const ChunkList<ProseSite>& prose = ctx.facts().prose_chars();
  for (const ProseText& prose_text : ctx.facts().prose_words()) {
    const std::string_view text = prose_text.text();
    if (!has_dotted_capitals(text)) continue;
    const Slots siblings = prose[prose_text.site].siblings();
    const size_t i = prose[prose_text.site].index;
    std::optional<ByteToCp> to_cp;
    dotted_abbrev_re().for_each(text, [&](const Match& m) {
      const std::string_view found = m.str(text);
      if (is_accepted_form(found) || looks_like_initials(text, m.start(), m.end(), siblings, i))
        return;
      std::string plain;
      for (char c : found)
        if (c != '.') plain.push_back(c);
      if (!to_cp) to_cp.emplace(text);
      const size_t at = prose_text.pos + (*to_cp)(m.start());
      const std::string written = py_repr(found);
      const std::string canonical = py_repr(plain);
      ctx.report(at, "Replace " + written + " with " + canonical + " (uppercase, no periods).",
                 Fix{plain, "Normalize abbreviation " + written + " to canonical " + canonical + ".",
                     at, at + found.size()});
    });
  }
}

}  // namespace zop
