// Tolerant BibTeX reader. It never fails and never reports: whatever it cannot
// read ends the current field list, block or file, and the BibTeX rules judge
// what the library records.
//
// The reader works on code points. Blocks do not overlap and no scan inside a
// block reaches past the block's closer, so every code point is looked at a
// bounded number of times, whatever the file holds (100 000 '@', unbalanced
// braces, thousands of repeated field names).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <optional>
#include <vector>

#include "bib/model.hpp"
#include "util/utf8.hpp"

namespace zop::bib {

const Field* Entry::field(std::string_view name) const {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
  for (const Field& f : fields) {
    if (f.name.size() != name.size()) continue;
    bool eq = true;
    for (size_t i = 0; i < name.size() && eq; ++i) eq = lower(f.name[i]) == lower(name[i]);
    if (eq) return &f;
  }
  return nullptr;
}

namespace {

constexpr size_t NPOS = size_t(-1);

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char32_t c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_';
}
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Trims White_Space at both ends in place, sparing the copy.
void trim_in_place(std::string& s) {
  const std::string_view kept = utf8_trim(s);
  if (kept.size() == s.size()) return;
  const size_t front = size_t(kept.data() - s.data());
  s.erase(front + kept.size());
  s.erase(0, front);
}

// Appends one code point as UTF-8; most BibTeX text is ASCII.
void append_cp(std::string& out, char32_t c) {
  if (c < 0x80) out.push_back(char(c));
  else utf8_append(out, c);
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_cp(out, c);
  return out;
}

std::string ascii_lower_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_cp(out, ascii_lower(c));
  return out;
}

// Lower-cased field name -> its live slot in an entry's field list, with a
// flag once the name has repeated. Entries have a handful of fields, so a
// linear list serves until it grows; then a hash map takes over.
class NameIndex {
 public:
  struct Slot {
    size_t live;
    bool repeated;
  };
  Slot* find(const std::string& name) {
    if (!map_.empty()) {
      auto it = map_.find(name);
      return it == map_.end() ? nullptr : &it->second;
    }
    for (auto& [n, slot] : small_)
      if (n == name) return &slot;
    return nullptr;
  }
  void insert(std::string name, Slot slot) {
    if (map_.empty() && small_.size() < 16) {
      small_.emplace_back(std::move(name), slot);
      return;
    }
    if (map_.empty())
      for (auto& [n, s] : small_) map_.emplace(std::move(n), s);
    map_.emplace(std::move(name), slot);
  }
  size_t size() const { return map_.empty() ? small_.size() : map_.size(); }
  // Empties the index for the next entry, keeping the list's room.
  void clear() {
    small_.clear();
    map_.clear();
  }

 private:
  std::vector<std::pair<std::string, Slot>> small_;
  std::unordered_map<std::string, Slot> map_;
};

// The citation keys recorded so far, as positions in the entry list: an
// open-addressing table of (hash, entry) pairs. The keys themselves stay in
// the entries, so the table is eight bytes a slot and a probe touches one
// contiguous array, where a set of strings would allocate a node and a copy
// of every key and chase a pointer per probe.
class KeyTable {
 public:
  // The entry already holding `key`, or none after recording `index` as
  // holding it.
  std::optional<uint32_t> find_or_insert(std::string_view key, uint32_t index, const std::vector<Entry>& entries) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const uint32_t h = hash(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.index == EMPTY) {
        s = {h, index};
        ++used_;
        return std::nullopt;
      }
      if (s.hash == h && entries[s.index].key == key) return s.index;
    }
  }

 private:
  static constexpr uint32_t EMPTY = uint32_t(-1);
  struct Slot {
    uint32_t hash = 0;
    uint32_t index = EMPTY;
  };
  static uint32_t hash(std::string_view key) {
    const uint64_t h = std::hash<std::string_view>()(key);
    return uint32_t(h ^ (h >> 32));
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index == EMPTY) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].index != EMPTY) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

class Parser {
 public:
  // `chars` outlives the parser.
  explicit Parser(std::u32string_view chars)
      : t_(chars),
        // Abbreviations may refer to each other, so "a # a" chains can double
        // a value per block. Expansion beyond this budget keeps the name as
        // written, which bounds memory whatever the file does.
        expansion_budget_(16u * 1024 * 1024 + 4 * chars.size()) {
    for (size_t i = 0; i < t_.size(); ++i)
      if (t_[i] == U'@' && (i == 0 || t_[i - 1] == U'\n')) at_lines_.push_back(i);
  }

  Library parse() {
    size_t pos = 0;
    while (true) {
      size_t at = find(U'@', pos);
      if (at == NPOS) break;
      size_t p = at + 1;
      size_t type_start = p;
      while (p < t_.size() && is_ascii_letter(t_[p])) ++p;
      std::u32string_view type(t_.data() + type_start, p - type_start);
      p = skip_ws(p);
      if (p >= t_.size() || (t_[p] != U'{' && t_[p] != U'(')) {
        pos = at + 1;
        continue;
      }
      size_t closer = partner(p, t_.size());
      if (closer == NPOS) break;  // unterminated block: the rest is unreadable
      std::string lower_type = ascii_lower_utf8(type);
      if (lower_type == "comment" || lower_type == "preamble") {
        // nothing to record
      } else if (lower_type == "string") {
        parse_string_body(p + 1, closer);
      } else {
        parse_entry_body(at, type_start + type.size(), std::move(lower_type), p + 1, closer);
      }
      pos = closer + 1;
    }
    return std::move(lib_);
  }

 private:
  // The partner of the opener at `p` ('{' or '('), nesting counted for that
  // bracket kind only, searched before `limit`.
  size_t partner(size_t p, size_t limit) const {
    const char32_t open = t_[p];
    const char32_t close = open == U'{' ? U'}' : U')';
    size_t depth = 1;
    for (size_t q = p + 1; q < limit; ++q) {
      if (t_[q] == open) ++depth;
      else if (t_[q] == close && --depth == 0) return q;
    }
    return NPOS;
  }
  size_t find(char32_t c, size_t from) const {
    for (size_t i = from; i < t_.size(); ++i)
      if (t_[i] == c) return i;
    return NPOS;
  }
  size_t skip_ws(size_t p) const {
    while (p < t_.size() && is_unicode_space(t_[p])) ++p;
    return p;
  }
  size_t name_run(size_t p) const {
    while (p < t_.size() && is_name_char(t_[p])) ++p;
    return p;
  }
  std::string utf8(size_t b, size_t e) const { return encode(t_.substr(b, e - b)); }

  // Number of line feeds before `pos`; blocks come in file order, so a
  // forward-moving cursor keeps the count linear. Also moves line_start_ to
  // the start of the line that holds `pos`.
  uint32_t line_of(size_t pos) {
    for (; line_cursor_ < pos; ++line_cursor_) {
      if (t_[line_cursor_] != U'\n') continue;
      ++line_count_;
      line_start_ = line_cursor_ + 1;
    }
    return line_count_;
  }

  // The first position after the line start `start` that holds an '@'
  // beginning a line, or start + 1 when that holds an '@'; the text's length
  // when there is none. Line starts only grow, so the cursor only moves on.
  size_t next_at_line(size_t start) {
    if (start + 1 < t_.size() && t_[start + 1] == U'@') return start + 1;
    while (at_line_cursor_ < at_lines_.size() && at_lines_[at_line_cursor_] <= start) ++at_line_cursor_;
    return at_line_cursor_ < at_lines_.size() ? at_lines_[at_line_cursor_] : t_.size();
  }

  void parse_string_body(size_t p, size_t closer) {
    p = skip_ws(p);
    size_t name_end = name_run(p);
    if (name_end == p) return;
    std::string name = ascii_lower_utf8(t_.substr(p, name_end - p));
    p = skip_ws(name_end);
    if (p >= closer || t_[p] != U'=') return;
    std::string value = parse_value(skip_ws(p + 1), closer, p);
    abbreviations_[std::move(name)] = std::move(value);
  }

  void parse_entry_body(size_t at, size_t type_end, std::string entry_type, size_t p, size_t closer) {
    Entry entry;
    entry.entry_type = std::move(entry_type);
    entry.line = line_of(at);
    entry.place = EntryPlace{line_start_, at, type_end, closer + 1, next_at_line(line_start_)};

    p = skip_ws(p);
    size_t key_end = p;
    while (key_end < closer && t_[key_end] != U',') ++key_end;
    entry.key = utf8(p, key_end);
    trim_in_place(entry.key);
    p = key_end < closer ? skip_ws(key_end + 1) : key_end;

    // Fields kept in arrival order with tombstones, so that a repeated name
    // removes its earlier occurrence in constant time. The lists are the
    // parser's, emptied per entry, so their room serves every entry.
    std::vector<Field>& fields = fields_;
    std::vector<bool>& alive = alive_;
    NameIndex& names = names_;
    fields.clear();
    alive.clear();
    names.clear();
    std::vector<std::string> duplicates;

    while (p < closer) {
      size_t name_end = name_run(p);
      if (name_end == p) break;
      std::u32string_view name(t_.data() + p, name_end - p);
      p = skip_ws(name_end);
      if (p >= closer || t_[p] != U'=') break;
      p = skip_ws(p + 1);
      size_t after = p;
      std::string value = parse_value(p, closer, after);
      p = after;

      std::string lower = ascii_lower_utf8(name);
      if (NameIndex::Slot* slot = names.find(lower)) {
        if (!slot->repeated) duplicates.push_back(lower);
        slot->repeated = true;
        alive[slot->live] = false;
        slot->live = fields.size();
      } else {
        names.insert(lower, {fields.size(), false});
      }
      fields.push_back(Field{encode(name), std::move(value)});
      alive.push_back(true);

      p = skip_ws(p);
      if (p >= closer || t_[p] != U',') break;
      p = skip_ws(p + 1);
    }

    entry.fields.reserve(names.size());
    for (size_t i = 0; i < fields.size(); ++i)
      if (alive[i]) entry.fields.push_back(std::move(fields[i]));
    std::sort(duplicates.begin(), duplicates.end());

    if (!entry.key.empty() && seen_keys_.find_or_insert(entry.key, uint32_t(lib_.entries.size()), lib_.entries)) {
      std::string key = entry.key;
      lib_.duplicate_keys.push_back(DuplicateBlockKey{std::move(key), std::move(entry)});
      return;
    }
    if (!duplicates.empty()) lib_.duplicate_fields.push_back(DuplicateFieldKey{std::move(duplicates), entry});
    lib_.entries.push_back(std::move(entry));
  }

  // One field value: pieces joined by '#'. `after` receives the position just
  // after the last piece read (or where reading stopped).
  std::string parse_value(size_t p, size_t closer, size_t& after) {
    std::string out;
    p = skip_ws(p);
    after = p;
    while (p < closer) {
      char32_t c = t_[p];
      if (c == U'"') {
        if (p + 1 == closer) break;
        size_t end;
        if (t_[p + 1] == U'"') {
          end = p + 1;
        } else {
          end = NPOS;
          for (size_t q = p + 1; q < closer; ++q) {
            if (t_[q] == U'"' && t_[q - 1] != U'\\') {
              end = q;
              break;
            }
          }
          if (end == NPOS) break;
        }
        unescape_quotes(p + 1, end, out);
        p = end + 1;
      } else if (c == U'{') {
        // A value never reaches past its block: in a parenthesised block a
        // brace group whose partner lies beyond the closer is unreadable.
        size_t end = partner(p, closer);
        if (end == NPOS) {
          after = p;
          trim_in_place(out);
          return out;
        }
        unescape_quotes(p + 1, end, out);
        p = end + 1;
      } else {
        size_t end = name_run(p);
        if (end == p) break;
        std::u32string_view run(t_.data() + p, end - p);
        auto it = abbreviations_.find(ascii_lower_utf8(run));
        if (it != abbreviations_.end() && it->second.size() <= expansion_budget_) {
          expansion_budget_ -= it->second.size();
          out += it->second;
        } else {
          out += encode(run);
        }
        p = end;
      }
      after = p;
      size_t q = skip_ws(p);
      if (q < closer && t_[q] == U'#') {
        p = skip_ws(q + 1);
        after = p;
        continue;
      }
      break;
    }
    trim_in_place(out);
    return out;
  }

  // Appends the range, turning each backslash-quote pair into a plain quote.
  void unescape_quotes(size_t b, size_t e, std::string& out) const {
    out.reserve(out.size() + (e - b));
    for (size_t i = b; i < e; ++i) {
      if (t_[i] == U'\\' && i + 1 < e && t_[i + 1] == U'"') continue;
      append_cp(out, t_[i]);
    }
  }

  std::u32string_view t_;
  size_t expansion_budget_;
  std::unordered_map<std::string, std::string> abbreviations_;
  KeyTable seen_keys_;
  std::vector<Field> fields_;
  std::vector<bool> alive_;
  NameIndex names_;
  Library lib_;
  size_t line_cursor_ = 0;
  uint32_t line_count_ = 0;
  size_t line_start_ = 0;
  std::vector<size_t> at_lines_;  // every '@' that begins a line, in order
  size_t at_line_cursor_ = 0;
};

}  // namespace

Library parse(std::string_view text) {
  const std::u32string chars = utf8_decode(text);
  return Parser(chars).parse();
}

Library parse(std::u32string_view chars) { return Parser(chars).parse(); }

}  // namespace zop::bib
