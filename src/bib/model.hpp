// The BibTeX library model and its tolerant parser.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zop::bib {

struct Field {
  std::string name;   // as written, case kept
  std::string value;  // expanded and trimmed
};

struct Entry {
  std::string key;
  std::string entry_type;  // ASCII lower case
  std::vector<Field> fields;
  uint32_t line = 0;  // 0-based line of the opening '@'

  // First field whose name equals `name` ignoring ASCII case.
  const Field* field(std::string_view name) const;
};

struct DuplicateBlockKey {
  std::string key;
  Entry entry;
};

struct DuplicateFieldKey {
  std::vector<std::string> names;
  Entry entry;
};

struct Library {
  std::vector<Entry> entries;
  std::vector<DuplicateBlockKey> duplicate_keys;
  std::vector<DuplicateFieldKey> duplicate_fields;
};

// Never fails; text is valid UTF-8.
Library parse(std::string_view text);

}  // namespace zop::bib
