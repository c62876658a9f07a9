// The naming catalogue: programming languages, R packages and the canonical
// spellings of language, publisher and journal names that several rule
// families share. It is parsed once, on first use, from a JSON document
// compiled into the library, and never changes afterwards.
#pragma once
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
// character and are turned away without a comparison. It reads the
// container it was built on, which must outlive it.
template <class Container>
class ShapeFiltered {
 public:
  explicit ShapeFiltered(const Container& terms) : terms_(terms) {
    for (const auto& t : terms) {
      const size_t k = shape(key_of(t));
      shapes_[k / 64] |= uint64_t(1) << (k % 64);
    }
  }
  bool may_contain(std::string_view word) const {
    const size_t k = shape(word);
    return (shapes_[k / 64] >> (k % 64)) & 1;
  }
  bool contains(std::string_view word) const { return may_contain(word) && terms_.contains(word); }
  // The entry of `word` (for a map, its key and value), or nullptr.
  const typename Container::value_type* find(std::string_view word) const {
    if (!may_contain(word)) return nullptr;
    auto it = terms_.find(word);
    return it == terms_.end() ? nullptr : &*it;
  }

 private:
  static std::string_view key_of(const std::string& t) { return t; }
  static std::string_view key_of(const std::pair<const std::string, std::string>& t) { return t.first; }
  static size_t shape(std::string_view w) {
    const size_t first = w.empty() ? 0 : static_cast<unsigned char>(w[0]);
    return (w.size() < 63 ? w.size() : 63) * 256 + first;
  }
  const Container& terms_;
  std::array<uint64_t, 64 * 256 / 64> shapes_{};  // one bit per shape
};

// The value of `key` in `map`, or nullptr.
inline const std::string* term_lookup(const TermMap& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace zop
