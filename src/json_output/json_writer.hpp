// A small JSON value tree with insertion-ordered objects, and the system's own
// writer that reproduces Python's json.dumps byte for byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zop::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;  // insertion order kept

struct Null {};

struct Value {
  std::variant<Null, bool, int64_t, double, std::string, Array, Object> v;

  Value() : v(Null{}) {}
  Value(std::nullptr_t) : v(Null{}) {}
  Value(bool b) : v(b) {}
  Value(int i) : v(int64_t(i)) {}
  Value(int64_t i) : v(i) {}
  Value(uint32_t i) : v(int64_t(i)) {}
  Value(uint64_t i) : v(int64_t(i)) {}
  Value(double d) : v(d) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}
};

struct WriteOptions {
  int indent = 2;          // < 0: compact (Python's separators (', ', ': '))
  bool sort_keys = true;   // byte-wise on the UTF-8 keys == Python's code-point order
  bool ensure_ascii = true;
};

// Python: json.dumps(value, indent=2, sort_keys=True, ensure_ascii=True) — no final line feed.
std::string write(const Value& value, const WriteOptions& options = {});

}  // namespace zop::json
