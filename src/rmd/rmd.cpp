// R Markdown front end. The file is cut into prose paragraphs; everything in a
// paragraph that is not running text (comments, links, URLs, inline code and
// inline R, bold and italic spans) is blanked in place, and each paragraph is
// parsed as a small LaTeX text tagged with the file line it starts on.
//
// The Markdown patterns are matched by hand-written scanners over code points.
// Each scanner gives the same matches as the pattern it stands for, but never
// rescans text after a failed attempt (a line of 100 000 backticks, asterisks
// or "<!--" would make the lazy or unanchored patterns quadratic).
#include "rmd/rmd.hpp"

#include <yaml.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "regex/regex.hpp"
#include "tex/parser.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// Marks "no closer on this line" in the tables built by next_closer_table; as size_t(-1) it can
// never equal a real index.
constexpr size_t NPOS = size_t(-1);
// The rule id of every finding that parse_violation builds, for header and fence problems.
constexpr const char* PARSE_RULE_ID = "ZOP-PARSE-000";
// Deeper YAML nesting is not validated: libyaml's scanner does work
// proportional to the flow depth for every token.
constexpr int MAX_YAML_DEPTH = 64;

// Every scanner below tests white space through this one function, so all of them agree on what
// the patterns' \s accepts.
bool is_space(char32_t c) { return is_unicode_space(c); }

// A Unicode letter or number, or '_'.
bool is_word(char32_t c) {
  // ASCII is decided inline; only beyond it is the code point encoded to UTF-8 and fully matched
  // against the letter and number classes, so most calls build no string and run no regex.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  // Compiled once, on the first non-ASCII call.
  static const Regex WORD_CHAR_RE(R"([\p{L}\p{N}])");
  std::string one;
  utf8_append(one, c);
  return WORD_CHAR_RE.full_match(one);
}

// ---- lines ---------------------------------------------------------------

struct Line {
  // A half-open range [start, end) of code-point offsets into the decoded text, without the
  // boundary character that ends the line.
  size_t start;
  size_t end;
};

bool is_line_boundary(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E ||
         c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The line boundaries of Python's str.splitlines (CR LF counts once).
std::vector<Line> split_lines(std::u32string_view s) {
  std::vector<Line> lines;
  size_t start = 0;
  // For "a\r\nb" this yields {0,1} and {3,4}: the ++i steps over the LF after a CR, so CR LF gives
  // one line and not an empty one.
  for (size_t i = 0; i < s.size(); ++i) {
    if (!is_line_boundary(s[i])) continue;
    lines.push_back({start, i});
    if (s[i] == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') ++i;
    start = i + 1;
  }
  // A trailing boundary adds no empty last line ("a\n" gives one line), and empty text gives none.
  if (start < s.size()) lines.push_back({start, s.size()});
  return lines;
}

size_t skip_spaces(std::u32string_view s, size_t p) {
  while (p < s.size() && is_space(s[p])) ++p;
  return p;
}

// An empty string counts as blank.
bool is_blank(std::u32string_view s) { return skip_spaces(s, 0) == s.size(); }

// Only exactly "---" after trimming both ends; "----" or "--- x" do not open or close a header.
bool trims_to_dashes(std::u32string_view s) {
  size_t b = skip_spaces(s, 0);
  size_t e = s.size();
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b) == U"---";
}

// FENCE_OPEN: ^\s*```\s*(?:\{[^}]*\}|[A-Za-z0-9_.+-]+)?\s*$
bool is_fence_open(std::u32string_view s) {
  size_t p = skip_spaces(s, 0);
  // Fewer than three characters left makes the substring shorter than "```", so the comparison
  // fails without reading past the end.
  if (s.substr(p, 3) != U"```") return false;
  p = skip_spaces(s, p + 3);
  if (p == s.size()) return true;
  if (s[p] == U'{') {
    // The brace form accepts anything up to the first '}', spaces included, so "```{r setup,
    // echo=FALSE}" opens; "```{r" without a brace does not.
    size_t close = s.find(U'}', p + 1);
    if (close == std::u32string_view::npos) return false;
    p = close + 1;
  } else {
    auto info_char = [](char32_t c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
             c == '+' || c == '-';
    };
    // A bare info word must have at least one character; a fourth backtick is not one, so "````"
    // is not an opener.
    size_t q = p;
    while (q < s.size() && info_char(s[q])) ++q;
    if (q == p) return false;
    p = q;
  }
  return skip_spaces(s, p) == s.size();
}

// FENCE_CLOSE: ^\s*```\s*$
bool is_fence_close(std::u32string_view s) {
  size_t p = skip_spaces(s, 0);
  return s.substr(p, 3) == U"```" && skip_spaces(s, p + 3) == s.size();
}

// HEADING: ^#{1,6}\s+.+$
bool is_heading(std::u32string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] == U'#') ++n;
  // Requires 1 to 6 '#', a white-space character, then at least one more code point: "# " alone,
  // "#x" and "#######" are not headings.
  return n >= 1 && n <= 6 && n + 2 <= s.size() && is_space(s[n]);
}

// ---- YAML header -----------------------------------------------------------

// KNITR_R_TAG: (:\s*)!r(\s+) replaced by its two groups, i.e. the tag removed.
std::u32string remove_knitr_tags(std::u32string_view s) {
  // Both groups are kept, so only "!r" goes: "a: !r x" becomes "a:  x" with two spaces, shifting
  // later columns on that line by two while line numbers stay the same.
  std::u32string out;
  out.reserve(s.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != U':') {
      ++i;
      continue;
    }
    size_t p = skip_spaces(s, i + 1);
    // A tag needs a white-space code point after "!r", so "!rx" or a line ending in "!r" is left
    // alone.
    if (p + 2 < s.size() && s[p] == U'!' && s[p + 1] == U'r' && is_space(s[p + 2])) {
      out.append(s.substr(copied, p - copied));
      size_t after = skip_spaces(s, p + 2);
      out.append(s.substr(p + 2, after - (p + 2)));
      copied = after;
      i = after;
    } else {
      // White space after the colon cannot hold another colon.
      i = p > i + 1 ? p : i + 1;
    }
  }
  out.append(s.substr(copied));
  return out;
}

std::string mark_text(const yaml_mark_t& m, uint32_t first_line) {
  return "line " + std::to_string(m.line + first_line) + ", column " + std::to_string(m.column + 1);
}

std::string describe_yaml_error(const yaml_parser_t& p, uint32_t first_line) {
  std::string problem = p.problem ? p.problem : "unknown error";
  // Reader errors carry no position; when problem_value is not -1 it is the offending value, shown
  // in hex.
  if (p.error == YAML_READER_ERROR) {
    if (p.problem_value != -1) {
      char buf[16];
      std::snprintf(buf, sizeof buf, " (#x%04X)", unsigned(p.problem_value));
      problem += buf;
    }
    return problem;
  }
  // In a memory error the problem text is not used.
  if (p.error == YAML_MEMORY_ERROR) return "out of memory";
  std::string out;
  // The context part appears only when libyaml set one, e.g. the construct it was inside.
  if (p.context) out = std::string(p.context) + " at " + mark_text(p.context_mark, first_line) + ": ";
  return out + problem + " at " + mark_text(p.problem_mark, first_line);
}

// ---- blanking scanners -----------------------------------------------------

bool has_at(std::u32string_view s, size_t i, std::u32string_view lit) { return s.substr(i, lit.size()) == lit; }

// HTML_COMMENT: (?s)<!--.*?-->
void blank_html_comments(std::u32string& s) {
  size_t i = 0;
  while (true) {
    size_t open = s.find(U"<!--", i);
    if (open == std::u32string::npos) return;
    // The closer is searched from after the opener, so the dashes of "<!--" cannot also close it:
    // "<!-->" alone is not a comment.
    size_t close = s.find(U"-->", open + 4);
    // Without a closing marker here, no later opener has one either.
    if (close == std::u32string::npos) return;
    // Blanking keeps the length and every line feed, so offsets and line numbers of the rest of
    // the paragraph stay valid.
    blank_preserving_newlines(s, open, close + 3);
    i = close + 3;
  }
}

// Length of "http://" or "https://" at i, or 0.
size_t url_scheme_at(std::u32string_view s, size_t i) {
  if (has_at(s, i, U"http://")) return 7;
  if (has_at(s, i, U"https://")) return 8;
  return 0;
}

// AUTOLINK_URL: <https?://[^>\s]+>
void blank_autolinks(std::u32string& s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t scheme = s[i] == U'<' ? url_scheme_at(s, i + 1) : 0;
    if (!scheme) {
      ++i;
      continue;
    }
    size_t q = i + 1 + scheme, r = q;
    while (r < s.size() && s[r] != U'>' && !is_space(s[r])) ++r;
    if (r > q && r < s.size() && s[r] == U'>') {
      blank_preserving_newlines(s, i, r + 1);
      i = r + 1;
    } else {
      // Any opener inside the run stops at the same place and fails too.
      i = r > i + 1 ? r : i + 1;
    }
  }
}

// LINK_URL: \]\([^)\s]+\)
void blank_link_targets(std::u32string& s) {
  size_t i = 0;
  // Only the "](target)" part is blanked; the bracketed link text stays as prose.
  while (i + 1 < s.size()) {
    if (s[i] != U']' || s[i + 1] != U'(') {
      ++i;
      continue;
    }
    size_t q = i + 2, r = q;
    while (r < s.size() && s[r] != U')' && !is_space(s[r])) ++r;
    if (r > q && r < s.size() && s[r] == U')') {
      blank_preserving_newlines(s, i, r + 1);
      i = r + 1;
    } else {
      i = r > i + 1 ? r : i + 1;
    }
  }
}

// BARE_URL: https?://[^\s]+
void blank_bare_urls(std::u32string& s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t scheme = s[i] == U'h' ? url_scheme_at(s, i) : 0;
    if (!scheme) {
      ++i;
      continue;
    }
    // A bare URL runs to the next white space, trailing punctuation included; a scheme followed
    // directly by white space blanks nothing.
    size_t q = i + scheme, r = q;
    while (r < s.size() && !is_space(s[r])) ++r;
    if (r > q) {
      blank_preserving_newlines(s, i, r);
      i = r;
    } else {
      ++i;
    }
  }
}

// INLINE_R: `r\s[^`]*`
void blank_inline_r(std::u32string& s) {
  size_t i = 0;
  while (i + 2 < s.size()) {
    // An opener is a backtick, 'r' and a white-space code point; the span then runs to the next
    // backtick and may cross line feeds.
    if (s[i] != U'`' || s[i + 1] != U'r' || !is_space(s[i + 2])) {
      ++i;
      continue;
    }
    size_t close = s.find(U'`', i + 3);
    if (close == std::u32string::npos) return;  // no later opener can close either
    blank_preserving_newlines(s, i, close + 1);
    i = close + 1;
  }
}

// BOLD_SPAN: \*\*([^*\n]+)\*\*
void blank_bold_spans(std::u32string& s) {
  size_t i = 0;
  while (i + 1 < s.size()) {
    if (s[i] != U'*' || s[i + 1] != U'*') {
      ++i;
      continue;
    }
    size_t q = i + 2, r = q;
    while (r < s.size() && s[r] != U'*' && s[r] != U'\n') ++r;
    if (r > q && r + 1 < s.size() && s[r] == U'*' && s[r + 1] == U'*') {
      blank_preserving_newlines(s, i, r + 2);
      i = r + 2;
    } else {
      ++i;  // the run itself holds no '*', so no position is tried twice
    }
  }
}

// For every position, the first position at or after it on the same line that
// satisfies `closes`, or NPOS. One backward pass.
template <class Pred>
std::vector<size_t> next_closer_table(std::u32string_view s, Pred closes) {
  // One extra slot lets next[j + 1] be read at the last index; a line feed stores NPOS, so no
  // lookup reaches a closer on a later line. For "a*\nb*" with '*' as closer: next = {1, 1, NPOS,
  // 4, 4, NPOS}.
  std::vector<size_t> next(s.size() + 1, NPOS);
  for (size_t j = s.size(); j-- > 0;) {
    if (s[j] == U'\n') next[j] = NPOS;
    else next[j] = closes(s, j) ? j : next[j + 1];
  }
  return next;
}

// Blanks spans opened at positions accepted by `opens` and closed by the first
// position accepted by `closes` on the same line, with at least one code point
// in between. Openers and closers are judged on the text before this pass.
template <class Opens, class Closes>
void blank_delimited_spans(std::u32string& s, Opens opens, Closes closes) {
  // Openers and closers are judged on this copy because blanking turns code points into spaces,
  // which would change the neighbour tests of later positions in the same pass.
  const std::u32string before = s;
  std::vector<size_t> next = next_closer_table(before, closes);
  size_t i = 0;
  while (i + 2 < before.size()) {
    if (!opens(before, i) || before[i + 1] == U'\n') {
      ++i;
      continue;
    }
    // Looking from i + 2 leaves at least one code point between opener and closer; the earlier
    // line-feed check keeps that code point on the same line.
    size_t close = next[i + 2];
    if (close == NPOS) {
      ++i;
      continue;
    }
    blank_preserving_newlines(s, i, close + 1);
    // Scanning resumes after the closer, so spans never overlap or nest.
    i = close + 1;
  }
}

}  // namespace

void blank_preserving_newlines(std::u32string& text, size_t begin, size_t end) {
  // The end is clamped to the text size, and a begin at or past the end changes nothing.
  for (size_t k = begin; k < end && k < text.size(); ++k)
    if (text[k] != U'\n') text[k] = U' ';
}

void strip_inline_code(std::u32string& text) {
  // An opener is a backtick not preceded by one and a closer one not followed by one, so in
  // "``x``" position 0 opens, position 3 is passed over and position 4 closes: the whole run is
  // blanked.
  auto opens = [](std::u32string_view s, size_t i) { return s[i] == U'`' && (i == 0 || s[i - 1] != U'`'); };
  auto closes = [](std::u32string_view s, size_t k) { return s[k] == U'`' && (k + 1 >= s.size() || s[k + 1] != U'`'); };
  blank_delimited_spans(text, opens, closes);
}

void strip_italic_spans(std::u32string& text) {
  // In "a *b* c" the '*' at 2 opens and the one at 4 closes; in "2*3*4" the first '*' follows a
  // word character and opens nothing.
  auto opens = [](std::u32string_view s, size_t i) {
    return s[i] == U'*' && (i == 0 || (s[i - 1] != U'*' && !is_word(s[i - 1])));
  };
  auto closes = [](std::u32string_view s, size_t k) { return s[k] == U'*' && (k + 1 >= s.size() || !is_word(s[k + 1])); };
  blank_delimited_spans(text, opens, closes);
}

void blank_markdown(std::u32string& text) {
  // Autolinks and link targets go before bare URLs, so their brackets are blanked with the URL;
  // code spans go before bold and italics, so asterisks inside code open no span.
  blank_html_comments(text);
  blank_autolinks(text);
  blank_link_targets(text);
  blank_bare_urls(text);
  blank_inline_r(text);
  strip_inline_code(text);
  blank_bold_spans(text);
  strip_italic_spans(text);
}

Violation parse_violation(std::string_view path, uint32_t line, Severity severity, std::string message) {
  // Column, suggestion and fix stay empty; the message is owned by the finding.
  Violation v;
  v.file = std::string(path);
  v.line = line;
  v.rule_id = PARSE_RULE_ID;
  v.severity = severity;
  v.message = std::move(message);
  return v;
}

std::string yaml_header_problem(std::string_view yaml, uint32_t first_line) {
  yaml_parser_t parser;
  // A failed initialization returns before the parser is set up, so there is nothing to delete.
  if (!yaml_parser_initialize(&parser)) return "out of memory";
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(yaml.data()), yaml.size());
  std::string problem;
  // Holds every anchor seen so far; an alias is accepted only if its anchor was defined earlier in
  // the stream.
  std::unordered_set<std::string> anchors;
  int depth = 0;
  int documents = 0;
  // Stops at the first problem or at stream end; each event is deleted before the next is read.
  while (problem.empty()) {
    yaml_event_t ev;
    if (!yaml_parser_parse(&parser, &ev)) {
      problem = describe_yaml_error(parser, first_line);
      break;
    }
    const char* anchor = nullptr;
    switch (ev.type) {
      case YAML_DOCUMENT_START_EVENT:
        // A second document start event is reported.
        if (++documents > 1)
          problem = "expected a single document in the stream, but found another document at " +
                    mark_text(ev.start_mark, first_line);
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        anchor = ev.type == YAML_SEQUENCE_START_EVENT ? reinterpret_cast<const char*>(ev.data.sequence_start.anchor)
                                                      : reinterpret_cast<const char*>(ev.data.mapping_start.anchor);
        // Counted on every sequence or mapping start; the check stops parsing at the 65th level.
        if (++depth > MAX_YAML_DEPTH)
          problem = "nesting deeper than " + std::to_string(MAX_YAML_DEPTH) + " levels at " +
                    mark_text(ev.start_mark, first_line);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        --depth;
        break;
      case YAML_SCALAR_EVENT:
        anchor = reinterpret_cast<const char*>(ev.data.scalar.anchor);
        break;
      case YAML_ALIAS_EVENT:
        if (!anchors.count(reinterpret_cast<const char*>(ev.data.alias.anchor)))
          problem = "found undefined alias '" + std::string(reinterpret_cast<const char*>(ev.data.alias.anchor)) +
                    "' at " + mark_text(ev.start_mark, first_line);
        break;
      default:
        break;
    }
    // The anchor is registered after the switch, once the event has been checked.
    if (anchor) anchors.insert(anchor);
    bool end = ev.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&ev);
    if (end) break;
  }
  yaml_parser_delete(&parser);
  return problem;
}

ParsedRmdFileDoc parse_rmd_source(std::string_view path, std::string_view text) {
  ParsedRmdFileDoc out;
  out.path = std::string(path);
  // All offsets from here on count code points, not bytes.
  const std::u32string chars = utf8_decode(text);
  const std::u32string_view all(chars);
  const std::vector<Line> lines = split_lines(all);

  enum class State { Start, Header, Prose, Code };
  State state = State::Start;
  uint32_t header_start = 0;
  uint32_t fence_line = 0;
  std::vector<Line> header;
  std::vector<Line> segment;
  uint32_t segment_first = 0;
  std::vector<std::pair<std::u32string, uint32_t>> segments;

  auto view = [&](const Line& l) { return all.substr(l.start, l.end - l.start); };
  auto join = [&](const std::vector<Line>& ls) {
    std::u32string s;
    for (size_t k = 0; k < ls.size(); ++k) {
      if (k) s.push_back(U'\n');
      s.append(view(ls[k]));
    }
    return s;
  };
  auto end_segment = [&] {
    if (!segment.empty()) segments.emplace_back(join(segment), segment_first);
    segment.clear();
  };

  for (size_t idx = 0; idx < lines.size(); ++idx) {
    const uint32_t number = uint32_t(idx + 1);
    std::u32string_view line = view(lines[idx]);
    // Only the first line can open a YAML header; a "---" further down falls through to prose
    // handling like any other line.
    if (state == State::Start) {
      state = State::Prose;
      if (trims_to_dashes(line)) {
        header_start = number;
        state = State::Header;
        continue;
      }
    }
    switch (state) {
      case State::Header: {
        if (!trims_to_dashes(line)) {
          header.push_back(lines[idx]);
          break;
        }
        std::u32string yaml = join(header);
        if (!is_blank(yaml)) {
          std::string problem = yaml_header_problem(utf8_encode(remove_knitr_tags(yaml)), header_start + 1);
          // A malformed header is only a warning, and its text is never parsed as prose.
          if (!problem.empty())
            out.violations.push_back(parse_violation(path, header_start, Severity::Warning,
                                                     "Malformed YAML frontmatter (ignored): " + problem));
        }
        header.clear();
        state = State::Prose;
        break;
      }
      case State::Prose:
        // An opening fence ends the current paragraph; lines inside the fence are never collected.
        if (is_fence_open(line)) {
          end_segment();
          fence_line = number;
          state = State::Code;
        } else if (!is_heading(line) && !is_blank(line)) {
          if (segment.empty()) segment_first = number;
          segment.push_back(lines[idx]);
        } else {
          end_segment();
        }
        break;
      case State::Code:
        // Inside code only a bare "```" closes, so a "```r" line there is ignored.
        if (is_fence_close(line)) state = State::Prose;
        break;
      case State::Start:
        break;
    }
  }
  if (state == State::Header) {
    // In the header state every later line went into the header, so no prose segment exists to
    // keep.
    out.violations.push_back(parse_violation(path, header_start, Severity::Error, "Unterminated YAML frontmatter."));
  } else if (state == State::Code) {
    // The paragraph before the fence was already ended when the fence opened, so prose up to it is
    // still parsed.
    out.violations.push_back(parse_violation(path, fence_line, Severity::Error, "Unterminated fenced code block."));
  } else {
    end_segment();
  }

  for (auto& [seg, first] : segments) {
    // Blanking runs per paragraph; a paragraph that blanks to nothing produces no document.
    blank_markdown(seg);
    if (is_blank(seg)) continue;
    ParsedTexFileDoc doc;
    doc.path = out.path;
    doc.parsed = parse_tex_source(utf8_encode(seg));
    doc.parsed.line_offset = first - 1;
    doc.line_index = LineIndex::of(doc.parsed);
    out.documents.push_back(std::move(doc));
  }
  return out;
}

}  // namespace zop
