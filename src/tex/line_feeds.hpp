// The line feeds of a text, recorded once and shared by every line index of it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "util/utf8.hpp"

namespace zop {

// The code-point positions of a text's line feeds, ascending. A text has
// fewer than 2^31 code points (intake refuses longer ones), so a position
// takes 4 bytes. Copies share one list: the parse records it, and the line
// indexes made of that parse read the same list instead of copying it, so a
// text of many short lines pays for its line feeds once.
class LineFeeds {
 public:
  using value_type = uint32_t;
  using const_iterator = const uint32_t*;
  using iterator = const_iterator;

  LineFeeds() = default;
  explicit LineFeeds(std::vector<uint32_t> positions);
  // The line feeds of `chars`.
  static LineFeeds of(const CodePoints& chars);
  // The line feeds of an ASCII text (its bytes are its code points).
  static LineFeeds of_ascii(std::string_view text);

  const_iterator begin() const { return list_ ? list_->data() : nullptr; }
  const_iterator end() const { return list_ ? list_->data() + list_->size() : nullptr; }
  size_t size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  uint32_t operator[](size_t i) const { return (*list_)[i]; }

  friend bool operator==(const LineFeeds& a, const LineFeeds& b) {
    return a.list_ == b.list_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::shared_ptr<const std::vector<uint32_t>> list_;
};

}  // namespace zop
