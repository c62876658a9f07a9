#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_DOC_RULE(check_cite_002) { return {}; }
ZOP_TEX_RULE(check_cite_003) { return {}; }
ZOP_TEX_RULE(check_cite_004) { return {}; }

}  // namespace zop
