// The system's JSON writer: text appended straight to one output string as it
// is written, laid out byte for byte as Python's json.dumps(value, indent=2,
// ensure_ascii=True) lays it out. There is no value tree in between, so a
// report of any size costs only its text.
#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/drain.hpp"

namespace zop::json {

using Drain = zop::Drain;

// Appends one value to `out`. Objects are written in the order their keys
// are given: a caller that promises sorted keys writes them in byte order,
// which is Python's code-point order on UTF-8.
//
//   Writer w(out);
//   w.object().field("a", 1).key("b").array().value("x").end().end();
class Writer {
 public:
  // indent < 0: compact, with Python's separators ", " and ": ".
  explicit Writer(std::string& out, int indent = 2, bool ensure_ascii = true)
      : out_(out), indent_(indent), ensure_ascii_(ensure_ascii) {}

  // Hands the text to `drain` whenever a value ends with at least `piece`
  // bytes written; the rest stays in `out` for the caller.
  void drain_into(Drain drain, size_t piece = kDrainPiece) {
    drain_ = std::move(drain);
    piece_ = piece;
  }

  Writer& object();  // opens an object as the next value
  Writer& array();   // opens an array as the next value
  Writer& end();     // closes the innermost open object or array
  Writer& key(std::string_view name);

  Writer& value(std::string_view s);
  Writer& value(const char* s) { return value(std::string_view(s)); }
  Writer& value(const std::string& s) { return value(std::string_view(s)); }
  Writer& value(bool b);
  Writer& value(std::nullptr_t);
  Writer& value(double d);  // Python's float repr
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Writer& value(T n) {
    if constexpr (std::is_signed_v<T>)
      return integer(int64_t(n), false);
    else
      return integer(int64_t(uint64_t(n)), true);
  }
  template <class T>
  Writer& value(const std::optional<T>& v) {
    return v ? value(*v) : value(nullptr);
  }

  template <class T>
  Writer& field(std::string_view name, const T& v) {
    return key(name).value(v);
  }

  // For a caller that lays out a long run of like values itself: raw_value()
  // writes what goes before the next value (separator, line break and
  // indentation) and returns the text, to which the caller appends the value
  // laid out for depth() open levels; raw_done() then ends it as end() would.
  std::string& raw_value() {
    before_value();
    return out_;
  }
  void raw_done() {
    if (drain_ && out_.size() >= piece_) drain_(out_);
  }
  size_t depth() const { return levels_.size(); }
  int indent() const { return indent_; }

 private:
  struct Level {
    bool is_array;
    bool empty;
  };
  void before_value();
  void item_break();
  Writer& integer(int64_t n, bool is_unsigned);

  std::string& out_;
  int indent_;
  bool ensure_ascii_;
  bool after_key_ = false;
  std::vector<Level> levels_;
  Drain drain_;
  size_t piece_ = 0;
};

// A JSON string literal of `s` (quotes included), escaped as json.dumps does.
void write_string(std::string_view s, bool ensure_ascii, std::string& out);

}  // namespace zop::json
