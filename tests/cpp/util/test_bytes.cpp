#include <gtest/gtest.h>

#include <string>

#include "util/bytes.hpp"

using namespace zop;

TEST(FindAnyByte, FindsTheFirstWantedByteAtEveryOffset) {
  static constexpr std::array<char, 3> kSet = {'(', '}', '\n'};
  for (char wanted : kSet)
    for (size_t at = 0; at < 40; ++at) {
      // Bytes above 0x7F and near misses must not stop the scan.
      std::string text(40, 'x');
      text[at / 2] = '\xA8';  // '(' | 0x80
      text[at] = wanted;
      text += "(";  // a later hit never wins over the first
      const auto* s = reinterpret_cast<const unsigned char*>(text.data());
      EXPECT_EQ(find_any_byte(s, 0, text.size(), kSet), at) << at;
      EXPECT_EQ(find_any_byte(s, at + 1, 40, kSet), 40u);  // none before the end given
    }
}
