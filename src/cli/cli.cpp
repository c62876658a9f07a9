#include "cli/cli.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <set>

#include "catalogue/catalogue.hpp"
#include "cli/files.hpp"
#include "cli/fixes.hpp"
#include "cli/report_text.hpp"
#include "cli/settings.hpp"
#include "engine/engine.hpp"
#include "intake/intake.hpp"
#include "render/render.hpp"
#include "util/utf8.hpp"

namespace zop::cli {

namespace {

void write_fd(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t w = ::write(fd, text.data(), text.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a closed pipe: nothing more to say
    text.remove_prefix(size_t(w));
  }
}

int run_coverage(const CliOptions& o) {
  const bool json = o.format && *o.format == Format::Json;
  return emit(o, json ? render_coverage_json() : render_coverage_table()) ? kExitClean : kExitError;
}

int run_rule(const CliOptions& o) {
  const std::string& wanted = o.paths.front();
  const std::string id = utf8_upper(wanted);
  if (!lookup(id)) {
    print_error("no rule '" + wanted + "' (did you mean '" + closest_rule_id(wanted) + "'?); 'zop-lint rules' lists them");
    return kExitError;
  }
  write_fd(1, render_rule(id));
  return kExitClean;
}

}  // namespace

bool emit(const CliOptions& o, const std::string& text) {
  if (!o.output_file) {
    write_fd(1, text);
    return true;
  }
  std::string error;
  if (write_atomically(*o.output_file, text, error)) return true;
  print_error(*o.output_file + ": cannot write the report: " + error);
  return false;
}

void print_error(const std::string& message) { write_fd(2, "zop-lint: error: " + message + "\n"); }
void print_warning(const std::string& message) { write_fd(2, "zop-lint: warning: " + message + "\n"); }

RawOverrides overrides_from(const CliOptions& o) {
  RawOverrides call;
  call.journal = o.journal;
  if (o.reviewer) call.mode = "reviewer";
  if (o.format) {
    switch (*o.format) {
      case Format::Json: call.output = "json"; break;
      case Format::Sarif: call.output = "sarif"; break;
      case Format::Html: call.output = "html"; break;
      case Format::Terminal:
      case Format::Github: call.output = "terminal"; break;
    }
  }
  call.ignore_rules = o.ignore;
  call.min_confidence = o.min_confidence;
  call.fail_on = o.fail_on;
  call.source_root = o.source_root;
  if (o.verbose) call.verbose = true;
  return call;
}

bool fails(const ComplianceReport& report, Severity fail_on) {
  for (const auto& v : report.violations)
    if (uint8_t(v.severity) <= uint8_t(fail_on)) return true;
  return false;
}

RunInputs gather_inputs(const CliOptions& o, const std::vector<std::string>& paths) {
  RunInputs in;
  std::set<std::string> seen;  // canonical paths already in the run
  bool stdin_read = false;
  auto add_file = [&](const std::string& path) {
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec) key = path;
    if (!seen.insert(key).second) return;
    std::string error;
    auto text = read_file(path, error);
    if (!text) {
      in.errors.push_back(path + ": " + error);
      return;
    }
    if (std::string bad = utf8_problem(path, *text); !bad.empty()) {
      in.errors.push_back(path + ": " + bad);
      return;
    }
    in.sources.emplace_back(path, std::move(*text));
  };

  for (const auto& path : paths) {
    if (path == "-") {
      if (stdin_read) {
        in.errors.push_back("-: standard input is named more than once");
        continue;
      }
      stdin_read = true;
      const std::string name = o.stdin_filename.value_or("stdin.tex");
      if (!is_source_path(name)) {
        in.errors.push_back("--stdin-filename: " + unsupported_extension_message(name));
        continue;
      }
      std::string error;
      auto text = read_stdin(error);
      if (!text) in.errors.push_back("-: cannot read standard input: " + error);
      else if (std::string bad = utf8_problem(name, *text); !bad.empty()) in.errors.push_back(name + ": " + bad);
      else in.sources.emplace_back(name, std::move(*text));
      continue;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      std::string error;
      std::vector<std::string> files = find_sources(path, error);
      if (!error.empty()) in.errors.push_back(path + ": cannot read the directory: " + error);
      else if (files.empty()) in.errors.push_back(path + ": no .tex, .ltx, .Rnw, .Rmd or .bib file in this directory");
      for (const auto& f : files) add_file(f);
      continue;
    }
    if (!is_source_path(path)) {
      std::error_code exists_ec;
      if (!std::filesystem::exists(path, exists_ec)) in.errors.push_back(path + ": No such file or directory");
      else in.errors.push_back(unsupported_extension_message(path));
      continue;
    }
    add_file(path);
  }
  return in;
}

int run_check(const CliOptions& o) {
  Settings settings;
  try {
    settings = load_settings(o.config_file.value_or(""), overrides_from(o));
  } catch (const ConfigError& e) {
    print_error(e.what());
    return kExitError;
  }
  for (const auto& w : settings.warnings) print_warning(w);
  const ToolConfig& config = settings.config;

  RunInputs inputs = gather_inputs(o, o.paths);
  for (const auto& e : inputs.errors) print_error(e);
  if (inputs.sources.empty()) return kExitError;
  if (o.diff) return run_diff(o, config, inputs);
  // --fix rewrites the inputs; the run then reports what remains.
  const bool fixed = !o.fix || fix_inputs(o, config, inputs);

  const ParsedDocument doc = ParsedDocument::from_sources(inputs.sources);
  ComplianceReport report = run(config, doc);

  std::string text;
  if (o.statistics) text = render_statistics(report);
  else if (o.format == Format::Github) text = render_github(report, config);
  else text = render_report(report, config, doc, inputs.sources);
  if (!emit(o, text)) return kExitError;

  if (!inputs.errors.empty() || !fixed) return kExitError;
  if (o.exit_zero) return kExitClean;
  return fails(report, config.fail_on) ? kExitFindings : kExitClean;
}

int run_batch(const CliOptions& o) {
  print_error("batch: not available in this build");
  return kExitError;
}

int run(const std::vector<std::string>& args) {
  try {
    CliOptions o;
    try {
      o = parse_args(args);
    } catch (const UsageError& e) {
      print_error(e.what());
      write_fd(2, "Run 'zop-lint --help' for usage.\n");
      return kExitError;
    }
    switch (o.command) {
      case Command::Help: write_fd(1, help_text(o.help_for)); return kExitClean;
      case Command::Version: write_fd(1, render_version()); return kExitClean;
      case Command::Coverage: return run_coverage(o);
      case Command::Rule: return run_rule(o);
      case Command::Rules: write_fd(1, render_rule_list()); return kExitClean;
      case Command::Batch: return run_batch(o);
      case Command::Check: return run_check(o);
    }
  } catch (const std::bad_alloc&) {
    print_error("out of memory");
  } catch (const std::exception& e) {
    print_error(std::string("internal error: ") + e.what());
  } catch (...) {
    print_error("internal error");
  }
  return kExitError;
}

}  // namespace zop::cli
