#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_width_001) { return {}; }

}  // namespace zop
