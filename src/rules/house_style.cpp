#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_house_001) { return {}; }
ZOP_BIB_RULE(check_house_002) { return {}; }
ZOP_TEX_RULE(check_house_003) { return {}; }

}  // namespace zop
