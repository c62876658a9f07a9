// The identity both entries (the module and the command) report.
#pragma once

namespace zop {

inline constexpr const char* kToolVersion = "1.2.0";
// "zoplint-core/" + the word naming this implementation of the engine.
inline constexpr const char* kEngineId = "zoplint-core/cpp";

}  // namespace zop
