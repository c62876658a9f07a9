/*
 * Tests how named sources are sorted into documents and parsed. The last extension of a path,
 * compared without case, picks the kind, and any other extension makes from_sources throw for the
 * whole set. A leading byte order mark is dropped from every kind of text, Sweave sources are
 * rewritten before parsing, and one R Markdown file can yield several documents. The tex-like
 * views list TeX and Sweave documents first and R Markdown documents after them, each view
 * pointing at the parse it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "intake/intake.hpp"
#include "util/utf8.hpp"

using zop::EngineError;
using zop::ParsedDocument;
using Sources = std::vector<std::pair<std::string, std::string>>;

TEST(Intake, KindByLowerCasedExtension) {
  struct Case {
    const char* path;
    const char* kind;
  };
  // Only the final extension counts: a bare ".tex" is a TeX file, a directory named "dir.bib" does
  // not matter, and "paper.tex.bak" and "tex" have none.
  const Case cases[] = {
      {"Paper.TeX", "tex"}, {"x.LTX", "tex"},  {"refs.BIB", "bib"},         {"a.RNW", "rnw"},
      {"b.rMd", "rmd"},     {".tex", "tex"},   {"dir.bib/x.Rmd", "rmd"},    {"a.r", ""},
      {"tex", ""},          {"", ""},          {"paper.tex.bak", ""},       {"notes.txt", ""},
      {"\u00c9.TEX", "tex"}, {"x.te", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zop::source_kind(c.path), c.kind) << c.path;
}

TEST(Intake, UnsupportedExtensionMessage) {
  struct Case {
    const char* path;
    const char* name;
  };
  // The message names the part after the last '/': a backslash is not a separator, and a trailing
  // slash leaves an empty name.
  const Case cases[] = {
      {"", ""}, {"dir/sub/notes.txt", "notes.txt"}, {"dir\\notes.txt", "dir\\notes.txt"},
      {"Dir/Paper.TEX.bak", "Paper.TEX.bak"}, {"trailing/", ""},
  };
  for (const Case& c : cases) {
    try {
      // A valid source comes first, so the error must come from the second path even though one
      // source was already accepted.
      ParsedDocument::from_sources({{"ok.tex", "x"}, {c.path, "y"}});
      ADD_FAILURE() << "accepted " << c.path;
    } catch (const EngineError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("unsupported file extension: '") + c.name +
                                           "'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd (case-insensitive).");
    }
  }
}

TEST(Intake, ByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  // Both the .tex and .Rnw files land in tex_docs, in input order, so index 1 below is d.Rnw and
  // index 2 is e.tex.
  ParsedDocument d = ParsedDocument::from_sources({{"a.tex", bom + "x"},
                                                   {"b.bib", bom + "@misc{k}"},
                                                   {"c.Rmd", bom + "---\na: 1\n---\nText."},
                                                   {"d.Rnw", bom + "y"},
                                                   {"e.tex", "x" + bom}});
  EXPECT_EQ(d.tex_docs[0].parsed.chars, U"x");
  EXPECT_EQ(d.tex_docs[1].parsed.chars, U"y");
  EXPECT_EQ(d.tex_docs[2].parsed.chars, U"x\uFEFF");  // only a leading mark is removed
  EXPECT_EQ(d.bib_docs[0].chars, U"@misc{k}");
  EXPECT_EQ(d.bib_docs[0].library.entries.size(), 1u);
  // A header marker right after the mark is still the first line.
  EXPECT_TRUE(d.rmd_docs[0].violations.empty());
  ASSERT_EQ(d.rmd_docs[0].documents.size(), 1u);
  // The three header lines come before the body, so the body's line numbers start 3 later.
  EXPECT_EQ(d.rmd_docs[0].documents[0].parsed.line_offset, 3u);
}

TEST(Intake, DocumentOrder) {
  Sources src = {{"one.Rmd", "R one.\n\nR two."},
                 {"a.tex", "A"},
                 {"refs.bib", ""},
                 {"b.Rnw", "<<>>=\nx\n@\n"},
                 {"two.Rmd", "R three."},
                 {"a.tex", "again"}};
  // Duplicate paths are kept as separate documents, and an empty bibliography still counts as one.
  ParsedDocument d = ParsedDocument::from_sources(src);
  ASSERT_EQ(d.tex_docs.size(), 3u);
  EXPECT_EQ(d.bib_docs.size(), 1u);
  ASSERT_EQ(d.rmd_docs.size(), 2u);

  std::vector<std::string> paths;
  for (const auto* doc : d.all_tex_like_docs()) paths.push_back(doc->path);
  // TeX and Sweave documents come first in input order, then R Markdown documents; one.Rmd gives
  // two documents from its two blank-line-separated parts.
  EXPECT_EQ(paths, (std::vector<std::string>{"a.tex", "b.Rnw", "a.tex", "one.Rmd", "one.Rmd", "two.Rmd"}));

  auto nodes = d.tex_like();
  auto indexes = d.tex_file_line_indexes();
  ASSERT_EQ(nodes.size(), paths.size());
  ASSERT_EQ(indexes.size(), paths.size());
  auto docs = d.all_tex_like_docs();
  for (size_t i = 0; i < docs.size(); ++i) {
    // Equal data pointers show the views refer to each parse's node storage rather than copies.
    EXPECT_EQ(nodes[i].data(), docs[i]->parsed.nodes.data());
    EXPECT_EQ(nodes[i].size(), docs[i]->parsed.nodes.size());
    EXPECT_EQ(indexes[i].first, paths[i]);
    EXPECT_EQ(indexes[i].second, &docs[i]->line_index);
  }
  // Index 4 is the second one.Rmd document, which begins after the first part and the blank line,
  // two lines in.
  EXPECT_EQ(indexes[4].second->line_offset, 2u);

  // The Sweave source is rewritten before parsing, under its own path.
  EXPECT_EQ(zop::utf8_encode(d.tex_docs[1].parsed.chars.to_u32string()), "\\begin{Sinput}\nx\n\\end{Sinput}\n");
  for (const auto& t : d.tex_docs) EXPECT_TRUE(t.violations.empty());

  EXPECT_TRUE(ParsedDocument::from_sources({}).tex_docs.empty());
}

TEST(Intake, TakingTheTextsOverParsesAlike) {
  // Masked verbatim material, a byte order mark, an Rnw chunk, an R Markdown
  // segment and a bibliography: the parse of a text taken over (masked where
  // it lies) must equal the parse of a copy.
  const std::string bom = "\xEF\xBB\xBF";
  const Sources given = {{"a.tex", bom + "\\begin{verbatim}\n$x%\n\\end{verbatim}\n\\def\\x{\\begin{y}}\n\\verb|%$|\n"},
                         {"b.Rnw", "Text.\n<<>>=\nx <- 1 # $\n@\nMore $y$.\n"},
                         {"c.Rmd", "---\ntitle: t\n---\nSome $z$ text.\n"},
                         {"d.bib", bom + "@misc{k, title = {T}}\n"}};
  const ParsedDocument copied = ParsedDocument::from_sources(given);
  Sources taken = given;
  // Moving the sources in lets the parser take over the texts; the results must match the parse of
  // the copy above.
  const ParsedDocument owned = ParsedDocument::from_sources(std::move(taken));
  ASSERT_EQ(owned.tex_docs.size(), copied.tex_docs.size());
  for (size_t i = 0; i < owned.tex_docs.size(); ++i) {
    const auto& o = owned.tex_docs[i];
    const auto& c = copied.tex_docs[i];
    EXPECT_EQ(o.parsed.source, c.parsed.source) << o.path;
    EXPECT_EQ(o.parsed.nodes.size(), c.parsed.nodes.size()) << o.path;
    EXPECT_EQ(o.line_index.newlines, c.line_index.newlines) << o.path;
  }
  ASSERT_EQ(owned.rmd_docs.size(), 1u);
  ASSERT_EQ(owned.rmd_docs[0].documents.size(), copied.rmd_docs[0].documents.size());
  EXPECT_EQ(owned.rmd_docs[0].documents[0].parsed.source, copied.rmd_docs[0].documents[0].parsed.source);
  ASSERT_EQ(owned.bib_docs.size(), 1u);
  EXPECT_EQ(owned.bib_docs[0].chars, copied.bib_docs[0].chars);
  // The texts went into the parses; the paths stay for whoever reports.
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].first, given[i].first);
    EXPECT_TRUE(taken[i].second.empty()) << taken[i].first;
  }
}
