/*
 * Tests the stages that neutralise TeX source before parsing. One masks \begin and \end inside
 * macro definition bodies, and others mask $ and % inside verbatim environments and verbatim-style
 * arguments; preprocess runs them together. Each stage only swaps one ASCII byte for another, a
 * backslash for a space or $ and % for ?, so byte length, code point count and every position stay
 * the same. The definition stage is also compared with a direct quadratic scanner on random
 * inputs, and long repeated inputs check that each stage finishes in linear time.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/regex.hpp"
#include "tex/neutralize.hpp"
#include "util/utf8.hpp"

using namespace zop;

namespace {

std::string repeat(std::string_view s, size_t k) {
  std::string out;
  for (size_t i = 0; i < k; ++i) out += s;
  return out;
}

// A direct, quadratic rendering of the definition-body stage: every scan
// starts afresh. The real stage answers the same questions from indexes built
// once; the two must agree on every input.
std::string naive_definition_bodies(std::string s) {
  // The named groups tell environment heads, command heads and \def apart. Nothing bounds the
  // match after "def", so "\definecolor" also starts a head, which then fails because no control
  // sequence follows.
  static const Regex HEAD(
      R"(\\(?:(?P<env>(?:re)?newenvironment)|(?P<cmd>(?:re)?newcommand|providecommand)|(?P<def>def))\*?)");
  const size_t npos = std::string::npos, n = s.size();
  // Only ASCII space, tab, line feed and carriage return count as blanks here.
  auto blanks = [&](size_t i) {
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return i;
  };
  // Starting at an opening brace, returns the index of its matching closing brace, or npos if it
  // never closes. A backslash after the first character skips the next one, so \{ and \} are not
  // counted; for "{a\}b}" the result is 5.
  auto balanced = [&](size_t q) {
    int depth = 0;
    for (size_t i = q; i < n; ++i) {
      if (i > q && s[i] == '\\') { ++i; continue; }
      if (s[i] == '{') ++depth;
      else if (s[i] == '}' && --depth == 0) return i;
    }
    return npos;
  };
  // From a '[' at q, returns the index of the closing ']', or npos. Escaped characters and whole
  // brace groups are stepped over, so "[{]}]" closes at its last ']' and "[\]]" at its second.
  auto bracket = [&](size_t q) {
    for (size_t i = q + 1; i < n;) {
      if (s[i] == '\\') { i += 2; continue; }
      if (s[i] == ']') return i;
      if (s[i] == '{') {
        size_t e = balanced(i);
        if (e == npos) return npos;
        i = e + 1;
        continue;
      }
      ++i;
    }
    return npos;
  };
  // From a backslash, returns the index just past the control sequence name. That is a run of
  // letters and '@', or else a single character together with its UTF-8 continuation bytes, so
  // "\é" consumes both of its bytes.
  auto ctrl = [&](size_t i) {
    ++i;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; };
    if (i < n && letter(s[i])) { while (i < n && letter(s[i])) ++i; return i; }
    if (i < n) ++i;
    while (i < n && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
  };
  Match m;
  size_t pos = 0;
  while (HEAD.search(s, m, pos)) {
    // If the definition turns out malformed, the search resumes right after the head. A head found
    // inside a failed scan is therefore still tried, which the bracket-memo case depends on.
    size_t resume = m.end();
    bool env = m.matched(HEAD.group_index("env")), def = m.matched(HEAD.group_index("def"));
    size_t q = blanks(m.end());
    if (q >= n) break;
    bool ok = true;
    // A \def needs a control-sequence name. Its body is the first '{' after the name, so parameter
    // text such as #1#2 is skipped, and so is the backslash of an escaped \{.
    if (def) {
      if (s[q] != '\\') ok = false;
      else {
        q = s.find('{', ctrl(q));
        if (q == npos) ok = false;
      }
    } else {
      // Other heads take a name, given either as a control sequence or as a brace group, followed
      // by any number of bracketed optional arguments; an unclosed bracket abandons the head.
      if (s[q] == '\\') q = ctrl(q);
      else if (s[q] == '{') { size_t e = balanced(q); if (e == npos) ok = false; else q = e + 1; }
      else ok = false;
      while (ok) {
        q = blanks(q);
        if (q >= n || s[q] != '[') break;
        size_t e = bracket(q);
        if (e == npos) ok = false; else q = e + 1;
      }
    }
    // Environment definitions have two bodies and commands have one. A missing or unclosed body
    // ends the loop, but any body already masked stays masked.
    for (int body = 0; ok && body < (env ? 2 : 1); ++body) {
      q = blanks(q);
      if (q >= n || s[q] != '{') break;
      size_t e = balanced(q);
      if (e == npos) break;
      for (size_t i = q + 1; i < e; ++i) {
        if (s[i] != '\\') continue;
        // k is the position after "begin" or "end". Only when blanks and then '{' follow is the
        // backslash blanked, so \beginning, \endgame and "\end x" are left alone.
        size_t k = s.compare(i + 1, 5, "begin") == 0 ? i + 6 : s.compare(i + 1, 3, "end") == 0 ? i + 4 : npos;
        if (k == npos) continue;
        k = blanks(k);
        if (k < n && s[k] == '{') s[i] = ' ';
      }
      q = e + 1;
      // Search resumes after the last masked body, so heads inside a body are not scanned again.
      resume = q;
    }
    pos = resume;
  }
  return s;
}

}  // namespace

// The tokens are mostly fragments of definition syntax, so random strings of up to 29 of them,
// from a fixed seed, often form partial or nested heads. The first mismatch stops the test and
// prints its input.
TEST(Neutralize, DefinitionBodiesAgreeWithDirectScan) {
  const std::vector<std::string> alphabet = {"a", " ", "\n", "{", "}", "[", "]", "\\", "#1", "\\{", "\\}",
                                             "\\begin{", "\\end {", "\\newcommand", "\\renewenvironment",
                                             "\\def", "\\x", "*", "\\providecommand", "\\\\"};
  std::mt19937 rng(99);
  for (int iter = 0; iter < 20000; ++iter) {
    std::string in;
    size_t len = rng() % 30;
    for (size_t i = 0; i < len; ++i) in += alphabet[rng() % alphabet.size()];
    ASSERT_EQ(neutralize_macro_definition_bodies(in), naive_definition_bodies(in)) << in;
  }
}

TEST(Neutralize, DefinitionBodies) {
  struct Case { const char* in; const char* want; };
  const Case cases[] = {
      {"\\newcommand{\\be}{\\begin{equation}}", "\\newcommand{\\be}{ begin{equation}}"},
      {"\\renewcommand*{\\be}[1][x]{\\begin{a}#1}", "\\renewcommand*{\\be}[1][x]{ begin{a}#1}"},
      {"\\providecommand\\be {\\end{a}}", "\\providecommand\\be { end{a}}"},
      {"\\newcommand{\\be}[{]}]{\\begin{a}}", "\\newcommand{\\be}[{]}]{ begin{a}}"},
      {"\\newcommand{\\be}[\\]]{\\begin{a}}", "\\newcommand{\\be}[\\]]{ begin{a}}"},
      {"\\newenvironment{x}{\\begin{center}}{\\end{center}}", "\\newenvironment{x}{ begin{center}}{ end{center}}"},
      {"\\renewenvironment{x}[1]\n {\\begin{c}}\n {\\end{c}}", "\\renewenvironment{x}[1]\n { begin{c}}\n { end{c}}"},
      {"\\def\\foo#1{\\end {itemize}}", "\\def\\foo#1{ end {itemize}}"},
      {"\\def\\foo#1#2{\\begin\n{x}}", "\\def\\foo#1#2{ begin\n{x}}"},
      // Only `\begin`/`\end` followed by a brace, and only inside the body.
      {"\\newcommand{\\x}{\\beginning \\endgame \\end x}", "\\newcommand{\\x}{\\beginning \\endgame \\end x}"},
      {"\\newcommand{\\x}{a}\\begin{b}", "\\newcommand{\\x}{a}\\begin{b}"},
      {"\\newcommand{\\x}{a\\}\\begin{b}}", "\\newcommand{\\x}{a\\} begin{b}}"},
      {"\\newcommand{\\x}{{\\begin{a}}\\end{a}}", "\\newcommand{\\x}{{ begin{a}} end{a}}"},
      // No body, or an unterminated one: left alone.
      {"\\newcommand x{\\begin{a}}", "\\newcommand x{\\begin{a}}"},
      {"\\newcommand{\\x}{\\begin{a}", "\\newcommand{\\x}{\\begin{a}"},
      {"\\newcommand{\\x}[1{\\begin{a}}", "\\newcommand{\\x}[1{\\begin{a}}"},
      {"\\def x{\\begin{a}}", "\\def x{\\begin{a}}"},
      {"\\def\\x", "\\def\\x"},
      {"\\newcommand", "\\newcommand"},
      // `\def` matches inside longer names too: `\define\x{...}` is a `\def` head.
      {"\\definecolor{x}{\\begin{a}}", "\\definecolor{x}{\\begin{a}}"},
      // An escaped `{` can be where a `\def` body starts.
      {"\\def\\x#1\\{\\begin{a}}", "\\def\\x#1\\{ begin{a}}"},
      {"{\\def\\x\\{\\begin{a}}\\begin{b}", "{\\def\\x\\{ begin{a}}\\begin{b}"},
      // Environment definition with one body only: the first is still masked.
      {"\\newenvironment{x}{\\begin{a}}", "\\newenvironment{x}{ begin{a}}"},
  };
  // Each expected output differs from its input only where a backslash before begin or end inside
  // a body became a space.
  for (const auto& c : cases) EXPECT_EQ(neutralize_macro_definition_bodies(c.in), c.want) << c.in;
}

TEST(Neutralize, VerbatimEnvironments) {
  struct Case { const char* in; const char* want; };
  // Only the body between the markers changes. The trailing % after \end{Sinput} in the second
  // case still starts a comment and stays as it is.
  const Case cases[] = {
      {"\\begin{verbatim}\n50% of $x$\n\\end{verbatim}", "\\begin{verbatim}\n50? of ?x?\n\\end{verbatim}"},
      {"$a$\\begin{Sinput}%$\\end{Sinput}$b%", "$a$\\begin{Sinput}??\\end{Sinput}$b%"},
      {"\\begin{verbatim*}$\\end{verbatim*}", "\\begin{verbatim*}?\\end{verbatim*}"},
      {"\\begin{lstlisting}[x]$\\end{lstlisting}", "\\begin{lstlisting}[x]?\\end{lstlisting}"},
      // Commented-out openers.
      {"% \\begin{verbatim}\n$\n\\end{verbatim}", "% \\begin{verbatim}\n$\n\\end{verbatim}"},
      {"x % \\begin{verbatim}$\\end{verbatim}", "x % \\begin{verbatim}$\\end{verbatim}"},
      {"50\\% \\begin{verbatim}$\\end{verbatim}", "50\\% \\begin{verbatim}?\\end{verbatim}"},
      {"%\n\\begin{verbatim}$\\end{verbatim}", "%\n\\begin{verbatim}?\\end{verbatim}"},
      // The commented test reads the text as written, not as masked.
      {"\\begin{Scode}%\\end{Scode}\\begin{Scode}$\\end{Scode}",
       "\\begin{Scode}?\\end{Scode}\\begin{Scode}$\\end{Scode}"},
      // Without an end marker the rest is left as it is.
      {"\\begin{Sinput}$\\begin{verbatim}$\\end{verbatim}", "\\begin{Sinput}$\\begin{verbatim}$\\end{verbatim}"},
      {"\\begin{Sinput", "\\begin{Sinput"},
      // Other environments are not touched; names are exact.
      {"\\begin{equation}$\\end{equation}", "\\begin{equation}$\\end{equation}"},
      {"\\begin{VERBATIM}$\\end{VERBATIM}", "\\begin{VERBATIM}$\\end{VERBATIM}"},
      {"\\begin{x}\\begin{Code}%\\end{Code}", "\\begin{x}\\begin{Code}?\\end{Code}"},
  };
  for (const auto& c : cases) EXPECT_EQ(neutralize_verbatim_envs(c.in), c.want) << c.in;
}

TEST(Neutralize, VerbatimArguments) {
  struct Case { const char* in; const char* want; };
  // Only a brace directly after one of the listed names opens a masked argument. "\code {" with a
  // space, "\Code", and an argument holding a nested group are all left as they are.
  const Case cases[] = {
      {"\\code{a$b%c}", "\\code{a?b?c}"},
      {"\\code{f{x}$}", "\\code{f{x}$}"},
      {"\\pkg{$} \\proglang{%} \\url{a%20} \\email{$} \\fct{$} \\verb{$}",
       "\\pkg{?} \\proglang{?} \\url{a?20} \\email{?} \\fct{?} \\verb{?}"},
      {"\\Code{$} \\code {$} $x$", "\\Code{$} \\code {$} $x$"},
  };
  for (const auto& c : cases) EXPECT_EQ(neutralize_verbatim_args(c.in), c.want) << c.in;
  // Every $ and % becomes ?, and the two-byte é passes through untouched.
  EXPECT_EQ(neutralize_tex_special_chars("a$b%c\xC3\xA9$"), "a?b?c\xC3\xA9?");
}

TEST(Neutralize, StagesRunInOrder) {
  // The definition stage hides `\begin{verbatim}` inside a body, so the
  // verbatim stage does not see it.
  EXPECT_EQ(preprocess("\\newcommand{\\x}{\\begin{verbatim}}$\\end{verbatim}"),
            "\\newcommand{\\x}{ begin{verbatim}}$\\end{verbatim}");
  // The verbatim stage masks the $ inside the environment, and the argument stage separately masks
  // the % of the \code outside it.
  EXPECT_EQ(preprocess("\\begin{verbatim}\\code{$}\\end{verbatim} \\code{%}"),
            "\\begin{verbatim}\\code{?}\\end{verbatim} \\code{?}");
}

TEST(Neutralize, HostileInputsStayLinear) {
  // Each of these is quadratic for a scanner that restarts its brace or
  // bracket search at every definition head; all must finish promptly.
  const std::string inputs[] = {
      repeat("\\newcommand{", 100000),
      repeat("\\newcommand{", 50000) + repeat("}", 50000),
      repeat("\\newcommand\\x[", 100000),
      repeat("\\newcommand\\x[", 50000) + "]",
      repeat("\\newcommand\\x[{", 50000) + repeat("}", 50000) + "]",
      repeat("\\def\\x", 100000),
      repeat("\\newenvironment{x}{", 50000),
      repeat("\\begin{verbatim}x\\end{verbatim}", 30000),
      repeat("\\begin{x}", 100000),
      repeat("\\code{", 100000),
  };
  // The length check is incidental; these inputs test that every stage runs in linear time and
  // finishes promptly.
  for (const auto& in : inputs) EXPECT_EQ(preprocess(in).size(), in.size());
  // The bracket memo must not change results: the same head inside and
  // outside an earlier failed scan.
  EXPECT_EQ(neutralize_macro_definition_bodies("\\newcommand\\x[\\newcommand\\y[1]{\\begin{a}}"),
            "\\newcommand\\x[\\newcommand\\y[1]{ begin{a}}");
}

// Random inputs from a fixed seed mix ASCII, multi-byte characters and stage markers. Byte length,
// utf8_length and decoded length must all be unchanged, since only ASCII bytes are ever replaced
// by ASCII bytes.
TEST(Neutralize, LengthIsKeptOnRandomInput) {
  const std::vector<std::string> alphabet = {
      "a", " ", "\n", "\t", "{", "}", "[", "]", "$", "%", "\\", "#1", "\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80",
      "\\begin{", "\\end{", "\\begin{verbatim}", "\\end{verbatim}", "\\begin{Sinput}", "\\end{Sinput}",
      "\\newcommand", "\\renewenvironment", "\\def", "\\code{", "\\url{", "verbatim}", "\\x", "*"};
  std::mt19937 rng(7);
  for (int iter = 0; iter < 5000; ++iter) {
    std::string in;
    size_t len = rng() % 50;
    for (size_t i = 0; i < len; ++i) in += alphabet[rng() % alphabet.size()];
    std::string out = preprocess(in);
    ASSERT_EQ(out.size(), in.size()) << in;
    ASSERT_EQ(utf8_length(out), utf8_length(in)) << in;
    ASSERT_EQ(utf8_decode(out).size(), utf8_decode(in).size()) << in;
    // Only `\` -> space and `$`/`%` -> `?` ever happen.
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] == out[i]) continue;
      // Any other changed byte breaks the rule that every stage only swaps one ASCII character for
      // another.
      bool ok = (in[i] == '\\' && out[i] == ' ') || ((in[i] == '$' || in[i] == '%') && out[i] == '?');
      ASSERT_TRUE(ok) << in << " at " << i;
    }
  }
}
