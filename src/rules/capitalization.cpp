#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_DOC_RULE(check_cap_001) { return {}; }
ZOP_TEX_RULE(check_cap_002) { return {}; }
ZOP_TEX_RULE(check_cap_004) { return {}; }

}  // namespace zop
