// The LaTeX syntax tree, the parsed text and the position -> line/column index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zop {

enum class NodeKind : uint8_t {
  Chars,
  Comment,
  Macro,
  Group,
  Environment,
  Math,
  Specials,
  Absent,  // an empty entry of a macro's or environment's `args` list
};

// One node of the tree. A single plain record for all seven kinds keeps walks
// simple; `text` holds the covered characters (Chars, Comment, Specials) or the
// name (Macro, Environment), `flag` holds `bracketed` (Group) or `display` (Math).
struct Node {
  NodeKind kind = NodeKind::Absent;
  bool flag = false;
  size_t pos = 0;
  size_t len = 0;
  std::string text;
  std::vector<Node> args;   // Macro, Environment
  std::vector<Node> nodes;  // Group, Environment, Math

  bool present() const { return kind != NodeKind::Absent; }
  bool is(NodeKind k) const { return kind == k; }
  bool is_macro(std::string_view n) const { return kind == NodeKind::Macro && text == n; }
  bool is_env(std::string_view n) const { return kind == NodeKind::Environment && text == n; }
  const std::string& name() const { return text; }
  bool bracketed() const { return flag; }
  bool display() const { return flag; }
  size_t end() const { return pos + len; }
};

struct ParsedTex {
  std::string source;          // neutralised text
  std::u32string chars;        // `source` as code points; all positions index this
  std::vector<Node> nodes;     // top-level nodes
  uint32_t line_offset = 0;
  // Positions of every line feed in `chars`, recorded once at parse time so
  // that the many line indexes built from one document need no rescan.
  std::vector<size_t> newlines;
  bool newlines_known = false;
};

struct LineIndex {
  std::vector<size_t> newlines;
  uint32_t line_offset = 0;

  static LineIndex with_offset(std::u32string_view chars, uint32_t line_offset);
  // The same index as with_offset(doc.chars, doc.line_offset), from the line
  // feeds the parser recorded when it has them.
  static LineIndex of(const ParsedTex& doc);
  // 1-based line, 0-based column.
  std::pair<uint32_t, uint32_t> lineno_colno(size_t position) const;
};

}  // namespace zop
