// Citation rules: every software package is cited where it is first
// mentioned, citations are made with the natbib commands rather than typed
// by hand, and a citation is never wrapped in a second pair of parentheses.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "terms/terms.hpp"
#include "tex/paragraphs.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// The commands that count as a citation of a package.
bool is_citing_macro(std::string_view name) {
  static constexpr std::array<std::string_view, 7> CITING = {"cite",    "citet",    "citep",     "citealp",
                                                             "citealt", "citeyear", "citeauthor"};
  return among(CITING, name);
}

// R's own packages, which nobody cites.
bool is_base_package(std::string_view name) {
  static constexpr std::array<std::string_view, 14> BASE_PACKAGES = {
      "base",     "compiler", "datasets", "graphics", "grDevices", "grid",  "methods",
      "parallel", "splines",  "stats",    "stats4",   "tcltk",     "tools", "utils"};
  return among(BASE_PACKAGES, name);
}

// Titles, keywords and headings are not where a package is introduced.
bool is_no_cite_zone(std::string_view name) {
  static constexpr std::array<std::string_view, 11> NO_CITE_ZONES = {
      "title",   "Title",      "Plaintitle",    "Shorttitle", "Keywords",    "Plainkeywords",
      "section", "subsection", "subsubsection", "paragraph",  "subparagraph"};
  return among(NO_CITE_ZONES, name);
}

// The abstract and the bibliography: a cited mention there counts, an
// uncited one is passed over.
bool is_soft_zone(const Node& node) {
  if (node.kind == NodeKind::Environment) return node.name() == "abstract" || node.name() == "thebibliography";
  return node.kind == NodeKind::Macro &&
         (node.name() == "Abstract" || node.name() == "Plainabstract" || node.name() == "bibitem");
}

bool is_definition_macro(std::string_view name) {
  static constexpr std::array<std::string_view, 8> DEFINITIONS = {
      "def",          "edef",          "newcommand",     "newcommand*",
      "renewcommand", "renewcommand*", "providecommand", "providecommand*"};
  return among(DEFINITIONS, name);
}

bool is_tabular_env(std::string_view name) {
  static constexpr std::array<std::string_view, 6> TABLES = {"tabular",  "tabular*",  "tabularx",
                                                             "tabbing",  "longtable", "supertabular"};
  return among(TABLES, name);
}

// Markup that wraps a few words inside a paragraph; a package named in it is
// cited when the paragraph around the wrapper cites it. Every group is one too.
bool is_wrapper(const Node& node) {
  static constexpr std::array<std::string_view, 15> WRAPPERS = {
      "url",    "href",   "mbox",   "fbox",   "emph",   "text",      "uline",     "textbf",
      "textit", "texttt", "textsf", "textsc", "textrm", "underline", "textnormal"};
  return node.kind == NodeKind::Group || (node.kind == NodeKind::Macro && among(WRAPPERS, node.name()));
}

bool is_month(std::string_view word) {
  static constexpr std::array<std::string_view, 24> MONTHS = {
      "Jan",     "Feb",  "Mar",  "Apr",    "May",  "Jun",      "Jul",     "Aug",
      "Sep",     "Oct",  "Nov",  "Dec",    "January", "February", "March", "April",
      "June",    "July", "August", "Sept", "September", "October", "November", "December"};
  return among(MONTHS, word);
}

const Regex& sentence_break_re() {
  static const Regex SENTENCE_BREAK_RE(R"(\.\s)");
  return SENTENCE_BREAK_RE;
}

const Regex& bare_url_re() {
  static const Regex BARE_URL_RE(R"((?i)(?:https?://|www\.)\S)");
  return BARE_URL_RE;
}

const Regex& rmd_bracket_re() {
  static const Regex RMD_BRACKET_RE(R"(\[\s*@[A-Za-z][\w:.\-]*)");
  return RMD_BRACKET_RE;
}

const Regex& rmd_bare_at_re() {
  static const Regex RMD_BARE_AT_RE(R"(@[A-Za-z][\w:.\-]*)");
  return RMD_BARE_AT_RE;
}

const Regex& textual_author_year_re() {
  static const Regex TEXTUAL_AUTHOR_YEAR_RE(
      R"(\b[A-Z][A-Za-z'\x{C0}-\x{17F}]{2,}(?:\s+(?:and|&)\s+[A-Z][A-Za-z'\x{C0}-\x{17F}]{2,}|\s+et\s+al\.?)?\s*\((?:18|19|20)\d{2}\b)");
  return TEXTUAL_AUTHOR_YEAR_RE;
}

const Regex& hardcoded_cite_re() {
  static const Regex HARDCODED_CITE_RE(
      R"(\(\s*(?P<surname>[A-Z][A-Za-z.'\-]+)(?:\s+(?:et\s+al\.?|and\s+[A-Z][A-Za-z.'\-]+))?,\s*(?:19|20)\d{2}[a-z]?\s*\))");
  return HARDCODED_CITE_RE;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---------------------------------------------------------------------------
// ZOP-CITE-002: what the enclosing markup says about a \pkg.

struct Zones {
  bool no_cite = false;     // title, keywords, heading
  bool definition = false;  // body of \newcommand and kin
  bool soft = false;        // abstract or bibliography
  bool table = false;       // inside a tabular-like environment
  bool citation = false;    // inside a citing command
};

Zones enter_zone(Zones z, const Node& a) {
  if (a.kind == NodeKind::Macro) {
    z.no_cite = z.no_cite || is_no_cite_zone(a.name());
    z.definition = z.definition || is_definition_macro(a.name());
    z.citation = z.citation || is_citing_macro(a.name());
  } else if (a.kind == NodeKind::Environment) {
    z.table = z.table || is_tabular_env(a.name());
  }
  z.soft = z.soft || is_soft_zone(a);
  return z;
}

using ZoneFold = AncestorFold<Zones, Zones (*)(Zones, const Node&)>;

// What one document's check asks about its spans, each answer worked out
// once and shared by every \pkg of the document.
class CiteDocFacts {
 public:
  explicit CiteDocFacts(const TexFacts& doc) : doc_(doc) {}

  const TexFacts& doc() const { return doc_; }
  std::pair<size_t, size_t> span(Slots siblings, size_t index, bool in_table) {
    return spans_.span(siblings, index, in_table);
  }

  // A citing macro is met by a walk over the span's nodes and their insides.
  bool has_cite_in_span(Slots siblings, std::pair<size_t, size_t> span) {
    return cached(siblings, span, &SpanTests::cite, [&] {
      for (size_t i = span.first; i < span.second; ++i)
        if (siblings[i].present() && holds_citation(siblings[i])) return true;
      return false;
    });
  }

  // An R Markdown citation ([@key], or @key not glued to a word as in an
  // e-mail address) in the span's own text.
  bool has_rmd_citation_in_span(Slots siblings, std::pair<size_t, size_t> span) {
    return cached(siblings, span, &SpanTests::rmd, [&] {
      for (size_t i = span.first; i < span.second; ++i) {
        const Node& n = siblings[i];
        if (n.kind != NodeKind::Chars) continue;
        if (rmd_bracket_re().contains(n.text())) return true;
        bool found = false;
        rmd_bare_at_re().for_each(n.text(), [&](const Match& m) {
          const size_t at = m.start();
          found = found || at == 0 || !is_ascii_letter(static_cast<unsigned char>(n.text()[at - 1]));
        });
        if (found) return true;
      }
      return false;
    });
  }

  // A written-out citation such as Miller (2004) in the span's own text.
  bool has_textual_citation_in_span(Slots siblings, std::pair<size_t, size_t> span) {
    return cached(siblings, span, &SpanTests::textual, [&] {
      for (size_t i = span.first; i < span.second; ++i) {
        const Node& n = siblings[i];
        if (n.kind == NodeKind::Chars && textual_author_year_re().contains(n.text())) return true;
      }
      return false;
    });
  }

  bool span_cites(Slots siblings, std::pair<size_t, size_t> span) {
    return has_cite_in_span(siblings, span) || has_rmd_citation_in_span(siblings, span) ||
           has_textual_citation_in_span(siblings, span);
  }

  // Whether the paragraph around some enclosing group or wrapper macro cites.
  // The answer is folded over the ancestors, so each wrapper's paragraph is
  // judged once however many packages are named inside it; as for any
  // ancestor fold, a level is only worked out when the walk enters it.
  bool cited_in_wrapper_paragraph(const Ancestors& ancestors) {
    if (wrapper_levels_.size() > ancestors.size()) wrapper_levels_.resize(ancestors.size());
    while (!wrapper_levels_.empty() && wrapper_levels_.back().first != ancestors[wrapper_levels_.size() - 1])
      wrapper_levels_.pop_back();
    while (wrapper_levels_.size() < ancestors.size()) {
      const size_t k = wrapper_levels_.size();
      const bool outer = k > 0 && wrapper_levels_.back().second;
      wrapper_levels_.emplace_back(ancestors[k], outer || wrapper_cites(ancestors, k));
    }
    return !wrapper_levels_.empty() && wrapper_levels_.back().second;
  }

 private:
  struct SpanTests {
    std::optional<bool> cite, rmd, textual;
  };
  using SpanKey = std::tuple<const Node*, size_t, size_t>;

  template <class F>
  bool cached(Slots siblings, std::pair<size_t, size_t> span, std::optional<bool> SpanTests::*which, F&& compute) {
    std::optional<bool>& slot = span_tests_[SpanKey{siblings.data(), span.first, span.second}].*which;
    if (!slot) slot = compute();
    return *slot;
  }

  // Whether a walk of the node meets a citing macro (the node itself
  // included). Worked out on demand, bottom-up, and kept for every node whose
  // answer was completed, so no node is searched twice and only the
  // paragraphs of first mentions are searched at all.
  bool holds_citation(const Node& root) {
    if (const auto known = holds_.find(&root); known != holds_.end()) return known->second;
    struct Frame {
      const Node* node;
      Slots kids;
      size_t next;
      bool holds;
    };
    auto frame = [](const Node& n) {
      return Frame{&n, children_slots(n), 0, n.kind == NodeKind::Macro && is_citing_macro(n.name())};
    };
    std::vector<Frame> stack{frame(root)};
    while (true) {
      Frame& top = stack.back();
      if (top.holds) top.next = top.kids.size();  // the answer is known: no need to look further
      while (top.next < top.kids.size() && !top.kids[top.next].present()) ++top.next;
      if (top.next < top.kids.size()) {
        const Node& child = top.kids[top.next++];
        if (const auto known = holds_.find(&child); known != holds_.end()) top.holds = known->second;
        else stack.push_back(frame(child));
        continue;
      }
      const Frame done = top;
      stack.pop_back();
      holds_.emplace(done.node, done.holds);
      if (stack.empty()) return done.holds;
      stack.back().holds = stack.back().holds || done.holds;
    }
  }

  // Ancestor k's own sibling list: the list held by the ancestor before it,
  // or by the one before that when that one is the macro a group right after
  // it is counted under (the two are siblings), or the top level. Every
  // ancestor lies in one of these, so its place needs no map of the tree.
  std::optional<std::pair<Slots, size_t>> place_of(const Ancestors& ancestors, size_t k) const {
    const Node* node = ancestors[k];
    auto in = [&](Slots list) -> std::optional<std::pair<Slots, size_t>> {
      if (list.empty() || node < list.data() || node >= list.data() + list.size()) return std::nullopt;
      return std::pair<Slots, size_t>(list, size_t(node - list.data()));
    };
    for (size_t back = 1; back <= 2 && back <= k; ++back)
      if (auto place = in(children_slots(*ancestors[k - back]))) return place;
    return in(doc_.nodes());
  }

  bool wrapper_cites(const Ancestors& ancestors, size_t k) {
    if (!is_wrapper(*ancestors[k])) return false;
    const auto place = place_of(ancestors, k);
    if (!place) return false;
    return span_cites(place->first, span(place->first, place->second, false));
  }

  const TexFacts& doc_;
  ParagraphSpans spans_;
  std::unordered_map<const Node*, bool> holds_;
  std::map<SpanKey, SpanTests> span_tests_;
  std::vector<std::pair<const Node*, bool>> wrapper_levels_;  // per ancestor depth: does some wrapper up to it cite?
};

// Whether a link follows the package within its sentence: the siblings after
// it, up to the paragraph's end, as text in which a \url or \href stands as
// a marker, cut at the first sentence break and kept to 60 characters.
bool url_references_pkg(Slots siblings, size_t index, size_t end) {
  static constexpr std::string_view LINK_MARKER("\0url\0", 5);
  constexpr size_t kEnough = 121;
  std::u32string text;
  for (size_t j = index + 1; j < end && text.size() < kEnough; ++j) {
    const Node& n = siblings[j];
    if (!n.present()) continue;
    if (n.kind == NodeKind::Chars) {
      // Only the first 60 characters and the sentence break that may end
      // them matter, so a long text run is not copied whole.
      size_t i = 0;
      while (i < n.text().size() && text.size() < kEnough) text.push_back(utf8_next(n.text(), i));
    } else if (n.is_macro("url") || n.is_macro("href")) {
      text += U" ";
      text += utf8_decode(LINK_MARKER);
      text += U" ";
    } else {
      text += U" ";
    }
  }
  std::string piece = utf8_encode(text);
  Match m;
  if (sentence_break_re().search(piece, m)) piece.resize(m.start());
  piece = utf8_encode(utf8_decode(piece).substr(0, 60));
  return piece.find(LINK_MARKER) != std::string::npos || bare_url_re().contains(piece);
}

void check_cite_002_fragment(DocsContext& ctx, const TexFacts& doc, std::set<std::string, std::less<>>& memory) {
  const SiteSelection packages = doc.macros_named("pkg");
  if (packages.empty()) return;
  CiteDocFacts facts(doc);
  ZoneFold zones(enter_zone);
  auto judge = [&](const Node& node, const Ancestors& ancestors, Slots siblings, size_t index) {
    std::string package = macro_args_text(node, siblings, index);
    if (package.empty() || TERMS->languages.contains(package)) return;
    if (is_base_package(package)) {
      memory.insert(std::move(package));
      return;
    }
    const Zones z = zones.of(ancestors);
    if (z.no_cite || z.definition) return;  // not a first mention
    if (memory.contains(package)) return;
    const auto span = facts.span(siblings, index, z.table);
    if (z.soft) {
      // Only a cited mention in the abstract or bibliography counts.
      if (z.citation || facts.has_cite_in_span(siblings, span)) memory.insert(std::move(package));
      return;
    }
    memory.insert(package);
    if (z.citation || facts.has_cite_in_span(siblings, span)) return;
    if (url_references_pkg(siblings, index, span.second)) return;
    if (facts.has_rmd_citation_in_span(siblings, span) || facts.has_textual_citation_in_span(siblings, span)) return;
    if (!z.table && !ancestors.empty() && facts.cited_in_wrapper_paragraph(ancestors)) return;
    ctx.report_in(doc, node.pos,
                  "Add a citation for \\pkg{" + package + "} (e.g., \\citep{\u2026}) within this paragraph.");
  };
  // Each \pkg is judged with its ancestors, which a trail from one \pkg to
  // the next finds without walking the text between them. Whether the trail
  // reaches every one is made sure before the first is judged; when it does
  // not, a walk up to the last one finds them instead.
  const bool reachable = [&] {
    AncestorTrail trail(doc.nodes());
    return std::all_of(packages.begin(), packages.end(), [&](const Site& site) { return trail.to(site); });
  }();
  if (reachable) {
    AncestorTrail trail(doc.nodes());
    for (const Site& site : packages) {
      trail.to(site);
      judge(site.node(), trail.ancestors(), site.siblings(), site.index);
    }
    return;
  }
  size_t left = packages.size();
  walk_with_context(Slots(doc.nodes()), Ancestors{},
                    [&](const Node& node, const Ancestors& ancestors, Slots siblings, size_t index) {
                      if (!node.is_macro("pkg")) return true;
                      judge(node, ancestors, siblings, index);
                      return --left > 0;
                    });
}

// ---------------------------------------------------------------------------
// ZOP-CITE-003: parentheses around a citation.

// Sorted positions of one character, for "the next one at or after p".
struct CharPositions {
  std::vector<size_t> at;
  std::optional<size_t> next(size_t from) const {
    auto it = std::lower_bound(at.begin(), at.end(), from);
    return it == at.end() ? std::nullopt : std::optional(*it);
  }
  bool any_in(size_t from, size_t to) const {
    auto it = std::lower_bound(at.begin(), at.end(), from);
    return it != at.end() && *it < to;
  }
};

// What one forward pass over the text finds for the citations' parentheses:
//  - for each start p (ascending), the '(' that a scan backwards from p - 1
//    stops at: ')' raises a depth, '(' at depth 0 is the answer, any other
//    '(' lowers it; a blank line ends the scan. The open parenthesis on top
//    of a stack when the pass reaches p is exactly that one.
//  - for each end e (ascending), the ')' that a scan forwards from e stops
//    at, the mirror image, ended by the first line feed of a blank line.
//    Ends waiting for their ')' sit on a stack among the '(' met since: a
//    ')' answers the ends on top and then cancels the '(' below them.
//  - the positions of every ']', '}' and '#', for the key lists.
// One pass instead of three keeps the cost at one read of the text however
// many citations it holds.
struct ParenScan {
  std::vector<std::optional<size_t>> openings, closings;
  CharPositions close_brackets, close_braces, hashes;
};

// The pass's state, and what it does at one character it acts on.
struct ParenPass {
  static constexpr size_t kOpenMark = size_t(-1);
  ParenScan out;
  std::vector<size_t> open;     // positions of the unclosed '('
  std::vector<size_t> waiting;  // indices into `ends`, and kOpenMark for each '(' after them
  const std::vector<size_t>& starts;
  const std::vector<size_t>& ends;
  size_t qs = 0, qe = 0;

  size_t next_query = 0;  // the position of the first query not answered yet

  ParenPass(const std::vector<size_t>& s, const std::vector<size_t>& e) : starts(s), ends(e) {
    out.openings.resize(starts.size());
    out.closings.resize(ends.size());
    next_query = first_unanswered();
  }

  size_t first_unanswered() const {
    return std::min(qs < starts.size() ? starts[qs] : size_t(-1), qe < ends.size() ? ends[qe] : size_t(-1));
  }

  // Answers the queries at positions up to and including `i`, before the
  // character at `i` is acted on. Between two characters acted on the
  // stacks stay as they are, so the queries since the last one can all be
  // answered now.
  [[gnu::always_inline]] void answer_up_to(size_t i) {
    if (next_query > i) return;
    while (qs < starts.size() && starts[qs] <= i) out.openings[qs++] = open.empty() ? std::nullopt : std::optional(open.back());
    while (qe < ends.size() && ends[qe] <= i) waiting.push_back(qe++);
    next_query = first_unanswered();
  }

  // Clearing an empty stack changes nothing, so a line feed only looks at
  // its neighbours while some stack holds something.
  template <class Char>
  [[gnu::always_inline]] void act(const Char* text, size_t n, size_t i) {
    switch (text[i]) {
      case '(':
        open.push_back(i);
        if (!waiting.empty()) waiting.push_back(kOpenMark);
        break;
      case ')':
        if (!open.empty()) open.pop_back();
        while (!waiting.empty() && waiting.back() != kOpenMark) {
          out.closings[waiting.back()] = i;
          waiting.pop_back();
        }
        if (!waiting.empty()) waiting.pop_back();
        break;
      case '\n': {
        if (!open.empty()) {
          size_t j = i;
          while (j > 0 && (text[j - 1] == ' ' || text[j - 1] == '\t' || text[j - 1] == '\r')) --j;
          if (i == 0 || (j > 0 && text[j - 1] == '\n')) open.clear();  // the second line feed of a blank line
        }
        if (!waiting.empty()) {
          size_t j = i + 1;
          while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r')) ++j;
          if (j < n && text[j] == '\n') waiting.clear();  // the first line feed of a blank line
        }
        break;
      }
      case ']': out.close_brackets.at.push_back(i); break;
      case '}': out.close_braces.at.push_back(i); break;
      case '#': out.hashes.at.push_back(i); break;
      default: break;
    }
  }
};

template <class Char>
ParenScan scan_parens(const Char* text, size_t n, const std::vector<size_t>& starts, const std::vector<size_t>& ends) {
  ParenPass pass(starts, ends);
  size_t i = 0;
#if defined(__SSE2__)
  if constexpr (sizeof(Char) == 1) {
    // Sixteen bytes at a time: one mask of the characters acted on per
    // block, whose bits are then taken one by one, so a text dense in braces
    // costs a few instructions per brace rather than a fresh search.
    const __m128i open_paren = _mm_set1_epi8('('), close_paren = _mm_set1_epi8(')'), lf = _mm_set1_epi8('\n'),
                  bracket = _mm_set1_epi8(']'), brace = _mm_set1_epi8('}'), hash = _mm_set1_epi8('#');
    for (; i + 16 <= n; i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i hit = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, open_paren), _mm_cmpeq_epi8(block, close_paren)),
                       _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, bracket))),
          _mm_or_si128(_mm_cmpeq_epi8(block, brace), _mm_cmpeq_epi8(block, hash)));
      for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
        const size_t at = i + size_t(__builtin_ctz(mask));
        pass.answer_up_to(at);
        pass.act(text, n, at);
      }
    }
  }
#endif
  for (; i < n; ++i) {
    const auto c = text[i];
    if (c == '(' || c == ')' || c == '\n' || c == ']' || c == '}' || c == '#') {
      pass.answer_up_to(i);
      pass.act(text, n, i);
    }
  }
  // The queries at or after the text's end (at most at n: citations lie inside it).
  pass.answer_up_to(n);
  return std::move(pass.out);
}

// What `KEY_MATCH_RE` (`^\\[a-zA-Z]+\s*(?:\[[^\]]*\])?\s*\{([^}]*)\}`) finds
// at a citation: the span of its key list. Matched by hand, looking up the
// next ']' and '}' instead of scanning for them, because nested citations
// share their text and rescanning it for each would cost quadratic time.
struct KeyList {
  size_t start, end;
};

std::optional<KeyList> match_key_list(const CodePoints& chars, size_t p, const CharPositions& close_brackets,
                                      const CharPositions& close_braces) {
  const size_t n = chars.size();
  auto skip_space = [&](size_t i) {
    while (i < n && is_unicode_space(chars[i])) ++i;
    return i;
  };
  if (p >= n || chars[p] != '\\') return std::nullopt;
  size_t i = p + 1;
  while (i < n && is_ascii_letter(chars[i])) ++i;
  if (i == p + 1) return std::nullopt;
  i = skip_space(i);
  if (i < n && chars[i] == '[') {
    const auto bracket = close_brackets.next(i + 1);
    if (!bracket) return std::nullopt;
    i = skip_space(*bracket + 1);
  }
  if (i >= n || chars[i] != '{') return std::nullopt;
  const auto brace = close_braces.next(i + 1);
  if (!brace) return std::nullopt;
  return KeyList{i + 1, *brace};
}

bool is_blank_between(const CodePoints& chars, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (!is_py_whitespace(chars[i])) return false;
  return true;
}

// The excerpt of a key list: at most 60 characters of it matter, so the
// text is cut after its 60th non-blank character before collapsing.
std::string key_excerpt(const CodePoints& chars, KeyList keys) {
  size_t end = keys.start, seen = 0;
  while (end < keys.end && seen < 60) seen += !is_py_whitespace(chars[end++]);
  return identifier(chars.utf8(keys.start, end), 60);
}

}  // namespace

void check_cite_002(DocsContext& ctx) {
  // First mention means first across the documents of the run, in order.
  std::set<std::string, std::less<>> memory;
  for (const TexFacts* doc : ctx.docs()) check_cite_002_fragment(ctx, *doc, memory);
}

void check_cite_003(TexContext& ctx) {
  const CodePoints& chars = ctx.chars();
  std::vector<const Node*> cites;
  for (const Site& site : macros_named_any(ctx.facts(), {"cite", "citep", "citet", "citeauthor"})) {
    const Node& node = site.node();
    if (node.pos > 0 && node.end() < chars.size()) cites.push_back(&node);
  }
  if (cites.empty()) return;

  std::vector<size_t> starts, ends;
  for (const Node* c : cites) {
    starts.push_back(c->pos);
    ends.push_back(c->end());
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  const ParenScan scan =
      chars.visit([&](const auto* text) { return scan_parens(text, chars.size(), starts, ends); });
  auto opening_of = [&](size_t p) {
    return scan.openings[size_t(std::lower_bound(starts.begin(), starts.end(), p) - starts.begin())];
  };
  auto closing_of = [&](size_t e) {
    return scan.closings[size_t(std::lower_bound(ends.begin(), ends.end(), e) - ends.begin())];
  };

  // The \citeyear positions are gathered on the first such \citeauthor.
  CharPositions citeyears;
  bool have_citeyears = false;
  static constexpr std::u32string_view CITEYEAR = U"\\citeyear";
  auto gather_citeyears = [&] {
    have_citeyears = true;
    for (size_t i = chars.find(CITEYEAR); i != CodePoints::npos; i = chars.find(CITEYEAR, i + 1))
      citeyears.at.push_back(i);
  };

  std::unordered_set<size_t> reported;
  for (const Node* cite : cites) {
    const size_t p = cite->pos, e = cite->end();
    if (reported.count(p)) continue;
    const auto open = opening_of(p);
    if (!open) continue;
    const auto close = closing_of(e);
    if (!close) continue;
    const auto keys = match_key_list(chars, p, scan.close_brackets, scan.close_braces);
    // The body of a definition such as \newcommand{\mycite}[1]{(\cite{#1})}.
    if (keys && scan.hashes.any_in(keys->start, keys->end)) continue;
    if (cite->name() == "citeauthor" && !have_citeyears) gather_citeyears();
    if (cite->name() == "citeauthor" && !citeyears.any_in(*open, *close + 1 - (CITEYEAR.size() - 1))) continue;
    reported.insert(p);
    std::string suggestion =
        "Citation inside parens: replace (\\cite{...}) with \\citep{...}, or use \\citealp{...} when additional "
        "text shares the parens";
    const std::string excerpt = keys ? key_excerpt(chars, *keys) : std::string();
    suggestion += excerpt.empty() ? "." : ": '" + excerpt + "'.";
    if (cite->name() == "cite" && is_blank_between(chars, *open + 1, p) && is_blank_between(chars, e, *close)) {
      Fix fix{"\\citep" + chars.utf8(p + 5, e),
              "Replace (\\cite{...}) with \\citep{...}.", *open, *close + 1};
      ctx.report(p, std::move(suggestion), std::move(fix));
    } else {
      ctx.report(p, std::move(suggestion));
    }
  }
}

void check_cite_004(TexContext& ctx) {
  const Regex& re = hardcoded_cite_re();
  const int surname = re.group_index("surname");
  // Verbatim material, the bibliography and the arguments of \url, \code and
  // \verb hold text that only looks like a citation.
  auto exempting = [](bool outer, const Node& a) {
    return outer || is_verbatim_ancestor(&a) || a.is_env("thebibliography") || a.is_macro("url") ||
           a.is_macro("code") || a.is_macro("verb");
  };
  // Only a text holding '(' can hold a citation. The texts are found from
  // the positions of '(' in the document, each with its ancestors, in walk
  // order: the rest of the tree is never walked.
  std::vector<size_t> parens;
  ctx.chars().visit([&](const auto* text) {
    const size_t n = ctx.chars().size();
    if constexpr (sizeof(*text) == 1) {
      const void* from = text;
      while (const void* at = std::memchr(from, '(', n - size_t(static_cast<const unsigned char*>(from) - text))) {
        parens.push_back(size_t(static_cast<const unsigned char*>(at) - text));
        from = static_cast<const unsigned char*>(at) + 1;
      }
    } else {
      for (size_t i = 0; i < n; ++i)
        if (text[i] == U'(') parens.push_back(i);
    }
  });
  AncestorTrail trail(ctx.nodes());
  AncestorFold<bool, bool (*)(bool, const Node&)> exempt_of(exempting, false);
  const Node* last = nullptr;
  for (const size_t p : parens) {
    if (last && p < last->end()) continue;  // a further '(' of the text just judged
    const Node* found = trail.leaf_at(p);
    if (!found || found->kind != NodeKind::Chars) continue;
    last = found;
    const Node& node = *found;
    if (node.text().find('(') == std::string_view::npos) continue;
    const bool exempt = exempt_of.of(trail.ancestors());
    std::optional<ByteToCp> to_cp;
    re.for_each(node.text(), [&](const Match& m) {
      if (is_month(m.str(node.text(), surname))) return;
      if (exempt) return;
      if (!to_cp) to_cp.emplace(node.text());
      ctx.report(node.pos + (*to_cp)(m.start()), "Replace the hardcoded reference " + py_repr(m.str(node.text())) +
                                                     " with a natbib command (e.g., \\citet{Key}).");
    });
  }
}

}  // namespace zop
