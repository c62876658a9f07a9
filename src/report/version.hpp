// The identity both entries (the module and the command) report.
#pragma once

namespace zop {

// The project version, from the build (CMake's project version).
inline constexpr const char* kToolVersion = ZOP_VERSION;
// "zoplint-core/" + the word naming this implementation of the engine.
inline constexpr const char* kEngineId = "zoplint-core/cpp";

}  // namespace zop
