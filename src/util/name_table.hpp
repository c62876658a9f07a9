// A fixed table of names, each with a small value, for lookups on hot paths
// (every control sequence of a manuscript is looked up in some of them).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zop {

// Open addressing over a power-of-two table sized for the names it will hold,
// so a lookup takes a mask instead of a division, and mostly a single probe.
// The names are views: what they view must outlive the table.
template <class Value>
class NameTable {
 public:
  explicit NameTable(size_t names) {
    size_t cap = 16;
    while (cap < names * 4) cap *= 2;
    slots_.resize(cap);
    mask_ = cap - 1;
  }

  // The value of `name`, value-initialised when the name is new. At most the
  // number of names given to the constructor may be added.
  Value& slot(std::string_view name) {
    size_t i = hash(name) & mask_;
    while (slots_[i].used && slots_[i].name != name) i = (i + 1) & mask_;
    slots_[i].used = true;
    slots_[i].name = name;
    return slots_[i].value;
  }

  const Value* find(std::string_view name) const {
    for (size_t i = hash(name) & mask_; slots_[i].used; i = (i + 1) & mask_)
      if (slots_[i].name == name) return &slots_[i].value;
    return nullptr;
  }

 private:
  struct Slot {
    std::string_view name;
    Value value{};
    bool used = false;
  };
  // Names are short; an inline byte hash beats the library's here.
  static size_t hash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace zop
