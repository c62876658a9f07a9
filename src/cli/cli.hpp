// The `zop-lint` command: the module's pipeline (intake, configuration,
// engine, renderers) behind a command line, plus what only a command can do:
// read files, follow a manuscript's references, keep a baseline, lint many
// manuscripts at once, and answer with an exit status.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "config/config.hpp"
#include "report/report.hpp"

namespace zop::cli {

// Exit statuses.
inline constexpr int kExitClean = 0;     // no finding reaches fail_on
inline constexpr int kExitFindings = 1;  // one does
inline constexpr int kExitError = 2;     // usage error, bad configuration, unreadable input

// The inputs of one run, read from disk.
struct RunInputs {
  std::vector<std::pair<std::string, std::string>> sources;  // (path as shown, contents)
  std::vector<Violation> project_findings;                   // from following references
  std::vector<std::string> errors;                           // inputs that could not be read
};

// Reads PATH… (files, directories, "-") for one run, following references
// unless told not to.
RunInputs gather_inputs(const CliOptions& options, const std::vector<std::string>& paths);

// Whether a finding reaches the fail_on severity.
bool fails(const ComplianceReport& report, Severity fail_on);

// The command line's part of the configuration (the call layer).
RawOverrides overrides_from(const CliOptions& options);

// The report (or diff) goes to -o FILE (atomically) or to standard output.
bool emit(const CliOptions& options, const std::string& text);

// Writes to standard error as "zop-lint: error: ..." / "zop-lint: warning: ...".
void print_error(const std::string& message);
void print_warning(const std::string& message);

int run(const std::vector<std::string>& args);

int run_check(const CliOptions& options);
int run_batch(const CliOptions& options);

}  // namespace zop::cli
