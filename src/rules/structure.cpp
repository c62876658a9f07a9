#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_struct_001) { return {}; }
ZOP_TEX_RULE(check_struct_002) { return {}; }
ZOP_TEX_RULE(check_struct_003) { return {}; }
ZOP_TEX_RULE(check_struct_004) { return {}; }
ZOP_TEX_RULE(check_struct_005) { return {}; }
ZOP_TEX_RULE(check_struct_006) { return {}; }

}  // namespace zop
