// Code style: code samples carry no comments (explanations belong in the
// text), library() and data() quote the package name, and operators and
// commas are surrounded by spaces — in displayed code and in \code{...}.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "tex/walk.hpp"
#include "util/pytext.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// The environments that show code as the author typed it (not its output).
bool is_input_environment(std::string_view name) {
  static constexpr std::array<std::string_view, 8> NAMES = {"Code",     "Scode",    "Sinput",    "Schunk",
                                                            "verbatim", "Verbatim", "CodeInput", "CodeChunk"};
  return among(NAMES, name);
}

// Calls f(env) for every input environment, in walk order.
template <class F>
void for_each_input_environment(const TexFacts& doc, F&& f) {
  for (const Site& site : doc.environment_sites())
    if (is_input_environment(site.node().text())) f(site.node());
}

// A comment: "#"s, horizontal white space, then text. "#comment" is not one.
// The leftmost match always begins a run of "#", so starting only there
// (the look-behind) finds the same match without rescanning long runs.
const Regex& comment_line_re() {
  static const Regex COMMENT_LINE_RE(R"((?m)(?<!#)#+[ \t\r\x0c\x0b]+\S[^\n]*)");
  return COMMENT_LINE_RE;
}

const Regex& missing_spaces_re() {
  static const Regex MISSING_SPACES_RE(
      R"((?:[A-Za-z0-9_.)\]](?:<<-|<-|->|==|!=|<=|>=)[A-Za-z0-9_.(\[])|(?:[A-Za-z0-9_.)\]][=+\-*/][A-Za-z0-9_.(\[])|(?:,[A-Za-z0-9_.(\[]))");
  return MISSING_SPACES_RE;
}

const Regex& scientific_notation_re() {
  static const Regex SCIENTIFIC_NOTATION_RE(R"(\b\d+(?:\.\d+)?[eE][-+]?\d+\b)");
  return SCIENTIFIC_NOTATION_RE;
}

const Regex& string_literal_re() {
  static const Regex STRING_LITERAL_RE(R"("[^"\n]*"|'[^'\n]*')");
  return STRING_LITERAL_RE;
}

std::u32string_view slice(const std::u32string& chars, size_t from, size_t to) {
  from = std::min(from, chars.size());
  to = std::clamp(to, from, chars.size());
  return std::u32string_view(chars.data() + from, to - from);
}

// Every match of `pattern` in `text` becomes `fill` repeated once per code
// point of the match, so the result has as many code points as the text and
// positions in one stay valid in the other.
std::string mask(const Regex& pattern, std::string_view text, char fill) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  pattern.for_each(text, [&](const Match& m) {
    out.append(text.substr(copied, m.start() - copied));
    out.append(utf8_length(text.substr(m.start(), m.end() - m.start())), fill);
    copied = m.end();
  });
  out.append(text.substr(copied));
  return out;
}

// An excerpt of `text` around the match [start, end) found in its masked
// form: the match and up to eight code points either side, as one line of at
// most 40 code points. Offsets are bytes of `masked`, whose byte lengths may
// differ from `text` while its code point counts do not.
std::string fragment(std::string_view text, std::string_view masked, size_t start, size_t end) {
  const size_t a = utf8_length(masked.substr(0, start));
  const size_t b = utf8_length(masked.substr(start, end - start));
  const std::u32string chars = utf8_decode(text);
  return identifier(utf8_encode(slice(chars, a >= 8 ? a - 8 : 0, a + b + 8)), 40);
}

}  // namespace

void check_code_001(TexContext& ctx) {
  static const Regex CODE_001_MARKER_RE(R"(^#+\s*)");
  for_each_input_environment(ctx.facts(), [&](const Node& env) {
    for (const Node& node : env.nodes()) {
      if (node.kind != NodeKind::Chars) continue;
      Match m;
      if (!comment_line_re().search(node.text(), m)) continue;
      const std::string excerpt = identifier(CODE_001_MARKER_RE.replace_all(m.str(node.text()), ""), 40);
      ctx.report(node.pos + utf8_length(node.text().substr(0, m.start())),
                 "Move the comment into the surrounding LaTeX text: '" + excerpt + "'.");
    }
  });
}

void check_code_002(TexContext& ctx) {
  // In R a name may contain "." and "_", so `\b` alone would also match the
  // tail of `mlogit.data(Heating)` or `my_data(x)`: calls of other functions,
  // whose "fix" would break working code. The look-behind asks that the call
  // name not continue a longer R name.
  static const Regex LIBRARY_UNQUOTED_RE(
      R"((?<![\w.])\b(?:library|data|require|requireNamespace)\(\s*([A-Za-z][A-Za-z0-9_.]*)\s*[,)])");
  static const Regex CLEAN_R_IDENT_RE(R"(^[A-Za-z][A-Za-z0-9._]*$)");
  for_each_input_environment(ctx.facts(), [&](const Node& env) {
    for (const Node& node : env.nodes()) {
      if (node.kind != NodeKind::Chars) continue;
      const std::string_view text = node.text();
      std::optional<ByteToCp> to_cp;
      LIBRARY_UNQUOTED_RE.for_each(text, [&](const Match& m) {
        if (!to_cp) to_cp.emplace(text);
        const std::string_view name = m.str(text, 1);
        const std::string quoted = "\"" + std::string(name) + "\"";
        // Only the argument is quoted: the call's own name may contain the
        // package name (`data(dat)`), and quoting it there would be nonsense.
        std::string corrected(text.substr(m.start(), m.start(1) - m.start()));
        corrected.append(quoted).append(text.substr(m.end(1), m.end() - m.end(1)));
        std::string suggestion = "Quote the argument: e.g., " + py_repr(corrected) + ".";
        const size_t at = node.pos + (*to_cp)(m.start());
        if (!CLEAN_R_IDENT_RE.contains(name)) {
          ctx.report(at, std::move(suggestion));
          return;
        }
        Fix fix{quoted, "quote first argument to library() / data()", node.pos + (*to_cp)(m.start(1)),
                node.pos + (*to_cp)(m.end(1))};
        ctx.report(at, std::move(suggestion), std::move(fix));
      });
    }
  });
}

namespace {

// A line that only reuses another chunk (`<<name>>`): Sweave syntax, not R
// code, so the "-" of a chunk name such as `<<fit-model>>` is no minus.
const Regex& chunk_reference_line_re() {
  static const Regex CHUNK_REFERENCE_LINE_RE(R"((?m)^[ \t]*<<[^>\n]*>>[ \t]*\r?$)");
  return CHUNK_REFERENCE_LINE_RE;
}

// Displayed code: one finding per environment, at its \begin.
//
// The parser splits a code line into several text nodes (at "~", braces,
// backslashes), so comments and strings are masked on the environment's body
// as a whole: masked node by node, the rest of a comment or string after such
// a split would escape its mask. Each text node's slice of the masked body is
// then scanned in node order.
void check_code_environments(TexContext& ctx) {
  static const Regex CODE_ENV_COMMENT_RE(R"(#[^\n]*)");
  static const Regex CODE_ENV_STRING_RE(R"("[^"\n]*"|'[^'\n]*')");
  static const Regex CODE_ENV_MISSING_COMMA_SPACE_RE(R"(,[A-Za-z0-9_.(\["'])");
  const CodePoints& chars = ctx.chars();
  for_each_input_environment(ctx.facts(), [&](const Node& env) {
    if (env.nodes().empty()) return;
    const size_t from = std::min<size_t>(env.nodes().front().pos, chars.size());
    const size_t to = std::max(from, std::min(env.nodes().back().end(), chars.size()));
    const std::string body = chars.utf8(from, to);
    std::string masked = mask(chunk_reference_line_re(), body, ' ');
    masked = mask(CODE_ENV_COMMENT_RE, masked, ' ');
    masked = mask(scientific_notation_re(), masked, ' ');
    masked = mask(CODE_ENV_STRING_RE, masked, 'S');
    // Byte offset in `masked` of each code point of the body (and of its end).
    std::vector<size_t> byte_at;
    byte_at.reserve(to - from + 1);
    for (size_t b = 0; b < masked.size(); ++b)
      if ((static_cast<unsigned char>(masked[b]) & 0xC0) != 0x80) byte_at.push_back(b);
    byte_at.push_back(masked.size());
    const auto byte_of = [&](size_t position) {
      const size_t k = std::min(position < from ? 0 : position - from, byte_at.size() - 1);
      return byte_at[k];
    };
    for (const Node& node : env.nodes()) {
      if (node.kind != NodeKind::Chars) continue;
      const size_t a = byte_of(node.pos), b = byte_of(node.end());
      const std::string_view own = std::string_view(masked).substr(a, b - a);
      Match m;
      if (!CODE_ENV_MISSING_COMMA_SPACE_RE.search(own, m) && !missing_spaces_re().search(own, m)) continue;
      ctx.report(env.pos,
                 "Add spaces around operators and after commas in the code sample (e.g., 'f(x = 1, y = 2)' rather "
                 "than 'f(x=1,y=2)'): '" +
                     fragment(node.text(), own, m.start(), m.end()) + "'.");
      break;
    }
  });
}

// The code of a \code argument as written: text, specials and escaped
// characters (`\%` reads `\?` after the pre-pass that hides percent signs).
std::string inline_code_text(const Node& group) {
  std::string code;
  for (const Node& node : group.nodes()) {
    if (node.kind == NodeKind::Chars || node.kind == NodeKind::Specials) {
      code += node.text();
    } else if (node.kind == NodeKind::Macro) {
      if (node.text() == "?") code += '%';
      else if (node.text().size() == 1 && std::string_view("%&_#${}\\").find(node.text()[0]) != std::string_view::npos)
        code += node.text();
    }
  }
  return std::string(py_strip(code));
}

// Names, versions, paths and command lines are written without spaces on
// purpose; they are not expressions.
bool is_not_an_expression(std::string_view code) {
  static const Regex IDENTIFIER_ONLY_RE(R"(^[A-Za-z][A-Za-z0-9_.\-]*$)");
  static const Regex VERSION_OR_LABEL_RE(R"(^(?:[0-9][\w.\-]*|[A-Za-z][\w.\-]*\s*\\?%[\w.\-\s\\]*)$)");
  static const Regex PATH_LIKE_RE(R"(^[A-Za-z0-9_.\-]+(?:/[A-Za-z0-9_.\-]*)+/?$)");
  static const Regex NAME_LIKE_TOKEN_RE(
      R"(^(?:--?|\.)?[A-Za-z][A-Za-z0-9_.\-]*$|^[A-Za-z0-9_.\-]+(?:/[A-Za-z0-9_.\-]*)+/?$)");
  if (IDENTIFIER_ONLY_RE.contains(code) || VERSION_OR_LABEL_RE.contains(code) || PATH_LIKE_RE.contains(code))
    return true;
  // Tokens as str.split() cuts them: at runs of white space.
  const std::u32string chars = utf8_decode(code);
  size_t i = 0;
  while (i < chars.size()) {
    while (i < chars.size() && is_py_whitespace(chars[i])) ++i;
    if (i >= chars.size()) break;
    size_t j = i;
    while (j < chars.size() && !is_py_whitespace(chars[j])) ++j;
    if (!NAME_LIKE_TOKEN_RE.contains(utf8_encode(slice(chars, i, j)))) return false;
    i = j;
  }
  return true;
}

void check_inline_code(TexContext& ctx) {
  for_each_site(ctx.facts().macros_named("code"), [&](Slots siblings, size_t i, const Node& node) {
    const Node* group = argument_group(node, siblings, i);
    if (!group) return;
    const std::string code = inline_code_text(*group);
    if (code.empty() || is_not_an_expression(code)) return;
    const std::string masked = mask(string_literal_re(), mask(scientific_notation_re(), code, ' '), 'S');
    Match m;
    if (!missing_spaces_re().search(masked, m)) return;
    ctx.report(node.pos,
               "Add spaces around operators and after commas in the code sample (e.g., 'y = a + b * x'): '" +
                   fragment(code, masked, m.start(), m.end()) + "'.");
  });
}

}  // namespace

void check_code_003(TexContext& ctx) {
  check_code_environments(ctx);
  check_inline_code(ctx);
}

}  // namespace zop
