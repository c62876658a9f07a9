#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "regex/regex.hpp"
#include "report/report.hpp"

using namespace zop;

namespace {

using Span = std::pair<size_t, size_t>;

std::vector<Span> spans(const Regex& re, std::string_view s) {
  std::vector<Span> out;
  for (const Match& m : re.find_all(s)) out.emplace_back(m.start(), m.end());
  return out;
}

std::string first(const Regex& re, std::string_view s) {
  Match m;
  return re.search(s, m) ? std::string(m.str(s)) : std::string("<none>");
}

}  // namespace

TEST(Regex, Semantics) {
  struct Case { const char* pattern; const char* subject; const char* want; };
  const Case cases[] = {
      // Unicode classes and word boundaries.
      {R"(\s+)", "a\xE2\x80\x83\xC2\xA0" "b", "\xE2\x80\x83\xC2\xA0"},  // em space, no-break space
      {R"(\d+)", "x\xD9\xA3\xD9\xA4y", "\xD9\xA3\xD9\xA4"},              // Arabic-Indic digits
      {R"(\w+)", "--\xC3\xA9t\xC3\xA9--", "\xC3\xA9t\xC3\xA9"},
      {R"(\bst\b)", "\xC3\xA9st", "<none>"},  // é is a letter: no boundary before "st"
      {R"(\b\w)", "\xC3\xA9t\xC3\xA9", "\xC3\xA9"},
      {R"([^\W\d]+)", "42\xC3\x9F" "a1", "\xC3\x9F" "a"},
      // Inline flags.
      {R"((?i)stra\x{DF}e)", "STRA\xC3\x9F" "E", "STRA\xC3\x9F" "E"},
      {R"((?i)\x{E9}t\x{E9})", "\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89"},
      {R"((?m)^b$)", "a\nb\nc", "b"},
      {R"(^b$)", "a\nb\nc", "<none>"},
      {R"((?s)a.b)", "a\nb", "a\nb"},
      {R"(a.b)", "a\nb", "<none>"},
      // Ends: `$` only at the very end without (?m); \z likewise.
      {R"(a$)", "a\n", "<none>"},
      {R"((?m)a$)", "a\n", "a"},
      {R"(a\z)", "a\n", "<none>"},
      {R"(a\z)", "ba", "a"},
      {R"(a\Z)", "a\n", "a"},
      // Lazy quantifiers and leftmost-first alternation.
      {R"(a.*?b)", "aXbYb", "aXb"},
      {R"(a.*b)", "aXbYb", "aXbYb"},
      {R"(a|ab)", "ab", "a"},
      {R"(ab|a)", "ab", "ab"},
      {R"((?:x|xy)z)", "xyz", "xyz"},
      // Code points written as \x{...}.
      {R"(\x{2019})", "it\xE2\x80\x99s", "\xE2\x80\x99"},
      {R"([\x{2013}\x{2014}])", "a\xE2\x80\x94" "b", "\xE2\x80\x94"},
  };
  for (const auto& c : cases) EXPECT_EQ(first(Regex(c.pattern), c.subject), c.want) << c.pattern;
}

TEST(Regex, NamedGroupsAndOffsets) {
  Regex re(R"((?P<year>\d{4})-(?<month>\d\d)(?:-(?P<day>\d\d))?)");
  EXPECT_EQ(re.capture_count(), 3);
  EXPECT_EQ(re.group_index("year"), 1);
  EXPECT_EQ(re.group_index("month"), 2);
  EXPECT_EQ(re.group_index("day"), 3);
  EXPECT_EQ(re.group_index("nope"), -1);
  std::string s = "\xC3\xA9: 2024-05";
  Match m;
  ASSERT_TRUE(re.search(s, m));
  EXPECT_EQ(m.start(), 4u);  // bytes: "é" is two
  EXPECT_EQ(m.str(s, re.group_index("year")), "2024");
  EXPECT_EQ(m.str(s, 2), "05");
  EXPECT_FALSE(m.matched(3));
  EXPECT_EQ(m.start(3), Match::npos);
  EXPECT_EQ(m.str(s, 3), "");
  EXPECT_FALSE(m.matched(9));
}

TEST(Regex, AnchoredForms) {
  Regex re(R"(\d+)");
  Match m;
  EXPECT_FALSE(re.match_at("a12", m, 0));
  ASSERT_TRUE(re.match_at("a12", m, 1));
  EXPECT_EQ(m.end(), 3u);
  EXPECT_TRUE(re.full_match("123"));
  EXPECT_FALSE(re.full_match("123 "));
  EXPECT_FALSE(Regex("a|ab").full_match("abc"));
  EXPECT_TRUE(Regex("a|ab").full_match("ab"));  // backtracks into the second branch
  // Look-behind sees the text before the start offset.
  Regex lb(R"((?<=x)\d)");
  ASSERT_TRUE(lb.search("x1y2", m, 1));
  EXPECT_EQ(m.start(), 1u);
  EXPECT_FALSE(lb.search("x1y2", m, 2));
  EXPECT_FALSE(re.search("12", m, 3));  // past the end
}

TEST(Regex, ShortSubjectsAndMultiByteCharacters) {
  // A pattern of three characters matches three 2-byte characters (6 bytes)
  // and never fewer characters, wherever the search starts.
  Regex re("\xC3\xA9.\xC3\xA9");
  Match m;
  EXPECT_TRUE(re.search("\xC3\xA9\xC3\xA9\xC3\xA9", m));
  EXPECT_FALSE(re.search("\xC3\xA9\xC3\xA9", m));
  EXPECT_FALSE(re.search("x\xC3\xA9\xC3\xA9\xC3\xA9", m, 3));
  EXPECT_TRUE(Regex("(?<=ab)c").search("abc", m, 2));  // look-behind needs no length after the start
  EXPECT_EQ(m.start(), 2u);
}

TEST(Regex, FindAllStepsLikePython) {
  // Reference values are what Python's re.finditer / re.sub give.
  EXPECT_EQ(spans(Regex("x*"), "abxd"), (std::vector<Span>{{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 4}}));
  EXPECT_EQ(spans(Regex("|a"), "a"), (std::vector<Span>{{0, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(spans(Regex(""), "\xC3\xA9\xE2\x82\xAC"), (std::vector<Span>{{0, 0}, {2, 2}, {5, 5}}));
  EXPECT_EQ(spans(Regex(R"(\b)"), "ab cd"), (std::vector<Span>{{0, 0}, {2, 2}, {3, 3}, {5, 5}}));
  EXPECT_EQ(spans(Regex("a+"), "aa-a"), (std::vector<Span>{{0, 2}, {3, 4}}));
  EXPECT_EQ(Regex("x*").replace_all("abxd", "-"), "-a-b--d-");
  EXPECT_EQ(Regex(R"(\s+)").replace_all("a \t b\xE2\x80\x83" "c", " "), "a b c");
  EXPECT_TRUE(Regex("z").find_all("").empty());
  EXPECT_EQ(spans(Regex("z*"), ""), (std::vector<Span>{{0, 0}}));
}

TEST(Regex, PathologicalPatternsGiveNoMatch) {
  // Exponential backtracking is cut off by the match limit and read as "no match".
  Regex re(R"((a+)+$)");
  std::string s(30, 'a');
  s += 'b';
  Match m;
  EXPECT_FALSE(re.search(s, m));
  EXPECT_TRUE(re.find_all(s).empty());
  // The wrapper stays usable after a limit was hit.
  EXPECT_TRUE(re.search("aaa", m));
  Regex nested(R"((x+x+)+y)");
  EXPECT_FALSE(nested.contains(std::string(5000, 'x')));
  // A deeply recursive pattern on a long subject: no crash, a definite answer.
  Regex rec(R"((?:a|b)*c)");
  EXPECT_FALSE(rec.contains(std::string(200000, 'a')));
}

TEST(Regex, OffsetsInsideACharacterAreSafe) {
  std::string s = "\xC3\xA9" "x\xC3\xA9";
  Regex re("x|\xC3\xA9");
  Match m;
  ASSERT_TRUE(re.search(s, m, 1));  // moves on to the next character
  EXPECT_EQ(m.start(), 2u);
  EXPECT_FALSE(re.match_at(s, m, 1));
  EXPECT_FALSE(re.match_at(s, m, 4));
}

TEST(Regex, BadPatternIsAProgrammingError) {
  EXPECT_THROW(Regex("(unclosed"), InternalError);
  EXPECT_THROW(Regex(R"(\u{2019})"), InternalError);
}

TEST(Regex, SharedAcrossThreads) {
  static const Regex WORD_RE(R"(\w+)");
  std::vector<std::thread> threads;
  std::vector<size_t> counts(4);
  for (size_t t = 0; t < counts.size(); ++t)
    threads.emplace_back([&, t] {
      std::string text;
      for (int i = 0; i < 2000; ++i) text += "w\xC3\xB6rd ";
      counts[t] = WORD_RE.find_all(text).size();
    });
  for (auto& th : threads) th.join();
  for (size_t c : counts) EXPECT_EQ(c, 2000u);
}
