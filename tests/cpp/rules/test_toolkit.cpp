// The rule toolkit: finding constructors, excerpts, Python quoting, BibTeX
// spans and the set of cited entries.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bib/model.hpp"
#include "catalogue/catalogue.hpp"
#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/tex_common.hpp"
#include "tex/parser.hpp"
#include "util/utf8.hpp"

using namespace zop;
using namespace std::literals;

// for_each_ascii_token must yield the same start/end pairs as a regex for an ASCII letter followed
// by letters, digits and whatever the predicate accepts. The texts cover empty input, a lone
// digit, only punctuation, multi-byte UTF-8 sequences and line breaks.
TEST(AsciiTokens, SplitAsTheirPatternWould) {
  const Regex plus_minus("[A-Za-z][A-Za-z0-9+\\-]*");
  const Regex underscore("[A-Za-z][A-Za-z0-9_]*");
  const std::string_view texts[] = {"", "C++ and R-devel, 2x3", "na.rm_x9 -a- __b", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94x1+",
                                    "a", "9", "-+_", "ab\ncd\tEF"};
  for (std::string_view t : texts) {
    // The unary plus turns each capture-less lambda into a plain function pointer, so both pairs
    // have one type and fit in one braced list.
    for (const auto& [re, more] : {std::pair{&plus_minus, +[](char c) { return c == '+' || c == '-'; }},
                                   std::pair{&underscore, +[](char c) { return c == '_'; }}}) {
      std::vector<std::pair<size_t, size_t>> want, got;
      re->for_each(t, [&](const Match& m) { want.emplace_back(m.start(), m.end()); });
      for_each_ascii_token(t, more, [&](size_t a, size_t b) { got.emplace_back(a, b); });
      EXPECT_EQ(got, want) << t;
    }
  }
}

TEST(PyRepr, MatchesPythonRepr) {
  // Expected values printed by CPython 3.11 (Unicode 14) for repr(s).
  const std::pair<std::string_view, std::string_view> cases[] = {
      {""sv, "''"sv},
      {"abc"sv, "'abc'"sv},
      {"it's"sv, "\"it's\""sv},
      {"say \"hi\""sv, "'say \"hi\"'"sv},
      {"both ' and \""sv, "'both \\' and \"'"sv},
      {"a\nb"sv, "'a\\nb'"sv},
      {"tab\there"sv, "'tab\\there'"sv},
      {"cr\r"sv, "'cr\\r'"sv},
      {"back\\slash"sv, "'back\\\\slash'"sv},
      {"m\u00fcller"sv, "'m\u00fcller'"sv},
      {"\u00e9t\u00e9"sv, "'\u00e9t\u00e9'"sv},
      {"nb\u00a0sp"sv, "'nb\\xa0sp'"sv},
      {"zw\u200bsp"sv, "'zw\\u200bsp'"sv},
      {"\x00\x01\x1f\x7f"sv, "'\\x00\\x01\\x1f\\x7f'"sv},
      {"\u0085"sv, "'\\x85'"sv},
      {"\u2028\u2029"sv, "'\\u2028\\u2029'"sv},
      {"emoji \U0001f600"sv, "'emoji \U0001f600'"sv},
      {"\U000e0001tag"sv, "'\\U000e0001tag'"sv},
      {"\ue000pua"sv, "'\\ue000pua'"sv},
      {"\u0378unassigned"sv, "'\\u0378unassigned'"sv},
      {"\u3000ideo"sv, "'\\u3000ideo'"sv},
      {"\u2019quote"sv, "'\u2019quote'"sv},
      {"\x1c\x1d"sv, "'\\x1c\\x1d'"sv},
      {"\\'"sv, "\"\\\\'\""sv},
      {"'\"\\"sv, "'\\'\"\\\\'"sv},
  };
  // Streaming the input names the failing case.
  for (const auto& [in, want] : cases) EXPECT_EQ(py_repr(in), want) << in;
}

// identifier trims the ends, collapses each whitespace run to one blank and cuts the result to the
// limit in code points. A call without a limit uses a default, and 0x1C and U+3000 count as
// whitespace.
TEST(Identifier, CollapsesWhiteSpaceAndLimits) {
  EXPECT_EQ(identifier("  a\n\tb  c ", 40), "a b c");
  EXPECT_EQ(identifier("abcdef", 3), "abc");
  EXPECT_EQ(identifier(" \n\t "), "");
  EXPECT_EQ(identifier("ab cd", 3), "ab ");  // the limit counts the joining blank
  EXPECT_EQ(identifier("\u00e9\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");  // code points, not bytes
  EXPECT_EQ(identifier("a\x1c" "b\u3000c"), "a b c");
  EXPECT_TRUE(is_py_whitespace(0x1F));
  EXPECT_TRUE(is_py_whitespace(0x85));
  EXPECT_FALSE(is_py_whitespace(0x200B));
}

// FAIL after the call catches a silent return instead of the expected throw.
TEST(MakeViolation, UnknownRuleIsAnInternalError) {
  try {
    make_violation("a.tex", 1, 1, "ZOP-NOPE-999", std::nullopt);
    FAIL() << "expected an InternalError";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "unknown rule_id ZOP-NOPE-999");
  }
}

TEST(MakeViolation, FillsFromTheCatalogue) {
  const RuleMeta* meta = lookup("ZOP-STRUCT-004");
  ASSERT_NE(meta, nullptr);
  LineIndex idx = LineIndex::with_offset(U"ab\ncd", 9);
  Violation v = tex_violation("m.Rmd", idx, 3, "ZOP-STRUCT-004", "s");
  EXPECT_EQ(v.file, "m.Rmd");
  EXPECT_EQ(v.line, 11u);
  EXPECT_EQ(v.column, 1u);
  EXPECT_EQ(v.message, meta->title);
  EXPECT_EQ(v.severity, meta->severity);
  EXPECT_EQ(v.suggestion, "s");
  EXPECT_FALSE(v.fix);
  Violation at0 = tex_violation("a.tex", LineIndex::with_offset(U"x", 0), 0, "ZOP-STRUCT-004", std::nullopt);
  EXPECT_EQ(at0.line, 1u);
  EXPECT_EQ(at0.column, 1u);

  bib::Entry e;
  e.line = 0;
  Violation b = entry_violation_with_fix("r.bib", e, "ZOP-BIBTEX-003", "x", Fix{"r", "d", 1, 2});
  EXPECT_EQ(b.line, 1u);
  EXPECT_FALSE(b.column);
  ASSERT_TRUE(b.fix);
  EXPECT_EQ(b.fix->end, 2u);
}

namespace {
// Only the line is set and place stays empty, so span functions must locate the entry by scanning
// the text.
bib::Entry entry_at(uint32_t line) {
  bib::Entry e;
  e.line = line;
  return e;
}
}  // namespace

TEST(BibSpans, EntrySourceSpan) {
  const std::u32string text = U"@a{x,\n t={1}}\n\n@b{y}\n";
  EXPECT_EQ(entry_source_span(text, entry_at(0)), std::make_pair(size_t(0), size_t(15)));
  EXPECT_EQ(entry_source_span(text, entry_at(3)), std::make_pair(size_t(15), text.size()));
  EXPECT_EQ(entry_source_span(text, entry_at(40)), std::make_pair(text.size(), text.size()));
  EXPECT_EQ(entry_source_span(U"", entry_at(0)), std::make_pair(size_t(0), size_t(0)));
}

// Worked example for the first case: "@article{k," and the newline fill offsets 0 to 11 and the
// opening brace is at 22. After two blanks, "My Title" spans 25 to 33. In the quoted case "JASA"
// starts at 21, just after the quote at 20.
TEST(BibSpans, FieldValueSpan) {
  struct Case {
    std::u32string text;
    const char* name;
    const char* value;
    std::optional<std::pair<size_t, size_t>> want;
  };
  const Case cases[] = {
      // capital initial, blanks inside the braces: the span excludes them
      {U"@article{k,\n  Title = {  My Title },\n}\n", "title", "My Title", std::make_pair(size_t(25), size_t(33))},
      // quoted value
      {U"@article{k, journal=\"JASA\"}", "journal", "JASA", std::make_pair(size_t(21), size_t(25))},
      // subtitle does not match title (word boundary); the real title does
      {U"@book{k, subtitle = {X}, title = {X}}", "title", "X", std::make_pair(size_t(34), size_t(35))},
      {U"@book{k, subtitle = {X}}", "title", "X", std::nullopt},
      // value differs
      {U"@book{k, title = {Y}}", "title", "X", std::nullopt},
      // no closing delimiter inside the entry's span
      {U"@book{k, title = {X\n@misc{z}", "title", "X", std::nullopt},
      // the search stays inside the entry's own block
      {U"@book{k}\n@misc{z, title={X}}", "title", "X", std::nullopt},
      // non-ASCII before the value: positions are code points
      {U"@book{k, note={\u00e9}, title={X}}", "title", "X", std::make_pair(size_t(26), size_t(27))},
  };
  for (const Case& c : cases) EXPECT_EQ(field_value_span(c.text, entry_at(0), c.name, c.value), c.want) << c.name;
}

// The value never matches. A search that rescanned to the shared closing brace from each of the
// 20000 openings would do work growing with the square of that count, and the test relies on the
// call finishing promptly.
TEST(BibSpans, FieldValueSpanIsLinearOnNestedCandidates) {
  // Thousands of candidate assignments sharing one closing brace.
  std::u32string text = U"@misc{k, ";
  for (int i = 0; i < 20000; ++i) text += U"title={";
  text += U"x}}";
  EXPECT_EQ(field_value_span(text, entry_at(0), "title", "nothing"), std::nullopt);
}

// bib::parse records a place for each entry; clearing it leaves only the scan. Both paths must
// agree for every entry, including after CR and CRLF line ends.
TEST(BibSpans, RecordedPlacesGiveTheSameSpansAsTheScan) {
  // Entries at line starts, indented, sharing a line, after blank lines,
  // after an '@' inside a value, and an '@' right after a line start.
  const char* texts[] = {
      "@a{x,\n t={1}}\n\n@b{y}\n",
      "  @misc{a, t={1}} @Book{b, t={2}}\n@misc{c}",
      "\n\n@misc{a, note={x\n@y}}\n\n\n@misc{b}",
      " @@misc{a}\n@misc{b}@misc{c}\n",
      "@misc{a}\r\n@misc{b}\r@misc{c}",
  };
  for (const char* text : texts) {
    const std::u32string chars = utf8_decode(text);
    const bib::Library lib = bib::parse(text);
    ASSERT_FALSE(lib.entries.empty()) << text;
    for (const bib::Entry& e : lib.entries) {
      ASSERT_TRUE(e.place) << text;
      bib::Entry unplaced = e;
      unplaced.place.reset();
      EXPECT_EQ(entry_source_span(chars, e), entry_source_span(chars, unplaced)) << text << " / " << e.key;
    }
  }
}

// The first entry is 21 code points long and the second starts at 22. Each X sits 18 code points
// into its entry, which gives 18 and 40.
TEST(BibSpans, FieldValueSpanStaysInItsOwnEntry) {
  // Both entries share the line, so both share its span; each fix must land
  // in its own entry's value.
  const std::string text = "@misc{a, title = {X}} @misc{b, title = {X}}";
  const std::u32string chars = utf8_decode(text);
  const bib::Library lib = bib::parse(text);
  ASSERT_EQ(lib.entries.size(), 2u);
  EXPECT_EQ(field_value_span(chars, lib.entries[0], "title", "X"), std::make_pair(size_t(18), size_t(19)));
  EXPECT_EQ(field_value_span(chars, lib.entries[1], "title", "X"), std::make_pair(size_t(40), size_t(41)));
  // Nor does a search reach text after the entry's closer.
  const std::string tail = "@misc{a}\ntitle = {X}\n";
  // "title = {X}" lies on the line after the entry's closing brace, so no span is found.
  EXPECT_EQ(field_value_span(utf8_decode(tail), bib::parse(tail).entries.at(0), "title", "X"), std::nullopt);
}

namespace {
// Entries get only a key and consecutive 0-based lines, which is enough for matching citations;
// results come back in library order.
bib::Library library_of(std::initializer_list<const char*> keys) {
  bib::Library lib;
  uint32_t line = 0;
  for (const char* k : keys) {
    bib::Entry e;
    e.key = k;
    e.line = line++;
    lib.entries.push_back(e);
  }
  return lib;
}

std::vector<std::string> keys_of(const std::vector<const bib::Entry*>& entries) {
  std::vector<std::string> out;
  for (const bib::Entry* e : entries) out.push_back(e->key);
  return out;
}
}  // namespace

// Keys match the library case-insensitively. Key lists split at commas, with empty pieces such as
// the trailing one dropped. Optional bracket arguments are skipped, so \cite[see][]{nokey} yields
// nothing.
TEST(ReferencedEntries, CitedKeysAndStars) {
  const bib::Library lib = library_of({"Smith2020", "jones", "", "other"});
  struct Case {
    const char* tex;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"\\citep[p.~5]{smith2020}", {"Smith2020"}},               // case-insensitive; the note is no key
      {"\\citet{ jones , smith2020 ,}", {"Smith2020", "jones"}},   // pieces trimmed, library order
      {"\\nocite{*}", {"Smith2020", "jones", "", "other"}},       // a star cites everything
      {"\\cite[see][]{nokey}", {}},
      {"\\textbf{other}", {}},
  };
  for (const Case& c : cases) {
    const ParsedTex doc = parse_tex_source(c.tex);
    // The parsed nodes form the only element of the Slots vector passed in.
    EXPECT_EQ(keys_of(referenced_entries(lib, std::vector<Slots>{doc.nodes})), c.want) << c.tex;
  }
  // Without LaTeX sources every entry counts.
  EXPECT_EQ(keys_of(referenced_entries(lib, std::vector<Slots>{})).size(), 4u);
}

// equation_identifier returns a non-blank \label's text. Otherwise it returns the body with
// whitespace collapsed and cut to 40 code points, and a blank label stays in that excerpt. In the
// align case the excerpt ends before the row break. The 43-character digit line keeps its first
// 40, and an empty body gives "".
TEST(EquationIdentifier, LabelOrBodyExcerpt) {
  struct Case {
    const char* tex;
    const char* want;
  };
  const Case cases[] = {
      {"\\begin{equation}\n  y = f(x)\n  \\label{eq:model}\n\\end{equation}", "eq:model"},
      {"\\begin{align}\n  a &= b \\\\\n  c &= d\n\\end{align}", "a &= b"},
      {"\\begin{equation}\\label{ }\n  y\n  =\n  x\n\\end{equation}", "\\label{ } y = x"},
      {"\\begin{equation}\n  1234567890 1234567890 1234567890 1234567890 12345\n\\end{equation}",
       "1234567890 1234567890 1234567890 1234567"},
      {"\\begin{equation}\\end{equation}", ""},
  };
  for (const Case& c : cases) {
    const ParsedTex doc = parse_tex_source(c.tex);
    // ASSERT stops the case before equation_identifier receives a node of another kind.
    ASSERT_EQ(doc.nodes[0].kind, NodeKind::Environment) << c.tex;
    EXPECT_EQ(equation_identifier(doc.nodes[0], doc.chars), c.want) << c.tex;
  }
}
