/*
 * Checks wrap_rnw_chunks_as_sinput, which rewrites Sweave-style chunks as Sinput environments and
 * blanks inline \Sexpr calls. In a shown chunk, the header and '@' lines are replaced, and braces
 * and backslashes in the body become spaces. A hidden chunk becomes empty lines. Markers that do
 * not match exactly are left as they are. The cases check that the line-feed count stays the same,
 * so positions in the output map back to input lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "rnw/rnw.hpp"

using zop::wrap_rnw_chunks_as_sinput;

namespace {

// Counts '\n' only, to compare line counts before and after rewriting.
size_t line_feeds(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(RnwWrap, Rewrites) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::string sp15(15, ' ');
  // \Sexpr{mean(x)} is 15 code points: seven for \Sexpr{, seven inside and one closing brace,
  // hence sp15. With é and a CJK character inside, 7 + 2 + 1 gives 10 spaces, so blanking counts
  // code points, not bytes. Upper-case F and FALSE hide a chunk, while lower-case false does not.
  // A chunk with no body or no '@' line is left unchanged.
  const Case cases[] = {
      {"shown chunk", "a\n<<fig1, echo=TRUE>>=\nx <- c(1, 2)\n@\nb\n",
       "a\n\\begin{Sinput}\nx <- c(1, 2)\n\\end{Sinput}\nb\n"},
      {"backslashes and braces blanked", "<<>>=\ny <- \"\\n\"\nf <- function() {1}\n@\n",
       "\\begin{Sinput}\ny <- \" n\"\nf <- function()  1 \n\\end{Sinput}\n"},
      {"hidden by echo", "a\n<<echo=FALSE>>=\nx\ny\n@\nb", "a\n\n\n\n\nb"},
      {"hidden by include", "<<include=F>>=\nx\n@ trailing note\nb", "\n\n\nb"},
      {"lower-case false does not hide", "<<echo=false>>=\nx\n@\n", "\\begin{Sinput}\nx\n\\end{Sinput}\n"},
      {"CR LF header", "<<>>=\r\nx\r\n@\r\nb\r\n", "\\begin{Sinput}\r\nx\r\n\\end{Sinput}\nb\r\n"},
      {"indented markers", "  <<a>>=  \nx\n\t@\n", "\\begin{Sinput}\nx\n\\end{Sinput}\n"},
      {"header directly followed by @", "<<>>=\n@\nb", "<<>>=\n@\nb"},
      {"hidden empty chunk", "<<echo=F>>=\n@\nb", "\n\nb"},
      {"@ with text is no terminator", "<<>>=\nx\n@foo\n@\n", "\\begin{Sinput}\nx\n@foo\n\\end{Sinput}\n"},
      {"unterminated chunk kept", "<<>>=\nx {\n", "<<>>=\nx {\n"},
      {"header needs its line feed", "text\n<<>>=", "text\n<<>>="},
      {"not a header", "<<a>>= x\n@\n", "<<a>>= x\n@\n"},
      {"chunk ends at the first @ line", "<<>>=\na\n@\nmid\n<<>>=\nb\n@\n",
       "\\begin{Sinput}\na\n\\end{Sinput}\nmid\n\\begin{Sinput}\nb\n\\end{Sinput}\n"},
      {"Sexpr blanked by code points", "The mean is \\Sexpr{mean(x)}.", "The mean is " + sp15 + "."},
      {"Sexpr keeps line feeds", "\\Sexpr{a\nb} é", std::string(8, ' ') + "\n" + std::string(3, ' ') + "é"},
      {"Sexpr with nested braces kept", "\\Sexpr{f({1})}", "\\Sexpr{f({1})}"},
      {"Sexpr counts code points", "\\Sexpr{\u00e9\u4e2d}x", std::string(10, ' ') + "x"},
      {"nothing to do", "plain \\LaTeX{} text\n", "plain \\LaTeX{} text\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_rnw_chunks_as_sinput(c.in), c.out) << c.name;
}

TEST(RnwWrap, GlobalDefaults) {
  struct Case {
    const char* name;
    const char* in;
    bool shown;
  };
  // \SweaveOpts and opts_chunk$set both set defaults, and the last one in the file wins wherever
  // it sits, even after the chunk. An unrecognised value leaves the earlier default. A chunk's own
  // option that is not an off value shows the chunk.
  const Case cases[] = {
      {"SweaveOpts echo off", "\\SweaveOpts{echo=FALSE}\n<<>>=\nx\n@\n", false},
      {"chunk overrides default", "\\SweaveOpts{echo=FALSE}\n<<echo=TRUE>>=\nx\n@\n", true},
      {"setting after the chunk still applies", "<<>>=\nx\n@\n\\SweaveOpts{include = F}\n", false},
      {"later setting wins", "\\SweaveOpts{echo=F}\nopts_chunk$set(echo = T)\n<<>>=\nx\n@\n", true},
      {"unknown value leaves default", "\\SweaveOpts{echo=F}\nopts_chunk$set(echo=maybe)\n<<>>=\nx\n@\n", false},
      {"knitr form", "opts_chunk$set(fig.width=5, echo=FALSE)\n<<>>=\nx\n@\n", false},
      {"chunk expression is not off", "\\SweaveOpts{echo=F}\n<<echo=show>>=\nx\n@\n", true},
  };
  for (const Case& c : cases) {
    std::string out = wrap_rnw_chunks_as_sinput(c.in);
    EXPECT_EQ(out.find("\\begin{Sinput}") != std::string::npos, c.shown) << c.name << ": " << out;
    // Whether the chunk is hidden or shown, the rewrite must keep the line count.
    EXPECT_EQ(line_feeds(out), line_feeds(c.in)) << c.name;
  }
}

TEST(RnwWrap, HostileInputKeepsLines) {
  // Many headers and no closing line; many closing lines; CR-only endings; NULs.
  std::string headers;
  // 100000 headers and no '@' line mean every chunk is unterminated, so the text must come back
  // untouched.
  for (int i = 0; i < 100000; ++i) headers += "<<>>=\n";
  headers += "x@\n";
  // Large strings are compared with == (a failing EXPECT_EQ would diff them).
  EXPECT_TRUE(wrap_rnw_chunks_as_sinput(headers) == headers);

  std::string ats;
  // Each hidden empty chunk becomes two empty lines, 200000 in all.
  for (int i = 0; i < 100000; ++i) ats += "<<echo=F>>=\n@\n";
  EXPECT_TRUE(wrap_rnw_chunks_as_sinput(ats) == std::string(200000, '\n'));

  // Lone CRs do not end lines here, so no chunk is recognised.
  std::string cr = "<<>>=\rx\r@\r";
  EXPECT_EQ(wrap_rnw_chunks_as_sinput(cr), cr);

  std::string sexprs;
  for (int i = 0; i < 100000; ++i) sexprs += "\\Sexpr{";
  EXPECT_TRUE(wrap_rnw_chunks_as_sinput(sexprs) == sexprs);

  // sizeof minus one drops the literal's closing NUL but keeps the embedded ones. The brace
  // becomes a space and the NULs stay.
  const char raw[] = "<<>>=\n\0{\0\n@\n";
  std::string nul(raw, sizeof raw - 1);
  const char expected_raw[] = "\\begin{Sinput}\n\0 \0\n\\end{Sinput}\n";
  EXPECT_EQ(wrap_rnw_chunks_as_sinput(nul), std::string(expected_raw, sizeof expected_raw - 1));
}
