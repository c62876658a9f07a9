#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_typo_001) { return {}; }
ZOP_TEX_RULE(check_typo_002) { return {}; }
ZOP_TEX_RULE(check_typo_003) { return {}; }
ZOP_TEX_RULE(check_typo_004) { return {}; }

}  // namespace zop
