// The `.zop-lint.toml` reader. Kept out of config.hpp so that only the files
// that really read TOML pay for the TOML library's headers.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "config/config.hpp"

namespace zop {

struct TomlOverrides {
  RawOverrides overrides;
  std::vector<std::string> unrecognised;  // top-level keys, ascending byte order
};

// Files above this size are not configuration files; they are ignored unread.
inline constexpr size_t kMaxConfigBytes = size_t(1) << 20;
// Deeper bracket nesting, or longer dotted keys, than any real configuration
// needs: such a file is ignored before the TOML reader builds (and later
// tears down, recursively) a tree that deep.
inline constexpr size_t kMaxConfigNesting = 64;

TomlOverrides read_toml_overrides(const toml::table& top);
// A string is split at every ","; an array contributes its string elements;
// items are stripped and empty ones dropped. Any other value gives {}.
std::vector<std::string> toml_value_to_string_list(const toml::node& value);

// The file layer from the file's bytes: nullopt when the text is not valid
// UTF-8, too large, nested too deeply or not valid TOML.
std::optional<TomlOverrides> parse_config_text(std::string_view text);

}  // namespace zop
