// The writer must match Python's json.dumps byte for byte; the expected texts
// below were produced by CPython's json module.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json_output/json_writer.hpp"

using zop::json::Writer;

namespace {
// One scalar written on its own.
template <class T>
std::string write(const T& v, bool ensure_ascii = true) {
  std::string out;
  Writer(out, 2, ensure_ascii).value(v);
  return out;
}
}  // namespace

TEST(JsonWriter, StringsEscapeLikePython) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"line\nfeed\r\t\b\f", R"("line\nfeed\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", R"("\u007f")"},
      {"na\u00efve \u201cquote\u201d", R"("na\u00efve \u201cquote\u201d")"},
      {"\U0001F600", R"("\ud83d\ude00")"},
      {"\U0010FFFF", R"("\udbff\udfff")"},
      {"/solidus/", R"("/solidus/")"},
      {"\uFFFD", R"("\ufffd")"},
      {"\u2028", R"("\u2028")"},
      // Malformed UTF-8 never reaches the writer from the binding, but must
      // still produce valid output rather than garbage: one U+FFFD per bad byte.
      {"a\xff" "b", R"("a\ufffdb")"},
      {"\xe2\x80", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.in), c.out) << c.in;
}

TEST(JsonWriter, EscapesFoundAtEveryOffsetOfALongRun) {
  // Plain runs are scanned many bytes at a time: a byte needing an escape
  // must be found wherever it falls in or after such a block.
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"},
      {"\x7f", "\\u007f"}, {"\u00e9", "\\u00e9"}, {" ", " "}};
  for (const auto& [raw, escaped] : specials)
    for (size_t at = 0; at < 40; ++at) {
      const std::string head(at, 'x'), tail(40 - at, 'y');
      EXPECT_EQ(write(head + raw + tail), "\"" + head + escaped + tail + "\"") << at;
    }
}

TEST(JsonWriter, NonAsciiKeptRawWithoutEnsureAscii) {
  EXPECT_EQ(write("\u00e9\U0001F600\x7f\n\x01", false), "\"\u00e9\U0001F600\x7f\\n\\u0001\"");
}

TEST(JsonWriter, FloatsUsePythonRepr) {
  struct Case {
    double in;
    const char* out;
  };
  const Case cases[] = {
      {80.0, "80.0"},
      {93.3, "93.3"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-5, "1.5e-05"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {12.5, "12.5"},
      {-2.75, "-2.75"},
      {1e22, "1e+22"},
      {9999999999999998.0, "9999999999999998.0"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.in), c.out) << c.out;
}

TEST(JsonWriter, ScalarsAndIntegers) {
  EXPECT_EQ(write(nullptr), "null");
  EXPECT_EQ(write(true), "true");
  EXPECT_EQ(write(false), "false");
  EXPECT_EQ(write(int64_t(-42)), "-42");
  EXPECT_EQ(write(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(write(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(write(std::optional<uint32_t>()), "null");
  EXPECT_EQ(write(std::optional<uint32_t>(7)), "7");
  std::string out;
  Writer(out).array().end();
  Writer(out).object().end();
  EXPECT_EQ(out, "[]{}");
}

namespace {
// {"B": true, "a": {}, "b": [1, {"x": []}], "c": null, "z": "é", "é": 1},
// written in the order of `keys_sorted` or in another order.
std::string sample(int indent, bool keys_sorted) {
  std::string out;
  Writer w(out, indent);
  w.object();
  auto b = [&] { w.key("b").array().value(1).object().key("x").array().end().end().end(); };
  auto a = [&] { w.key("a").object().end(); };
  if (keys_sorted) {
    w.field("B", true);
    a();
    b();
  } else {
    b();
    a();
  }
  w.field("c", nullptr).field("z", "\u00e9").field("\u00e9", 1);
  w.end();
  return out;
}
}  // namespace

TEST(JsonWriter, IndentedLayout) {
  EXPECT_EQ(sample(2, true),
            "{\n"
            "  \"B\": true,\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": []\n"
            "    }\n"
            "  ],\n"
            "  \"c\": null,\n"
            "  \"z\": \"\\u00e9\",\n"
            "  \"\\u00e9\": 1\n"
            "}");
}

TEST(JsonWriter, CompactAndZeroIndentForms) {
  EXPECT_EQ(sample(-1, false), R"({"b": [1, {"x": []}], "a": {}, "c": null, "z": "\u00e9", "\u00e9": 1})");
  EXPECT_EQ(sample(0, false), "{\n\"b\": [\n1,\n{\n\"x\": []\n}\n],\n\"a\": {},\n\"c\": null,\n\"z\": \"\\u00e9\",\n\"\\u00e9\": 1\n}");
}

TEST(JsonWriter, DeepNestingDoesNotRecurse) {
  constexpr int kDepth = 2000;  // the indentation alone grows with the square of the depth
  std::string s;
  Writer w(s);
  for (int i = 0; i < kDepth; ++i) w.array();
  w.value(7);
  for (int i = 0; i < kDepth; ++i) w.end();
  EXPECT_EQ(s.front(), '[');
  EXPECT_EQ(s.back(), ']');
  EXPECT_NE(s.find(std::string(size_t(2 * kDepth), ' ') + "7"), std::string::npos);
}

TEST(JsonWriter, KeysIndentAtAnyDepth) {
  // Shallow keys are written in one piece, deep ones the long way: both
  // must indent alike.
  constexpr int kDepth = 40;
  std::string s, want;
  Writer w(s);
  for (int i = 0; i < kDepth; ++i) {
    w.object().key("k" + std::to_string(i));
    want += "{\n" + std::string(size_t(2 * (i + 1)), ' ') + "\"k" + std::to_string(i) + "\": ";
  }
  w.value(1);
  want += "1";
  for (int i = kDepth; i > 0; --i) {
    w.end();
    want += "\n" + std::string(size_t(2 * (i - 1)), ' ') + "}";
  }
  EXPECT_EQ(s, want);
}

TEST(JsonWriter, DrainedPiecesMakeTheSameText) {
  auto write_sample = [](std::string& out, std::vector<std::string>* pieces) {
    Writer w(out);
    if (pieces) w.drain_into([pieces](std::string& text) { pieces->push_back(std::move(text)); text.clear(); }, 8);
    w.object().key("items").array();
    for (int i = 0; i < 5; ++i) w.object().field("n", i).field("s", "\u00e9x").end();
    w.end().field("z", nullptr).end();
  };
  std::string whole;
  write_sample(whole, nullptr);
  std::string rest;
  std::vector<std::string> pieces;
  write_sample(rest, &pieces);
  EXPECT_GT(pieces.size(), 4u);
  std::string joined;
  for (const auto& p : pieces) joined += p;
  EXPECT_EQ(joined + rest, whole);
}
