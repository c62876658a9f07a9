// Compact one-line rendering of a parsed tree, so that tests can state a
// whole shape in one string:
//   "text"   Chars          S(---)   Specials      %( note)  Comment
//   \name<a|b>  Macro with args (`_` = absent)     {..} / [..]  Group
//   $(..) / $$(..)  Math    E:name<args>(..)  Environment
// With positions, every node is followed by @pos+len.
#pragma once
#include <string>
#include <vector>

#include "tex/node.hpp"

namespace zop::testing {

inline void dump_into(std::string& out, const Node& n, bool positions);

inline void dump_list(std::string& out, Slots nodes, bool positions) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i) out += ' ';
    dump_into(out, nodes[i], positions);
  }
}

inline void dump_args(std::string& out, Slots args, bool positions) {
  if (args.empty()) return;
  out += '<';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += '|';
    dump_into(out, args[i], positions);
  }
  out += '>';
}

inline void dump_into(std::string& out, const Node& n, bool positions) {
  switch (n.kind) {
    case NodeKind::Absent: out += '_'; return;
    case NodeKind::Chars: out += '"' + std::string(n.text()) + '"'; break;
    case NodeKind::Specials: out += "S(" + std::string(n.text()) + ")"; break;
    case NodeKind::Comment: out += "%(" + std::string(n.text()) + ")"; break;
    case NodeKind::Macro:
      out += '\\' + std::string(n.text());
      dump_args(out, n.args(), positions);
      break;
    case NodeKind::Group:
      out += n.bracketed() ? '[' : '{';
      dump_list(out, n.nodes(), positions);
      out += n.bracketed() ? ']' : '}';
      break;
    case NodeKind::Math:
      out += n.display() ? "$$(" : "$(";
      dump_list(out, n.nodes(), positions);
      out += ')';
      break;
    case NodeKind::Environment:
      out += "E:" + std::string(n.text());
      dump_args(out, n.args(), positions);
      out += '(';
      dump_list(out, n.nodes(), positions);
      out += ')';
      break;
  }
  if (positions) out += '@' + std::to_string(n.pos) + '+' + std::to_string(n.len);
}

inline std::string dump(Slots nodes, bool positions = false) {
  std::string out;
  dump_list(out, nodes, positions);
  return out;
}

}  // namespace zop::testing
