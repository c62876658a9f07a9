/*
 * Runs the fix rounds behind --diff and --fix and turns their result into a diff or into rewritten
 * files. fix_all lints each round with the configured engine and gives back, for each source, its
 * fixed contents and fix counts. run_diff only prints diffs and derives the exit status.
 * fix_inputs writes each changed source through rewrite_file and, only after a successful write,
 * puts the fixed text into `inputs`. rewrite_file replaces a file through a synced temporary file
 * beside it and a rename, and only while the file still holds the text that was linted.
 */
#include "cli/fixes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/files.hpp"
#include "engine/engine.hpp"
#include "fix/fix.hpp"

namespace zop::cli {

namespace {

namespace fs = std::filesystem;

// The lint each round runs: the same engine run as a plain check.
FixOutcome fix_all(const ToolConfig& config, const ProjectRun& inputs) {
  // The lambda captures `config` by reference, so every round lints with the same configuration.
  return fix_sources(inputs.sources, [&](const ParsedDocument& doc) { return run(config, doc); });
}

// For example, count(1, "fix", "fixes") gives "1 fix" and count(0, "fix", "fixes") gives "0
// fixes".
std::string count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Partial writes are continued from where they stopped and EINTR is retried; any other failure, or
// a write of zero bytes, ends the loop silently.
void write_stderr(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t w = ::write(2, rest.data(), rest.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    rest.remove_prefix(size_t(w));
  }
}

// Unlike write_stderr, a failure is reported to the caller, with errno's text in `error`.
bool write_all(int fd, std::string_view data, std::string& error) {
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      error = std::strerror(errno);
      return false;
    }
    data.remove_prefix(size_t(w));
  }
  return true;
}

}  // namespace

bool rewrite_file(const std::string& path, std::string_view expected, std::string_view text, std::string& error) {
  std::error_code ec;
  // A link stays a link: its target is what gets rewritten.
  const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : fs::path(path);
  if (ec) {
    error = ec.message();
    return false;
  }
  // The original's metadata is captured before anything is written, so that its mode and owner can
  // be copied to the replacement.
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Compares the whole current file with `expected`; a file that cannot be read counts as changed.
  auto unchanged = [&] {
    std::string read_error;
    std::optional<std::string> now = read_file(target.string(), read_error);
    return now && *now == expected;
  };
  if (!unchanged()) {
    error = "changed on disk since it was read; not rewritten";
    return false;
  }
  // The temporary file sits in the target's own directory, so the final rename stays within one
  // file system and replaces the file in a single step.
  fs::path dir = target.parent_path();
  // A bare name such as "paper.tex" has an empty parent, so "." is used instead; the template then
  // reads "./.paper.tex.zop-lint-XXXXXX", and mkstemp rewrites the X's in place.
  if (dir.empty()) dir = ".";
  std::string tmp = (dir / ("." + target.filename().string() + ".zop-lint-XXXXXX")).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = write_all(fd, text, error);
  // The fixed file keeps the original's permissions and, where allowed, its owner.
  if (ok && ::fchmod(fd, st.st_mode & 07777) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (ok) (void)::fchown(fd, st.st_uid, st.st_gid);
  // The data reaches the disk before the name points at it.
  if (ok && ::fsync(fd) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  // The descriptor is closed on every path; a close error is recorded only if no earlier error
  // was.
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  // Checked once more right before the rename, so that an editor's save
  // during the fix rounds is not lost.
  if (ok && !unchanged()) {
    error = "changed on disk since it was read; not rewritten";
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  // On any failure the temporary file is removed and the target keeps its old contents.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Diffs are built for every source. The exit status is checked in order: a failed emit, then
// unreadable inputs, then --exit-zero, and finally the unfixed findings in outcome.initial against
// fail_on.
int run_diff(const CliOptions& o, const ToolConfig& config, const ProjectRun& inputs) {
  FixOutcome outcome = fix_all(config, inputs);
  std::string text;
  for (size_t i = 0; i < inputs.sources.size(); ++i)
    text += unified_diff(inputs.sources[i].first, inputs.sources[i].second, outcome.contents[i]);
  if (!emit(o, text)) return kExitError;
  if (!inputs.errors.empty()) return kExitError;
  if (o.exit_zero) return kExitClean;
  return fails(outcome.initial, config.fail_on) ? kExitFindings : kExitClean;
}

bool fix_inputs(const CliOptions& o, const ToolConfig& config, ProjectRun& inputs) {
  // Standard input is refused before any fix round runs.
  if (std::find(o.paths.begin(), o.paths.end(), "-") != o.paths.end()) {
    print_error("--fix cannot write back standard input; use --diff");
    return false;
  }
  FixOutcome outcome = fix_all(config, inputs);
  uint32_t applied = 0, files = 0, skipped = outcome.skipped;
  bool ok = true;
  for (size_t i = 0; i < inputs.sources.size(); ++i) {
    auto& [path, contents] = inputs.sources[i];
    // A source that the rounds left unchanged is neither written nor counted.
    if (outcome.contents[i] == contents) continue;
    std::string error;
    if (!rewrite_file(path, contents, outcome.contents[i], error)) {
      print_error(path + ": " + error);
      // The fixes of a file that could not be rewritten are counted as skipped, not applied.
      skipped += outcome.applied[i];
      ok = false;
      continue;
    }
    // The in-memory contents are replaced only after a successful write, so the report that
    // follows matches the disk.
    contents = std::move(outcome.contents[i]);
    applied += outcome.applied[i];
    ++files;
  }
  // For example: "zop-lint: 3 fixes applied to 1 file, 0 skipped".
  write_stderr("zop-lint: " + count(applied, "fix", "fixes") + " applied to " + count(files, "file", "files") + ", " +
               std::to_string(skipped) + " skipped\n");
  return ok;
}

}  // namespace zop::cli
