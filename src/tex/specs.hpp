// Argument specs of the macros and environments the parser knows.
//
// A spec is a string over `*` (optional star), `[` (optional bracketed
// argument) and `{` (mandatory argument), one character per argument in
// order. The tables are fixed program data, built once on first use and only
// read afterwards. Lookups are exact and case-sensitive.
#pragma once
#include <optional>
#include <span>
#include <string_view>

namespace zop {

struct ArgSpecEntry {
  std::string_view name;
  std::string_view spec;
};

// The argument spec of a macro (name without the backslash) or environment, or nothing
// for an unknown name. An empty spec means "no arguments", like a missing one.
std::optional<std::string_view> macro_argspec(std::string_view name);
std::optional<std::string_view> environment_argspec(std::string_view name);
// Macros and environments whose content is taken literally.
bool is_verbatim_macro(std::string_view name);
bool is_verbatim_environment(std::string_view name);

// The raw tables, in their documented order.
std::span<const ArgSpecEntry> macro_spec_table();
std::span<const ArgSpecEntry> environment_spec_table();

}  // namespace zop
