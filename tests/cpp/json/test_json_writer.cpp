// The writer must match Python's json.dumps byte for byte; the expected texts
// below were produced by CPython's json module.
#include <gtest/gtest.h>

#include <limits>

#include "json_output/json_value.hpp"

using zop::json::Array;
using zop::json::Object;
using zop::json::Value;
using zop::json::write;
using zop::json::WriteOptions;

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
  for (const auto& c : cases) EXPECT_EQ(write(Value(c.in)), c.out) << c.in;
}

TEST(JsonWriter, NonAsciiKeptRawWithoutEnsureAscii) {
  WriteOptions opt;
  opt.ensure_ascii = false;
  EXPECT_EQ(write(Value("\u00e9\U0001F600\x7f\n\x01"), opt), "\"\u00e9\U0001F600\x7f\\n\\u0001\"");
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
  for (const auto& c : cases) EXPECT_EQ(write(Value(c.in)), c.out) << c.out;
}

TEST(JsonWriter, ScalarsAndIntegers) {
  EXPECT_EQ(write(Value()), "null");
  EXPECT_EQ(write(Value(true)), "true");
  EXPECT_EQ(write(Value(false)), "false");
  EXPECT_EQ(write(Value(int64_t(-42))), "-42");
  EXPECT_EQ(write(Value(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(write(Value(Array{})), "[]");
  EXPECT_EQ(write(Value(Object{})), "{}");
}

namespace {
Value sample() {
  return Value(Object{
      {"b", Array{1, Object{{"x", Array{}}}}},
      {"a", Object{}},
      {"c", nullptr},
      {"B", true},
      {"\u00e9", 1},
      {"z", "\u00e9"},
  });
}
}  // namespace

TEST(JsonWriter, IndentedSortedLayout) {
  EXPECT_EQ(write(sample()),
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

TEST(JsonWriter, InsertionOrderAndCompactForms) {
  Value v(Object{{"b", Array{1, Object{{"x", Array{}}}}}, {"a", Object{}}});
  WriteOptions compact;
  compact.indent = -1;
  compact.sort_keys = false;
  EXPECT_EQ(write(v, compact), R"({"b": [1, {"x": []}], "a": {}})");
  WriteOptions zero;
  zero.indent = 0;
  zero.sort_keys = false;
  EXPECT_EQ(write(v, zero), "{\n\"b\": [\n1,\n{\n\"x\": []\n}\n],\n\"a\": {}\n}");
}

TEST(JsonWriter, DeepNestingDoesNotRecurse) {
  // A chain of single-element arrays (kept moderate: the tree's own
  // destructor is recursive, the writer is not).
  constexpr int kDepth = 2000;
  Value v(int64_t(7));
  for (int i = 0; i < kDepth; ++i) {
    Array a;
    a.push_back(std::move(v));
    v = Value(std::move(a));
  }
  std::string s = write(v);
  EXPECT_EQ(s.front(), '[');
  EXPECT_EQ(s.back(), ']');
  EXPECT_NE(s.find(std::string(size_t(2 * kDepth), ' ') + "7"), std::string::npos);
}
