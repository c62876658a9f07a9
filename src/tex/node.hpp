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

// One node of the tree: a single plain record of 32 bytes for all seven kinds,
// which keeps walks simple and two nodes to a cache line. A node owns nothing:
// its text and its lists are views into the storage of the ParsedTex it
// belongs to, and live as long as that does.
//
// The fields are shared between kinds, so read them through the accessors:
// `text()` is the covered characters (Chars, Comment, Specials) or the name
// (Macro, Environment); `args()` the argument list (Macro, Environment);
// `nodes()` the child list (Group, Math, Environment); `flag` holds
// `bracketed` (Group) or `display` (Math).
struct Node {
  NodeKind kind = NodeKind::Absent;
  bool flag = false;
  uint8_t nargs = 0;  // Macro, Environment: length of the argument list
  // Code points; a text has fewer than 2^32 of them (intake refuses longer).
  uint32_t pos = 0;
  uint32_t len = 0;
  // Bytes at `str` (Chars, Comment, Specials, Macro), or the length of the
  // child list (Group, Math, Environment).
  uint32_t count = 0;
  const char* str = nullptr;
  // Macro: the arguments. Group, Math: the children. Environment: its name
  // as a Chars node, then the arguments, then the children, so that one
  // environment takes one block and one pointer.
  const Node* kids = nullptr;

  bool present() const { return kind != NodeKind::Absent; }
  bool is(NodeKind k) const { return kind == k; }
  bool is_macro(std::string_view n) const { return kind == NodeKind::Macro && std::string_view(str, count) == n; }
  bool is_env(std::string_view n) const { return kind == NodeKind::Environment && kids->own_text() == n; }
  std::string_view text() const {
    switch (kind) {
      case NodeKind::Chars:
      case NodeKind::Comment:
      case NodeKind::Specials:
      case NodeKind::Macro: return own_text();
      case NodeKind::Environment: return kids->own_text();
      default: return {};
    }
  }
  std::string_view name() const { return text(); }
  std::span<const Node> args() const {
    return {kids + (kind == NodeKind::Environment ? 1 : 0), nargs};
  }
  std::span<const Node> nodes() const {
    switch (kind) {
      case NodeKind::Group:
      case NodeKind::Math: return {kids, count};
      case NodeKind::Environment: return {kids + 1 + nargs, count};
      default: return {};
    }
  }
  bool bracketed() const { return flag; }
  bool display() const { return flag; }
  size_t end() const { return size_t(pos) + len; }

  // What builds a tree sets the shared fields through these.
  void set_text(std::string_view t) {
    str = t.data();
    count = uint32_t(t.size());
  }
  void set_list(std::span<const Node> list) {
    kids = list.data();
    count = uint32_t(list.size());
  }
  void set_args(std::span<const Node> list) {
    kids = list.data();
    nargs = uint8_t(list.size());
  }

 private:
  std::string_view own_text() const { return {str, count}; }
};

static_assert(sizeof(Node) == 32);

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
  // `source` as code points, kept only when `source` is not ASCII, in the
  // narrowest of the three units that holds them all (see CodePoints).
  std::basic_string<unsigned char> latin1;
  std::u16string bmp;
  std::u32string decoded;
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
