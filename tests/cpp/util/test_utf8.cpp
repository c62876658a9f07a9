// Code-point counts of UTF-8 text: its length, and the byte -> code point
// map that rules use on pattern matches.
#include <gtest/gtest.h>

#include <string>

#include "util/utf8.hpp"

using namespace zop;

TEST(Utf8Length, CountsCodePointsAcrossBlocks) {
  // Characters of one to four bytes, in runs long enough to cross the map's
  // blocks at every alignment, and a stray continuation byte.
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x80\x93", "\xF0\x9F\x98\x80", "\x80"};
  for (const std::string& lead : pieces) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += lead + pieces[i % 5];
    const ByteToCp to_cp(text);
    size_t cp = 0;
    for (size_t b = 0; b <= text.size(); ++b) {
      if (b == text.size() || (static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) {
        ASSERT_EQ(to_cp(b), cp) << "byte " << b;
        ++cp;
      }
    }
    EXPECT_EQ(to_cp(text.size() + 5), cp - 1);  // past the end: the length
    EXPECT_EQ(utf8_length(text), cp - 1);
  }
}
