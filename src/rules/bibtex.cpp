#include "rules/rules.hpp"

namespace zop {

// Rules of this family land with their own change; until then they find nothing.
ZOP_BIB_RULE(check_bibtex_001) { return {}; }
ZOP_BIB_RULE(check_bibtex_002) { return {}; }
ZOP_BIB_RULE(check_bibtex_003) { return {}; }
ZOP_BIB_RULE(check_bibtex_004) { return {}; }
ZOP_BIB_RULE(check_bibtex_005) { return {}; }

}  // namespace zop
