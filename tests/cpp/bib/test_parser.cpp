#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bib/model.hpp"

using zop::bib::Entry;
using zop::bib::Library;
using zop::bib::parse;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields fields_of(const Entry& e) {
  Fields out;
  for (const auto& f : e.fields) out.emplace_back(f.name, f.value);
  return out;
}

std::vector<std::string> keys_of(const Library& lib) {
  std::vector<std::string> out;
  for (const auto& e : lib.entries) out.push_back(e.key);
  return out;
}

}  // namespace

TEST(BibParser, EntryShape) {
  Library lib = parse("@Article{Key1, Title = {A {B} c}, year = 2020}");
  ASSERT_EQ(lib.entries.size(), 1u);
  const Entry& e = lib.entries[0];
  EXPECT_EQ(e.key, "Key1");
  EXPECT_EQ(e.entry_type, "article");
  EXPECT_EQ(e.line, 0u);
  EXPECT_EQ(fields_of(e), (Fields{{"Title", "A {B} c"}, {"year", "2020"}}));
  ASSERT_NE(e.field("TITLE"), nullptr);
  EXPECT_EQ(e.field("title")->value, "A {B} c");
  EXPECT_EQ(e.field("journal"), nullptr);
}

// One field value per row: the text after "@misc{k, f = " and its expansion.
TEST(BibParser, FieldValues) {
  struct Case {
    const char* prelude;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"@string{jn = \"Journal\"}", "jn # \" X\"", "Journal X"},
      {"@string{jn = \"Journal\"}", "JN", "Journal"},               // abbreviation lookup ignores case
      {"@STRING{JN = {Journal}}", "jn", "Journal"},                 // so does the definition
      {"", "jan", "jan"},                                           // undefined: kept as written
      {"", "\"He said \\\"hi\\\"\"", "He said \"hi\""},
      {"", "{a \\\"o b\\\\c}", "a \"o b\\\\c"},                    // only backslash-quote is unescaped
      {"", "\"\"", ""},
      {"", "\"a\" # {b} # 12", "ab12"},
      {"", "  {  padded  }  ", "padded"},
      {"", "\"{\" # \"}\"", "{}"},                                  // braces inside quotes are not tracked
      {"@string{a = \"1\"} @string{a = \"2\"}", "a", "2"},          // a later definition replaces
      {"@string{a = \"x\"} @string{b = a # a}", "b # a", "xxx"},    // definitions may use earlier ones
      {"@string{a = \"1\", b = \"2\"}", "b", "b"},                  // only the first definition of a block
      {"@string(p = {paren})", "p", "paren"},
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.prelude) + "\n@misc{k, f = " + c.value + "}";
    Library lib = parse(text);
    ASSERT_EQ(lib.entries.size(), 1u) << text;
    ASSERT_EQ(lib.entries[0].fields.size(), 1u) << text;
    EXPECT_EQ(lib.entries[0].fields[0].value, c.expected) << text;
  }
}

TEST(BibParser, DuplicateFieldsLastWinsAndMovesToEnd) {
  Library lib = parse("@misc{k, title = {A}, year = 1, TITLE = {B}, Year = 2, title = {C}, note = n}");
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(fields_of(lib.entries[0]), (Fields{{"Year", "2"}, {"title", "C"}, {"note", "n"}}));
  ASSERT_EQ(lib.duplicate_fields.size(), 1u);
  EXPECT_EQ(lib.duplicate_fields[0].names, (std::vector<std::string>{"title", "year"}));
  EXPECT_EQ(fields_of(lib.duplicate_fields[0].entry), fields_of(lib.entries[0]));
}

TEST(BibParser, DuplicateKeys) {
  Library lib = parse(
      "@article{smith2020, title={first}}\n"
      "@book{smith2020, title={second}, title={again}}\n"
      "@book{Smith2020}\n"
      "@misc{, a={1}}\n@misc{ , a={2}}\n");
  EXPECT_EQ(keys_of(lib), (std::vector<std::string>{"smith2020", "Smith2020", "", ""}));
  ASSERT_EQ(lib.duplicate_keys.size(), 1u);
  EXPECT_EQ(lib.duplicate_keys[0].key, "smith2020");
  EXPECT_EQ(lib.duplicate_keys[0].entry.entry_type, "book");
  EXPECT_EQ(lib.duplicate_keys[0].entry.line, 1u);
  // The repeated block's duplicate field is not recorded.
  EXPECT_TRUE(lib.duplicate_fields.empty());
}

// Enough keys for the key table to grow several times, and an entry with
// more field names than the short name list holds between plain ones: the
// lists the reader keeps between entries must not carry anything over.
TEST(BibParser, ManyEntriesKeepKeysAndFieldsApart) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "@misc{k" + std::to_string(i) + ", n = {" + std::to_string(i) + "}}\n";
  text += "@misc{wide";
  for (int i = 0; i < 40; ++i) text += ", f" + std::to_string(i) + " = {" + std::to_string(i) + "}";
  text += ", f3 = {again}}\n@misc{k999, n = {late}}\n@misc{k0}\n@misc{after, n = {x}}\n";
  const Library lib = parse(text);
  ASSERT_EQ(lib.entries.size(), 1002u);
  EXPECT_EQ(fields_of(lib.entries[500]), (Fields{{"n", "500"}}));
  EXPECT_EQ(lib.entries[1000].key, "wide");
  EXPECT_EQ(lib.entries[1000].fields.size(), 40u);
  EXPECT_EQ(lib.entries[1000].fields.back().value, "again");
  EXPECT_EQ(fields_of(lib.entries[1001]), (Fields{{"n", "x"}}));
  ASSERT_EQ(lib.duplicate_keys.size(), 2u);
  EXPECT_EQ(lib.duplicate_keys[0].key, "k999");
  EXPECT_EQ(fields_of(lib.duplicate_keys[0].entry), (Fields{{"n", "late"}}));
  EXPECT_EQ(lib.duplicate_keys[1].key, "k0");
  ASSERT_EQ(lib.duplicate_fields.size(), 1u);
  EXPECT_EQ(lib.duplicate_fields[0].names, (std::vector<std::string>{"f3"}));
}

TEST(BibParser, BlocksAndSkipping) {
  Library lib = parse(
      "free text @ not a block\n"
      "@comment{@article{hidden, title={x}}}\n"
      "@preamble{\"\\newcommand{\\x}{y}\"}\n"
      "@misc(key, note = \"x\")\n"
      "@misc{bare}\n"
      "@misc{, title={x}}\n"
      "@Book {spaced, a = 1}\n"
      "@ {untyped}\n"
      "@ Book{not_a_block}\n"
      "user@example.org\n");
  EXPECT_EQ(keys_of(lib), (std::vector<std::string>{"key", "bare", "", "spaced", "untyped"}));
  EXPECT_EQ(lib.entries[0].line, 3u);
  EXPECT_EQ(fields_of(lib.entries[0]), (Fields{{"note", "x"}}));
  EXPECT_TRUE(lib.entries[1].fields.empty());
  EXPECT_EQ(fields_of(lib.entries[2]), (Fields{{"title", "x"}}));
  EXPECT_EQ(lib.entries[3].entry_type, "book");
  // The type is the run of letters right after '@', here empty.
  EXPECT_EQ(lib.entries[4].entry_type, "");
}

TEST(BibParser, MalformedMaterialIsAbsorbed) {
  struct Case {
    const char* text;
    Fields expected;
  };
  const Case cases[] = {
      {"@misc{k, a = 1, b 2, c = 3}", {{"a", "1"}}},                  // a field without '=' ends the list
      {"@misc{k, a = \"open, b = 2}", {{"a", ""}}},                  // unterminated quote: partial value
      {"@misc{k, a = x # \"open, b = 2}", {{"a", "x"}}},
      {"@misc{k, a = , b = 2}", {{"a", ""}, {"b", "2"}}},            // an empty value
      {"@misc{k, a = 1 b = 2}", {{"a", "1"}}},
      {"@misc{k, a = 1,}", {{"a", "1"}}},
      {"@misc(k, a = {x) y}, b = 2)", {{"a", ""}}},                  // a value never reaches past its block
      {"@misc{k, a = \"x\"}", {{"a", "x"}}},
      {"@misc{k, a = \"}", {{"a", ""}}},                             // a quote right before the closer
  };
  for (const Case& c : cases) {
    Library lib = parse(c.text);
    ASSERT_EQ(lib.entries.size(), 1u) << c.text;
    EXPECT_EQ(fields_of(lib.entries[0]), c.expected) << c.text;
  }
}

TEST(BibParser, UnterminatedBlockEndsParsing) {
  Library lib = parse("@misc{a}\n@misc{b, title = {x}\n@misc{c}\n");
  EXPECT_EQ(keys_of(lib), (std::vector<std::string>{"a"}));
}

TEST(BibParser, LinesCountLineFeedsOnly) {
  Library lib = parse("\n\n@misc{a}\r\n@misc{b}\r@misc{c}\n\n\n@misc{d,\n x = {\n}}@misc{e}");
  std::vector<uint32_t> lines;
  for (const auto& e : lib.entries) lines.push_back(e.line);
  EXPECT_EQ(lines, (std::vector<uint32_t>{2, 3, 3, 6, 8}));
}

TEST(BibParser, UnicodeWhiteSpaceAndCodePoints) {
  // U+00A0 and U+3000 are white space; keys and values keep other characters intact.
  Library lib = parse("@misc{\u00A0Müller\u3000, title =\u2003{Ünïcödé \u201cq\u201d}\u00A0}");
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.entries[0].key, "Müller");
  EXPECT_EQ(fields_of(lib.entries[0]), (Fields{{"title", "Ünïcödé \u201cq\u201d"}}));
}

TEST(BibParser, HostileInputStaysBounded) {
  const size_t n = 100000;
  EXPECT_TRUE(parse(std::string(n, '@')).entries.empty());
  EXPECT_TRUE(parse(std::string(n, '{')).entries.empty());

  std::string at_open;
  for (size_t i = 0; i < n; ++i) at_open += "@{";
  EXPECT_TRUE(parse(at_open).entries.empty());

  // Parenthesised blocks whose brace values never close inside the block.
  std::string parens;
  for (size_t i = 0; i < n / 10; ++i) parens += "@a(k,t={)";
  parens += std::string(n / 10, '}');
  Library lib = parse(parens);
  EXPECT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.duplicate_keys.size(), n / 10 - 1);

  // Self-doubling abbreviations: memory stays bounded, expansion stops.
  std::string doubling = "@string{a = \"xxxxxxxxxxxxxxxx\"}";
  for (int i = 0; i < 64; ++i) doubling += "@string{a = a # a}";
  doubling += "@misc{k, t = a}";
  lib = parse(doubling);
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_LT(lib.entries[0].fields[0].value.size(), size_t(64) << 20);

  // Many distinct fields, then one name repeated many times.
  std::string wide = "@misc{k";
  for (size_t i = 0; i < n / 2; ++i) wide += ", f" + std::to_string(i) + " = 1";
  for (size_t i = 0; i < n / 2; ++i) wide += ", f0 = 2";
  wide += "}";
  lib = parse(wide);
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.entries[0].fields.size(), n / 2);
  EXPECT_EQ(lib.entries[0].fields.back().name, "f0");
  EXPECT_EQ(lib.duplicate_fields.at(0).names, (std::vector<std::string>{"f0"}));

  const char raw[] = "@misc{k\0, t = {a\0b}}";
  std::string nul(raw, sizeof raw - 1);
  lib = parse(nul);
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.entries[0].key, std::string("k\0", 2));
  EXPECT_EQ(lib.entries[0].fields[0].value, std::string("a\0b", 3));
}
