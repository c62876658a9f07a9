// Shared checks for the fuzz targets. A broken invariant prints what was
// expected and aborts, which libFuzzer records as a crash with the input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tex/node.hpp"
#include "util/utf8.hpp"

namespace zop::fuzz {

[[noreturn]] inline void fail(const char* what, size_t a = 0, size_t b = 0) {
  std::fprintf(stderr, "invariant broken: %s (%zu, %zu)\n", what, a, b);
  std::fflush(stderr);
  std::abort();
}

inline void require(bool ok, const char* what, size_t a = 0, size_t b = 0) {
  if (!ok) fail(what, a, b);
}

// The binding hands only valid UTF-8 to the core, so the targets do the same.
inline std::string input_text(const uint8_t* data, size_t size) {
  return utf8_sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
}

inline bool is_valid_utf8(std::string_view s) { return utf8_sanitize(s) == s; }

inline size_t count_lines(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Tree invariants of one parsed text: every extent lies inside the text,
// siblings are in source order without overlap, children lie inside their
// parent after its first character, a macro's arguments follow its backslash
// and precede an environment's body, and a CharsNode in a node list covers
// exactly its own text. Iterative, so a deeply nested tree cannot overflow
// the checker's stack.
inline void check_tree(const ParsedTex& p) {
  const size_t n = p.chars.size();
  require(p.source.size() >= n, "source shorter than chars", p.source.size(), n);
  require(utf8_decode(p.source) == p.chars, "chars differ from decoded source");

  struct Frame {
    Slots list;
    size_t lo, hi;
    bool node_list;  // `nodes` (not `args`): plain-character runs are merged
  };
  std::vector<Frame> stack{{p.nodes, 0, n, true}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    size_t prev_end = f.lo;
    NodeKind prev_kind = NodeKind::Absent;
    for (const Node& node : f.list) {
      if (!node.present()) {
        prev_kind = NodeKind::Absent;
        continue;
      }
      require(node.len <= n && node.pos <= n - node.len, "extent beyond text", node.pos, node.len);
      require(node.pos >= prev_end, "siblings overlap or out of order", node.pos, prev_end);
      require(node.end() <= f.hi, "child extends past parent", node.end(), f.hi);
      if (f.node_list && node.is(NodeKind::Chars)) {
        require(prev_kind != NodeKind::Chars || prev_end != node.pos, "adjacent CharsNodes", node.pos);
        require(p.chars.utf8(node.pos, node.end()) == node.text(),
                "CharsNode text differs from its extent", node.pos, node.len);
      }
      prev_end = node.end();
      prev_kind = node.kind;
      const bool opens = node.is(NodeKind::Group) || node.is(NodeKind::Math) || node.is(NodeKind::Environment) ||
                         node.is(NodeKind::Macro);
      if (!opens) {
        require(node.args().empty() && node.nodes().empty(), "leaf node with children", node.pos);
        continue;
      }
      // Children start after the node's first character (the backslash or the
      // opening delimiter).
      size_t body_lo = node.pos + 1;
      if (!node.args().empty()) {
        stack.push_back({node.args(), body_lo, node.end(), false});
        for (const Node& a : node.args())
          if (a.present()) body_lo = std::max(body_lo, a.end());
      }
      if (!node.nodes().empty()) {
        require(!node.is(NodeKind::Macro), "macro with body nodes", node.pos);
        stack.push_back({node.nodes(), body_lo, node.end(), true});
      }
    }
  }
}

}  // namespace zop::fuzz
