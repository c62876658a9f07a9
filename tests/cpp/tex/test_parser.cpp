#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "tex/parser.hpp"
#include "tex/specs.hpp"
#include "tree_dump.hpp"
#include "util/utf8.hpp"

using namespace zop;
using zop::testing::dump;

namespace {

std::string shape(std::string_view text, bool positions = false) {
  return dump(parse_tex_source(text).nodes, positions);
}

// Structural invariants every parse must satisfy, checked recursively:
// a list tiles its span without gaps or overlaps, two character runs are
// never adjacent, a run's text is exactly the characters it covers, and
// arguments lie inside their macro in order.
void check_list(const ParsedTex& p, Slots nodes, size_t from, size_t to, bool tiles,
                const std::string& ctx);

void check_node(const ParsedTex& p, const Node& n, const std::string& ctx) {
  ASSERT_LE(n.end(), p.chars.size()) << ctx;
  if (n.is(NodeKind::Chars) || n.is(NodeKind::Specials)) {
    EXPECT_EQ(n.text(), p.chars.utf8(n.pos, n.end())) << ctx;
  }
  size_t last = n.pos;
  for (const Node& a : n.args()) {
    if (!a.present()) continue;
    EXPECT_GE(a.pos, last) << ctx;
    EXPECT_LE(a.end(), n.end()) << ctx;
    last = a.end();
    check_node(p, a, ctx);
  }
  if (n.is(NodeKind::Group) || n.is(NodeKind::Math) || n.is(NodeKind::Environment)) {
    size_t first = n.nodes().empty() ? n.pos : n.nodes().front().pos;
    EXPECT_GT(first + (n.nodes().empty() ? 1 : 0), n.pos) << ctx;
    check_list(p, n.nodes(), first, n.end(), false, ctx);
  }
}

void check_list(const ParsedTex& p, Slots nodes, size_t from, size_t to, bool tiles,
                const std::string& ctx) {
  size_t at = from;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    ASSERT_TRUE(n.present()) << ctx;
    EXPECT_EQ(n.pos, at) << "gap or overlap in " << ctx;
    if (i > 0) EXPECT_FALSE(n.is(NodeKind::Chars) && nodes[i - 1].is(NodeKind::Chars)) << ctx;
    at = n.end();
    check_node(p, n, ctx);
  }
  if (tiles) EXPECT_EQ(at, to) << ctx;
  else EXPECT_LE(at, to) << ctx;
}

void check_invariants(std::string_view text) {
  ParsedTex p = parse_tex_source(text);
  EXPECT_EQ(p.chars, utf8_decode(p.source));
  EXPECT_EQ(p.source.size(), text.size());
  check_list(p, p.nodes, 0, p.chars.size(), true, std::string(text.substr(0, 60)));
}

}  // namespace

TEST(TexParser, Shapes) {
  struct Case { const char* in; const char* want; };
  const Case cases[] = {
      // Specials: longest first, each one node.
      {"a---b", R"("a" S(---) "b")"},
      {"a--b-c", R"("a" S(--) "b-c")"},
      {"``x'' !`a ?`b", R"(S(``) "x" S('') " " S(!`) "a " S(?`) "b")"},
      {"a&b~c !x ?y 'z `w", R"("a" S(&) "b" S(~) "c !x ?y 'z `w")"},
      // Control sequences and their arguments.
      {"\\emph{x}", R"(\emph<{"x"}>)"},
      {"\\section*[Short]{Long}", R"(\section<"*"|["Short"]|{"Long"}>)"},
      {"\\section{Long}", R"(\section<_|_|{"Long"}>)"},
      {"\\item Text", R"(\item<_> "Text")"},
      {"\\item[a]b", R"(\item<["a"]> "b")"},
      {"\\item [a]", R"(\item<["a"]>)"},
      {"\\item[{a]}]x", R"(\item<[{"a]"}]> "x")"},
      {"\\item\n\n[a]", "\\item<_> \"\n\n[a]\""},
      {"\\frac12", R"(\frac<"1"|"2">)"},
      {"\\textbf\\emph{x}", R"(\textbf<\emph> {"x"})"},
      {"\\emph\\,x", R"(\emph<\,> "x")"},
      {"\\emph}", R"(\emph<""> "}")"},
      {"\\emph", R"(\emph<_>)"},
      {"\\emph\\", R"(\emph<\>)"},
      {"\\emph\n\nx", "\\emph<\"\n\"> \"\nx\""},
      {"\\label {x}", R"(\label<{"x"}>)"},
      {"\\\\[2pt]", R"(\\<_|["2pt"]>)"},
      {"\\\\*x", R"(\\<"*"|_> "x")"},
      {"\\hspace*{1em}", R"(\hspace<"*"|{"1em"}>)"},
      {"\\hspace *{1em}", R"(\hspace<"*"|{"1em"}>)"},
      {"\\cite[p.~3]{key}", R"(\cite<_|["p." S(~) "3"]|_|{"key"}>)"},
      {"\\nopagecolor{x}", R"(\nopagecolor {"x"})"},
      {"\\foo\n\nbar", "\\foo \"\n\nbar\""},
      {"\\@foo@ x", R"(\@foo@ "x")"},
      {"\\\xC3\xA4x", "\\\xC3\xA4 \"x\""},
      {"\\", "\\"},
      {"a\\", R"("a" \)"},
      {"\\'e", R"(\'<"e">)"},
      {"\\\"{o}", R"(\"<{"o"}>)"},
      // Comments and their line break.
      {"% note\nx", R"(%( note) "x")"},
      {"% note\n\nx", "%( note) \"\n\nx\""},
      {"%a\r\nb", "%(a) \"\r\nb\""},
      {"%a\rb", R"(%(a) "b")"},
      {"x%a", R"("x" %(a))"},
      {"%a\n", "%(a)"},
      {"% {$\\x", R"(%( {$\x))"},
      // Verbatim macro.
      {"\\verb|a{b|", R"(\verb<"a{b">)"},
      {"\\verb*x*", R"(\verb<"x">)"},
      {"\\verb|abc", R"(\verb<"abc">)"},
      {"\\verb", R"(\verb)"},
      {"\\verb |%|x", R"(\verb<"%"> "x")"},
      // Groups, strays, math.
      {"{a}b}", R"({"a"} "b}")"},
      {"[a]", R"("[a]")"},
      {"{a", R"({"a"})"},
      {"$a", R"($("a"))"},
      {"$a{b}$c", R"($("a" {"b"}) "c")"},
      {"$$x$$", R"($$("x"))"},
      {"\\[x\\]", R"($$("x"))"},
      {"\\(x\\)", R"($("x"))"},
      {"$a$$b$", R"($("a" $$("b" $())))"},
      {"{\\]}", R"({\]})"},
      {"$x}$", R"($("x}"))"},
      // Environments.
      {"\\begin{itemize}\\item A", R"(E:itemize<_>(\item<_> "A"))"},
      {"\\end{itemize}", R"(\end {"itemize"})"},
      {"\\begin{figure}[h]x\\end{figure}y", R"(E:figure<["h"]>("x") "y")"},
      {"\\begin{tabular}{ll}a&b\\end{tabular}", R"(E:tabular<{"ll"}>("a" S(&) "b"))"},
      {"\\begin {equation}x\\end{equation}", R"(E:equation("x"))"},
      {"\\begin{equation}x\\end {equation}", R"(E:equation("x" \end {"equation"}))"},
      {"\\begin{a}\\begin{b}x\\end{a}", R"(E:a(E:b("x" \end {"a"})))"},
      {"\\begin{a}{\\end{a}}\\end{a}", R"(E:a({\end {"a"}}))"},
      {"\\begin x", R"(\begin "x")"},
      {"\\begin", R"(\begin)"},
      {"\\begin{x", R"(E:x())"},
      {"\\begin{a\\b}x\\end{a\\b}y", R"(E:a\b("x") "y")"},
      {"\\begin{verbatim}\\begin{x}$\\end{verbatim}", R"(E:verbatim<"\begin{x}?">())"},
      {"\\begin{verbatim}a", R"(E:verbatim<"a">())"},
      {"\\begin{verbatim}[x]a\\end{verbatim}", R"(E:verbatim<"[x]a">())"},
      // Definitions are masked before parsing.
      {"\\newcommand{\\be}{\\begin{equation}}", R"(\newcommand<_|{\be}|_|_|{" begin" {"equation"}}>)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shape(c.in), c.want) << "input: " << c.in;
    check_invariants(c.in);
  }
}

TEST(TexParser, CodePointsReadAsciiTextsInPlace) {
  // An ASCII text is read from its own bytes, any other from code points
  // decoded into the narrowest unit that holds them; every form must answer
  // exactly as the decoded text does.
  struct Text {
    std::string text;
    size_t unit;  // bytes per decoded code point; 0 for none (ASCII)
  };
  const Text texts[] = {{"", 0},
                        {"a\\b{c}\n%d", 0},
                        {"caf\xC3\xA9 \\emph{na\xC3\xAFve}\n\xC3\xBF", 1},  // below U+0100
                        {"\xC3\xA9\\emph{\xE2\x80\x93}{c}\xEF\xBF\xBF", 2},    // below U+10000
                        {"\xC3\xA9\\emph{\xE2\x80\x93}\xF0\x9F\x98\x80", 4},
                        {"a\xFF\xC3 b", 2},           // invalid bytes read as U+FFFD
                        {"x\xED\xA0\x80y", 2}};      // an encoded surrogate
  const std::u32string needles[] = {U"", U"\\", U"b", U"{c}", U"\u00E9", U"\u2013", U"\U0001F600", U"\uFFFD", U"zz"};
  for (const auto& [text, unit] : texts) {
    const ParsedTex p = parse_tex_source(text);
    const std::u32string want = utf8_decode(p.source);
    const bool ascii = unit == 0;
    EXPECT_EQ(p.chars.is_ascii(), ascii) << text;
    // No copy of an ASCII text, and one copy in the expected unit of any other.
    EXPECT_EQ(p.storage->latin1.size(), unit == 1 ? want.size() : 0) << text;
    EXPECT_EQ(p.storage->bmp.size(), unit == 2 ? want.size() : 0) << text;
    EXPECT_EQ(p.storage->decoded.size(), unit == 4 ? want.size() : 0) << text;
    EXPECT_EQ(p.chars, want) << text;
    EXPECT_EQ(p.chars.to_u32string(), want) << text;
    const size_t n = want.size();
    for (size_t a = 0; a <= n + 1; ++a) {
      for (size_t b = 0; b <= n + 1; ++b) {
        const size_t from = std::min(a, n), to = std::clamp(b, from, n);
        EXPECT_EQ(p.chars.utf8(a, b), utf8_encode(std::u32string_view(want).substr(from, to - from))) << text;
      }
      for (const std::u32string& needle : needles) {
        const size_t at = std::u32string_view(want).find(needle, a);
        EXPECT_EQ(p.chars.find(needle, a), at == std::u32string_view::npos ? CodePoints::npos : at) << text;
        EXPECT_EQ(p.chars.has_at(a, needle), a <= n && want.compare(a, needle.size(), needle) == 0) << text;
      }
    }
  }
}

TEST(TexParser, Positions) {
  struct Case { const char* in; const char* want; };
  const Case cases[] = {
      {"\\emph{x}", R"(\emph<{"x"@6+1}@5+3>@0+8)"},
      {"\\item Text", R"(\item<_>@0+6 "Text"@6+4)"},
      {"\\foo\n\nbar", "\\foo@0+4 \"\n\nbar\"@4+5"},
      {"% note\nx", R"(%( note)@0+7 "x"@7+1)"},
      {"% note\n\nx", "%( note)@0+6 \"\n\nx\"@6+3"},
      {"\\verb|a{b|.", R"(\verb<"a{b"@6+3>@0+10 "."@10+1)"},
      {"$a", R"($("a"@1+1)@0+2)"},
      {"\\begin{itemize}\\item A", R"(E:itemize<_>(\item<_>@15+6 "A"@21+1)@0+22)"},
      {"\\emph}", R"(\emph<""@5+0>@0+5 "}"@5+1)"},
      {"\\\\[2pt] x", R"(\\<_|["2pt"@3+3]@2+5>@0+7 " x"@7+2)"},
      // Code points, not bytes.
      {"\xC3\xA9\\emph{\xC3\xBC}\xE2\x80\x94", "\"\xC3\xA9\"@0+1 \\emph<{\"\xC3\xBC\"@7+1}@6+3>@1+8 \"\xE2\x80\x94\"@9+1"},
      {"\\begin{verbatim}ab\\end{verbatim}c", R"(E:verbatim<"ab"@16+2>()@0+32 "c"@32+1)"},
      {"\\[x\\]y", R"($$("x"@2+1)@0+5 "y"@5+1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(c.in, true), c.want) << "input: " << c.in;
}

TEST(TexParser, WhiteSpaceSkipStopsAtBlankLine) {
  // The first skipped code point is never tested; a CR LF blank line is not seen.
  struct Case { const char* in; size_t macro_len; };
  const Case cases[] = {
      {"\\foo \n\nx", 5},      // space, then the first of the two line feeds stops it
      {"\\foo\n \nx", 7},      // line feeds not adjacent
      {"\\foo\r\n\r\nx", 8},   // CR LF pairs
      {"\\foo\t\xE2\x80\x83x", 6},  // Unicode white space (em space)
      {"\\foo\n\n\nx", 4},
  };
  for (const auto& c : cases) {
    ParsedTex p = parse_tex_source(c.in);
    ASSERT_FALSE(p.nodes.empty());
    EXPECT_TRUE(p.nodes[0].is_macro("foo")) << c.in;
    EXPECT_EQ(p.nodes[0].len, c.macro_len) << c.in;
    check_invariants(c.in);
  }
}

TEST(TexParser, InvalidUtf8IsTolerated) {
  // The binding hands over valid UTF-8 only; the parser must still not trip
  // over anything else: each bad byte is one U+FFFD code point.
  ParsedTex p = parse_tex_source("a\xC3(\\emph{\x80}\xE2\x82");
  EXPECT_EQ(dump(p.nodes, true), "\"a\xEF\xBF\xBD(\"@0+3 \\emph<{\"\xEF\xBF\xBD\"@9+1}@8+3>@3+8 \"\xEF\xBF\xBD\xEF\xBF\xBD\"@11+2");
}

TEST(TexParser, ListsOfEveryLengthKeepTheirNodes) {
  // Lists are placed in blocks of growing size, long ones in blocks of their
  // own: a list longer than the first blocks, one filling a block's rest, and
  // one too long to share a block must each come out whole. A large
  // document (here made large by a long comment) gets bigger blocks.
  const std::string large = "%" + std::string(300000, 'x') + "\n";
  for (const std::string& pad : {std::string(), large})
    for (size_t k : {1u, 200u, 300u, 700u, 1100u, 5000u, 20000u}) {
      if (pad.empty() && k > 5000) continue;
      std::string body;
      for (size_t i = 0; i < k; ++i) body += "a\\x ";
      const std::string text = pad + "{" + body + "} \\item[" + body + "] $" + body + "$";
      ParsedTex p = parse_tex_source(text);
      const Slots top = pad.empty() ? p.nodes : p.nodes.subspan(1);
      ASSERT_EQ(top.size(), 5u) << k;
      EXPECT_EQ(top[0].nodes().size(), 2 * k) << k;
      ASSERT_EQ(top[2].args().size(), 1u) << k;
      EXPECT_EQ(top[2].args()[0].nodes().size(), 2 * k) << k;
      EXPECT_EQ(top[4].nodes().size(), 2 * k) << k;
      EXPECT_TRUE(top[0].nodes().back().is_macro("x")) << k;
      EXPECT_EQ(top[4].nodes().back().end() + 1, p.chars.size()) << k;
      if (pad.empty()) check_invariants(text);
    }
}

TEST(TexParser, EmptyText) {
  ParsedTex p = parse_tex_source("");
  EXPECT_TRUE(p.nodes.empty());
  EXPECT_TRUE(p.chars.empty());
  EXPECT_EQ(p.line_offset, 0u);
}

TEST(TexParser, SourceIsNeutralised) {
  ParsedTex p = parse_tex_source("\\code{a$b%c} 50\\%");
  EXPECT_EQ(p.source, "\\code{a?b?c} 50\\%");
  EXPECT_EQ(shape("\\code{a$b%c} x"), R"(\code {"a?b?c"} " x")");
}

TEST(TexParser, SpecTables) {
  EXPECT_EQ(macro_spec_table().size(), 198u);
  EXPECT_EQ(environment_spec_table().size(), 42u);
  struct Case { const char* name; const char* spec; };
  const Case macros[] = {{"item", "["}, {"\\", "*["}, {"~", "{"}, {"v", "{"}, {"UebungsblattTitleTips", "{"},
                         {"newenvironment", "*{[[{{"}, {"fcolorbox", "[{[{{"}, {"nopagecolor", ""},
                         {"Citet", "*[[{"}, {"sqrt", "[{"}};
  for (const auto& c : macros) {
    auto s = macro_argspec(c.name);
    ASSERT_TRUE(s.has_value()) << c.name;
    EXPECT_EQ(*s, c.spec) << c.name;
  }
  EXPECT_FALSE(macro_argspec("Emph").has_value());
  EXPECT_FALSE(macro_argspec("verb").has_value());
  EXPECT_EQ(environment_argspec("tabularx"), std::optional<std::string_view>("{[{"));
  EXPECT_EQ(environment_argspec("abstract"), std::optional<std::string_view>(""));
  EXPECT_FALSE(environment_argspec("Figure").has_value());
  EXPECT_TRUE(is_verbatim_macro("verb"));
  EXPECT_FALSE(is_verbatim_macro("Verb"));
  EXPECT_TRUE(is_verbatim_environment("verbatim"));
  EXPECT_FALSE(is_verbatim_environment("Verbatim"));
  // No duplicates: every table entry is the one its name finds.
  for (const auto& e : macro_spec_table()) EXPECT_EQ(macro_argspec(e.name), std::optional(e.spec)) << e.name;
  for (const auto& e : environment_spec_table())
    EXPECT_EQ(environment_argspec(e.name), std::optional(e.spec)) << e.name;
}

namespace {

size_t max_depth(Slots nodes) {
  // Iterative, so that the test itself does not depend on the bound it checks.
  size_t best = 0;
  std::vector<std::pair<Slots, size_t>> stack{{nodes, 0}};
  while (!stack.empty()) {
    auto [list, d] = stack.back();
    stack.pop_back();
    best = std::max(best, d);
    for (const Node& n : list) {
      if (!n.nodes().empty()) stack.push_back({n.nodes(), d + 1});
      if (!n.args().empty()) stack.push_back({n.args(), d + 1});
    }
  }
  return best;
}

std::string repeat(std::string_view s, size_t k) {
  std::string out;
  out.reserve(s.size() * k);
  for (size_t i = 0; i < k; ++i) out += s;
  return out;
}

}  // namespace

TEST(TexParser, DepthBombsAreBounded) {
  const std::string inputs[] = {
      repeat("{", 100000),
      repeat("{", 100000) + repeat("}", 100000),
      repeat("\\begin{x}", 100000),
      repeat("$", 100000),
      repeat("\\[", 100000),
      repeat("\\emph{", 100000),
      repeat("\\item[", 100000),
      repeat("{$\\(", 50000),
  };
  for (const auto& in : inputs) {
    ParsedTex p = parse_tex_source(in);
    EXPECT_LE(max_depth(p.nodes), 2100u) << in.substr(0, 20);
    check_list(p, p.nodes, 0, p.chars.size(), true, in.substr(0, 20));
  }
  // Past the bound openers are plain characters, closers still close.
  ParsedTex p = parse_tex_source(repeat("{", 1500) + "x" + repeat("}", 1500));
  const Node* g = &p.nodes[0];
  for (int d = 1; d < 1000; ++d) {
    ASSERT_EQ(g->nodes().size(), 1u);
    g = &g->nodes()[0];
  }
  ASSERT_EQ(g->nodes().size(), 1u);
  EXPECT_EQ(g->nodes()[0].text(), repeat("{", 500) + "x");
  ASSERT_EQ(p.nodes.size(), 2u);
  EXPECT_EQ(p.nodes[1].text(), repeat("}", 500));
  // "$$$$" is an empty display math: 25000 of them side by side.
  EXPECT_EQ(parse_tex_source(repeat("$", 100000)).nodes.size(), 25000u);
}

TEST(TexParser, HostileEnvironmentNamesStayLinear) {
  // A name holding `\end{` makes tests for the end marker overlap; at the
  // depth bound (where `{` opens nothing) every one of them is a long partial
  // match. This must still parse in linear time and close where it should.
  std::string name = repeat("\\end{", 50000);
  std::string in = repeat("{", 999) + "\\begin{" + name + "}" + repeat("\\end{", 100000) + "x\\end{" + name +
                   "}y" + repeat("}", 999);
  ParsedTex p = parse_tex_source(in);
  ASSERT_EQ(p.nodes.size(), 1u);
  const Node* g = &p.nodes[0];
  for (int d = 1; d < 999; ++d) {
    ASSERT_FALSE(g->nodes().empty());
    g = &g->nodes()[0];
  }
  ASSERT_EQ(g->nodes().size(), 2u);
  EXPECT_TRUE(g->nodes()[0].is(NodeKind::Environment));
  EXPECT_EQ(g->nodes()[1].text(), "y");
  EXPECT_EQ(p.nodes[0].end(), p.chars.size());
}

TEST(TexParser, RandomInputsKeepInvariants) {
  const std::vector<std::string> alphabet = {"a", " ", "\n", "{", "}", "[", "]", "$", "%", "\\", "-", "'", "`",
                                             "!", "?", "&", "~", "*", "\\begin{x}", "\\end{x}", "\\emph",
                                             "\\item", "\\verb", "\\\\", "\\[", "\\]", "\\(", "\\)", "\xC3\xA9",
                                             "\r", "\\begin{verbatim}", "\\end{verbatim}", "\\section",
                                             "\\newcommand", "\\code{", "\\cite", "\\frac"};
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string in;
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) in += alphabet[rng() % alphabet.size()];
    check_invariants(in);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "input: " << in;
      return;
    }
  }
}
