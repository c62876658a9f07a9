// The naming catalogue: programming languages, R packages and the canonical
// spellings of language, publisher and journal names that several rule
// families share. It is parsed once, on first use, from a JSON document
// compiled into the library, and never changes afterwards.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zop {

// Sets and maps compare transparently, so look-ups take a string_view
// without building a string: TERMS->languages.contains(word),
// TERMS->canonical.find(word). Every look-up is exact and case-sensitive.
using TermSet = std::set<std::string, std::less<>>;
using TermMap = std::map<std::string, std::string, std::less<>>;

struct Terms {
  // (prefix, canonical) pairs, tried in this order.
  std::vector<std::pair<std::string, std::string>> publisher_prefix_canonical;
  TermSet languages;
  TermSet r_packages;
  TermMap canonical;  // language spelling -> canonical spelling
  TermMap publisher_canonical;
  TermMap journal_canonical;
};

// The embedded JSON document the catalogue is parsed from.
std::string_view terms_json();

// Parses a catalogue document. A document that does not parse, or whose keys
// have the wrong shape, throws InternalError: the embedded one is a build
// input, so that can only be a build defect.
Terms parse_terms(std::string_view json);

// The one shared catalogue, parsed from terms_json() on first use
// (thread-safe) and read-only afterwards.
const Terms& shared_terms();

// `TERMS->languages`, `(*TERMS).r_packages`: the shared catalogue, reached
// through a handle so that nothing is parsed before the first reader.
struct TermsHandle {
  const Terms& operator*() const { return shared_terms(); }
  const Terms* operator->() const { return &shared_terms(); }
};
inline constexpr TermsHandle TERMS{};

// A term set or map behind a filter, for look-ups in hot loops (every word
// of a manuscript): most words differ from every term in length or first
// character and are turned away by one bit test. The few that pass are
// compared only with the terms of their own shape. It reads the container
// it was built on, which must outlive it.
template <class Container>
class ShapeFiltered {
 public:
  using value_type = typename Container::value_type;

  explicit ShapeFiltered(const Container& terms) {
    for (const value_type& t : terms) {
      const uint32_t k = shape(key_of(t));
      shapes_[k / 64] |= uint64_t(1) << (k % 64);
      entries_.push_back({k, key_of(t), &t});
    }
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.shape < b.shape; });
  }
  bool may_contain(std::string_view word) const {
    const uint32_t k = shape(word);
    return (shapes_[k / 64] >> (k % 64)) & 1;
  }
  bool contains(std::string_view word) const { return may_contain(word) && lookup(word); }
  // The entry of `word` (for a map, its key and value), or nullptr.
  const value_type* find(std::string_view word) const { return may_contain(word) ? lookup(word) : nullptr; }

 private:
  struct Entry {
    uint32_t shape;
    std::string_view key;
    const value_type* value;
  };

  static std::string_view key_of(const std::string& t) { return t; }
  static std::string_view key_of(const std::pair<const std::string, std::string>& t) { return t.first; }
  static uint32_t shape(std::string_view w) {
    const uint32_t first = w.empty() ? 0 : static_cast<unsigned char>(w[0]);
    return uint32_t(w.size() < 63 ? w.size() : 63) * 256 + first;
  }
  const value_type* lookup(std::string_view word) const {
    const uint32_t k = shape(word);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), k, [](const Entry& e, uint32_t v) { return e.shape < v; });
    for (; it != entries_.end() && it->shape == k; ++it)
      if (it->key == word) return it->value;
    return nullptr;
  }

  std::array<uint64_t, 64 * 256 / 64> shapes_{};  // one bit per shape
  std::vector<Entry> entries_;                    // ordered by shape
};

// The value of `key` in `map`, or nullptr.
inline const std::string* term_lookup(const TermMap& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace zop
