// The command's configuration: the module's three layers (defaults, the file,
// the command line), read strictly. A file that cannot be parsed is an error
// naming file, line and column; unknown keys, rule ids and words are warnings.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config.hpp"

namespace zop::cli {

struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Settings {
  ToolConfig config;
  std::vector<std::string> warnings;  // one message each, without prefix or line feed
  std::string config_path;            // the file read, or "" when there was none
};

// `config_file` empty: ".zop-lint.toml" in the working directory, if present.
// A relative `baseline` in the file is taken relative to the file's directory.
// Throws ConfigError.
Settings load_settings(const std::string& config_file, const RawOverrides& call);

// The checks behind load_settings' warnings and errors, on the file's text.
// Throws ConfigError "PATH:LINE:COLUMN: reason" for a file that is not valid
// UTF-8 or not valid TOML.
Settings parse_settings(const std::string& path, std::string_view text, const RawOverrides& call);

}  // namespace zop::cli
