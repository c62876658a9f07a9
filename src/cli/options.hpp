// The command line of `zop-lint`: one table of options, one parser, the help
// texts derived from the table. A new option is one row in options.cpp and,
// where it carries a value, one field here.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zop::cli {

enum class Command : uint8_t { Check, Batch, Coverage, Rule, Rules, Version, Help, Server };

// Report formats of the command: the module's four plus one line per finding
// as a GitHub Actions workflow command.
enum class Format : uint8_t { Terminal, Json, Sarif, Html, Github };

struct CliOptions {
  Command command = Command::Check;
  std::vector<std::string> paths;  // PATH… of check/batch, ID of rule

  std::optional<Format> format;  // absent: the configuration's `output`
  bool reviewer = false;
  std::optional<std::vector<std::string>> ignore;  // exact ids, prefixes expanded
  std::optional<std::string> min_confidence;
  std::optional<std::string> fail_on;
  std::optional<std::string> journal;
  std::optional<std::string> source_root;
  bool verbose = false;
  std::optional<std::string> output_file;
  std::optional<std::string> config_file;
  std::optional<std::string> stdin_filename;
  bool statistics = false;
  bool exit_zero = false;
  bool fix = false;   // write the fixes into the files
  bool diff = false;  // print the fixes as a unified diff instead

  // Multi-file manuscripts and the baseline.
  bool no_follow = false;
  bool allow_outside_root = false;
  std::optional<std::string> baseline;
  bool update_baseline = false;

  // batch
  std::optional<std::string> output_dir;
  unsigned jobs = 0;  // 0: one worker per core
  unsigned debounce_ms = 150;  // server: quiet time after a change before linting

  Command help_for = Command::Check;  // the command whose --help was asked for
};

// A mistake on the command line: exit status 2, the message on standard error.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws UsageError. `args` excludes the program name.
CliOptions parse_args(const std::vector<std::string>& args);

std::string help_text(Command command);

// `--ignore` values: comma-separated rule ids in any letter case, or family
// prefixes ("ZOP-CODE"), expanded to the catalogue's exact identifiers.
// Throws UsageError naming an id that matches no rule, with the closest one.
std::vector<std::string> expand_rule_selection(std::string_view text);
// The catalogue id closest to `text` (edit distance, case-insensitive).
std::string closest_rule_id(std::string_view text);

}  // namespace zop::cli
