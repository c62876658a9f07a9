// The `zop-lint` command: the module's pipeline (intake, configuration,
// engine, renderers) behind a command line, plus what only a command can do:
// read files, follow a manuscript's references, keep a baseline, lint many
// manuscripts at once, and answer with an exit status.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "cli/project.hpp"
#include "cli/settings.hpp"
#include "config/config.hpp"
#include "json_output/json_writer.hpp"
#include "report/report.hpp"

namespace zop::cli {

// Exit statuses.
inline constexpr int kExitClean = 0;     // no finding reaches fail_on
inline constexpr int kExitFindings = 1;  // one does
inline constexpr int kExitError = 2;     // usage error, bad configuration, unreadable input

// Reads PATH… (files, directories, "-") for one run: each file with what it
// reaches through its references (unless --no-follow), every file once.
// A directory's files are linted whether reached or not. Without
// `keep_texts`, the parses take the files' texts over and ProjectRun::sources
// holds the paths alone.
ProjectRun gather_inputs(const CliOptions& options, const std::vector<std::string>& paths, bool keep_texts = true);

// The engine on a gathered run, with its project findings and, when given,
// a baseline hiding findings (RunExtras::hide); rules on `threads` threads
// (0: one per core).
ComplianceReport lint(const ToolConfig& config, const ProjectRun& run,
                      std::function<void(std::vector<Violation>&)> hide = {}, unsigned threads = 0);

// The report in the configured format, letting go of the run's parsed
// documents and file texts as soon as nothing needs them: they are several
// times the input, and the report text needs neither once SARIF fixes are
// carried to the file text. The JSON and SARIF texts go to `drain` in pieces
// when one is given (see render_prepared_report). Not for a run whose
// documents are still wanted (--fix, the language server).
std::string render_releasing(ComplianceReport& report, const ToolConfig& config, ProjectRun& run,
                             const json::Drain& drain = json::Drain());

// Whether a finding reaches the fail_on severity.
bool fails(const ComplianceReport& report, Severity fail_on);

// The command line's part of the configuration (the call layer).
RawOverrides overrides_from(const CliOptions& options);

// The configuration of a linting command: the file's layers and the call's.
// Its warnings go to standard error; an invalid configuration is reported
// there too and gives nothing, and the command exits with kExitError.
std::optional<Settings> settings_for(const CliOptions& options);

// The report (or diff) goes to -o FILE (atomically) or to standard output.
bool emit(const CliOptions& options, const std::string& text);

// Writes to standard error as "zop-lint: error: ..." / "zop-lint: warning: ...".
void print_error(const std::string& message);
void print_warning(const std::string& message);

int run(const std::vector<std::string>& args);

int run_check(const CliOptions& options);
int run_batch(const CliOptions& options);

}  // namespace zop::cli
