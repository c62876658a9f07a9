#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_code_001) { return {}; }
ZOP_TEX_RULE(check_code_002) { return {}; }
ZOP_TEX_RULE(check_code_003) { return {}; }

}  // namespace zop
