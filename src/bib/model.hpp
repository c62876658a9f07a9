// The BibTeX library model and its tolerant parser.
#pragma once
#include <cstddef>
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

// Where an entry sits in the code points of the .bib text it was read from,
// recorded once by the reader so that rules reach an entry's text without
// scanning the file.
struct EntryPlace {
  size_t line_start = 0;  // first code point of the line that holds the '@'
  size_t at = 0;          // the entry's '@'
  size_t type_end = 0;    // just after the letters of the entry type as written
  size_t block_end = 0;   // just after the block's closing brace or parenthesis
  // The first position after line_start that holds an '@' beginning a line
  // (or line_start + 1 holding an '@'); the text's length when there is none.
  size_t next_at_line = 0;
};

struct Entry {
  std::string key;
  std::string entry_type;  // ASCII lower case
  std::vector<Field> fields;
  uint32_t line = 0;  // 0-based line of the opening '@'
  std::optional<EntryPlace> place;  // absent for entries not read from a text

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
// The same for text already decoded to code points.
Library parse(std::u32string_view chars);

}  // namespace zop::bib
