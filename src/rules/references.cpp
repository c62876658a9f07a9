#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_BIB_RULE(check_refs_001) { return {}; }
ZOP_BIB_RULE(check_refs_003) { return {}; }
ZOP_BIB_RULE(check_refs_004) { return {}; }
ZOP_BIB_RULE(check_refs_005) { return {}; }
ZOP_BIB_RULE(check_refs_006) { return {}; }
ZOP_BIB_RULE(check_refs_007) { return {}; }

}  // namespace zop
