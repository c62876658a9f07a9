// Tree walks and prose-context predicates shared by every rule.
#pragma once
#include <string>
#include <vector>

#include "tex/node.hpp"

namespace zop {
// Filled in with the tree-walk helpers (children_slots, visit_seq,
// iter_with_parent_visit, walk_with_context, walk, is_inside_math,
// is_inside_verbatim, is_in_prose_context, group_text, macro_args_text).
}  // namespace zop
