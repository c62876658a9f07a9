// --fix and --diff: the core's lint -> fix rounds over the command's inputs,
// shown as a unified diff or written back to the files.
#pragma once
#include <string>
#include <string_view>

#include "cli/cli.hpp"

namespace zop::cli {

// --diff: prints a unified diff for every input a fix would change and
// changes nothing. Returns the exit status of a normal run.
int run_diff(const CliOptions& options, const ToolConfig& config, const ProjectRun& inputs);

// --fix: writes the fixed inputs back and puts their fixed contents into
// `inputs`, so that the run goes on to report the findings that remain. Says
// on standard error how many fixes went into how many files and how many were
// skipped. false when an input could not be written back.
bool fix_inputs(const CliOptions& options, const ToolConfig& config, ProjectRun& inputs);

// Replaces the file at `path` with `text` when it still holds `expected`:
// written to a temporary file beside it (beside the link's target for a
// symbolic link) with the file's permissions, then renamed into place. false
// with `error` set otherwise; the file is left as it was.
bool rewrite_file(const std::string& path, std::string_view expected, std::string_view text, std::string& error);

}  // namespace zop::cli
