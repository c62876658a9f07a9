// The LaTeX syntax tree, the parsed text and the position -> line/column index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tex/line_feeds.hpp"
#include "util/utf8.hpp"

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
// simple; `text` views the covered characters (Chars, Comment, Specials) or the
// name (Macro, Environment), `flag` holds `bracketed` (Group) or `display` (Math).
// A node owns nothing: its text and its child lists are views into the
// storage of the ParsedTex it belongs to, and live as long as that does.
struct Node {
  NodeKind kind = NodeKind::Absent;
  bool flag = false;
  // Code points; a text has fewer than 2^32 of them (intake refuses longer).
  uint32_t pos = 0;
  uint32_t len = 0;
  std::string_view text;
  std::span<const Node> args;   // Macro, Environment
  std::span<const Node> nodes;  // Group, Environment, Math

  bool present() const { return kind != NodeKind::Absent; }
  bool is(NodeKind k) const { return kind == k; }
  bool is_macro(std::string_view n) const { return kind == NodeKind::Macro && text == n; }
  bool is_env(std::string_view n) const { return kind == NodeKind::Environment && text == n; }
  std::string_view name() const { return text; }
  bool bracketed() const { return flag; }
  bool display() const { return flag; }
  size_t end() const { return size_t(pos) + len; }
};

// Every rule walks the tree: a node fits one cache line.
static_assert(sizeof(Node) <= 64);

// A list of nodes: a document's top level, or a node's `args` or `nodes`.
using Slots = std::span<const Node>;

// Storage for a run of nodes, from malloc: nodes are plain records, so a
// block needs no constructor or destructor run over it.
struct NodeBlockFree {
  void operator()(Node* block) const;
};
using NodeBlock = std::unique_ptr<Node[], NodeBlockFree>;

// What a parsed document's views point into. It sits behind a pointer so
// that moving a ParsedTex moves none of the bytes or nodes viewed.
struct TexStorage {
  std::string source;     // the neutralised text
  std::string utf8;       // `source` re-encoded from its code points, kept only when `source` is not valid UTF-8
  std::u32string decoded;  // `source` as code points, kept only when `source` is not ASCII
  // Every node of the tree, in blocks that never move once allocated; each
  // child and argument list lies contiguous in one block.
  std::vector<NodeBlock> arena;
};

// A parsed LaTeX text. Move-only: its nodes view into storage it owns.
struct ParsedTex {
  std::string_view source;     // neutralised text
  CodePoints chars;            // `source` as code points; all positions index this
  Slots nodes;  // top-level nodes
  uint32_t line_offset = 0;
  // Positions of every line feed in `chars`, recorded once at parse time so
  // that the line indexes built from one document need no rescan (and share
  // the list).
  LineFeeds newlines;
  bool newlines_known = false;
  std::unique_ptr<const TexStorage> storage;

  ParsedTex() = default;
  ParsedTex(ParsedTex&&) = default;
  ParsedTex& operator=(ParsedTex&&) = default;
  ParsedTex(const ParsedTex&) = delete;
  ParsedTex& operator=(const ParsedTex&) = delete;
};

struct LineIndex {
  LineFeeds newlines;
  uint32_t line_offset = 0;

  static LineIndex with_offset(std::u32string_view chars, uint32_t line_offset);
  static LineIndex with_offset(const CodePoints& chars, uint32_t line_offset);
  // The same index as with_offset(doc.chars, doc.line_offset), from the line
  // feeds the parser recorded when it has them.
  static LineIndex of(const ParsedTex& doc);
  // 1-based line, 0-based column.
  std::pair<uint32_t, uint32_t> lineno_colno(size_t position) const;
};

}  // namespace zop
