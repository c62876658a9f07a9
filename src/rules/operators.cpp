#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_oper_001) { return {}; }
ZOP_TEX_RULE(check_oper_002) { return {}; }
ZOP_TEX_RULE(check_oper_003) { return {}; }
ZOP_DOC_RULE(check_oper_004) { return {}; }

}  // namespace zop
