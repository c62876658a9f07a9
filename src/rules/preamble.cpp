#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_pre_001) { return {}; }
ZOP_TEX_RULE(check_pre_002) { return {}; }
ZOP_TEX_RULE(check_pre_003) { return {}; }
ZOP_TEX_RULE(check_pre_004) { return {}; }
ZOP_TEX_RULE(check_pre_005) { return {}; }
ZOP_TEX_RULE(check_pre_006) { return {}; }
ZOP_TEX_RULE(check_pre_007) { return {}; }
ZOP_TEX_RULE(check_pre_008) { return {}; }

}  // namespace zop
