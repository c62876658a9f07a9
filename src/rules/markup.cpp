#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_markup_001) { return {}; }
ZOP_TEX_RULE(check_markup_002) { return {}; }
ZOP_TEX_RULE(check_markup_003) { return {}; }
ZOP_TEX_RULE(check_markup_004) { return {}; }

}  // namespace zop
