#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_TEX_RULE(check_xref_001) { return {}; }
ZOP_TEX_RULE(check_xref_002) { return {}; }
ZOP_TEX_RULE(check_xref_003) { return {}; }
ZOP_DOC_RULE(check_xref_004) { return {}; }
ZOP_DOC_RULE(check_xref_005) { return {}; }
ZOP_TEX_RULE(check_xref_006) { return {}; }
ZOP_TEX_RULE(check_xref_007) { return {}; }

}  // namespace zop
