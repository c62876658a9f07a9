#include "cli/cli.hpp"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <unordered_map>

#include "catalogue/catalogue.hpp"
#include "cli/baseline.hpp"
#include "cli/files.hpp"
#include "cli/fixes.hpp"
#include "cli/report_text.hpp"
#include "cli/settings.hpp"
#include "engine/engine.hpp"
#include "intake/intake.hpp"
#include "lsp/lsp.hpp"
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

std::optional<Settings> settings_for(const CliOptions& o) {
  Settings settings;
  try {
    settings = load_settings(o.config_file.value_or(""), overrides_from(o));
  } catch (const ConfigError& e) {
    print_error(e.what());
    return std::nullopt;
  }
  for (const auto& w : settings.warnings) print_warning(w);
  return settings;
}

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

std::string render_releasing(ComplianceReport& report, const ToolConfig& config, ProjectRun& run,
                             const json::Drain& drain) {
  prepare_report(report, config, run.doc, run.sources);
  run.doc = ParsedDocument();
  std::vector<std::pair<std::string, std::string>>().swap(run.sources);
  std::vector<Violation>().swap(run.findings);
#ifdef __GLIBC__
  // The freed blocks lie scattered through the heap, where the one long
  // report text cannot use them: hand them back rather than keep them
  // resident under it.
  malloc_trim(0);
#endif
  return render_prepared_report(report, config, drain);
}

bool fails(const ComplianceReport& report, Severity fail_on) {
  for (const auto& v : report.violations)
    if (uint8_t(v.severity) <= uint8_t(fail_on)) return true;
  return false;
}

ProjectRun gather_inputs(const CliOptions& o, const std::vector<std::string>& paths, bool keep_texts) {
  ProjectRun run;
  FollowOptions follow{!o.no_follow, o.allow_outside_root, SearchPaths::from_environment(), keep_texts};
  std::unordered_map<std::string, LoadedFile> none;
  bool stdin_read = false;

  for (const auto& path : paths) {
    if (path == "-") {
      if (stdin_read) {
        run.errors.push_back("-: standard input is named more than once");
        continue;
      }
      stdin_read = true;
      const std::string name = o.stdin_filename.value_or("stdin.tex");
      if (!is_source_path(name)) {
        run.errors.push_back("--stdin-filename: " + unsupported_extension_message(name));
        continue;
      }
      std::string error;
      auto text = read_stdin(error);
      if (!text) {
        run.errors.push_back("-: cannot read standard input: " + error);
        continue;
      }
      // Standard input has no place of its own: its references resolve from
      // the working directory, which is also the tree they may not leave.
      add_manuscript(run, load_text(name, "<stdin>", std::move(*text), keep_texts, follow.follow), canonical_path("."), follow, none);
      continue;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      std::string error;
      std::vector<std::string> files = find_sources(path, error);
      if (!error.empty()) run.errors.push_back(path + ": cannot read the directory: " + error);
      else if (files.empty()) run.errors.push_back(path + ": no .tex, .ltx, .Rnw, .Rmd or .bib file in this directory");
      // Every file of the directory is loaded first: the roots are the files
      // no other one references, and the walks from them take the rest from
      // here, so each file is still read and parsed once.
      std::unordered_map<std::string, LoadedFile> loaded;
      std::vector<std::string> keys;
      for (const auto& f : files) {
        std::string key = canonical_path(f);
        if (run.keys.count(key) || loaded.count(key)) continue;
        keys.push_back(key);
        loaded.emplace(key, load_file(f, key, keep_texts, follow.follow));
      }
      const std::string boundary = canonical_dir(path, true);
      std::vector<std::string> order = follow.follow ? manuscript_roots(keys, loaded, follow.paths, path) : keys;
      for (const auto& key : order) {
        auto it = loaded.find(key);
        if (it == loaded.end()) continue;  // reached from an earlier root
        LoadedFile root = std::move(it->second);
        loaded.erase(it);
        add_manuscript(run, std::move(root), boundary, follow, loaded);
      }
      // Files a walk did not take (their only references were refused) are
      // still files of the directory.
      for (const auto& key : keys)
        if (auto it = loaded.find(key); it != loaded.end()) add_manuscript(run, std::move(it->second), boundary, follow, loaded);
      continue;
    }
    if (!is_source_path(path)) {
      std::error_code exists_ec;
      if (!std::filesystem::exists(path, exists_ec)) run.errors.push_back(path + ": No such file or directory");
      else run.errors.push_back(unsupported_extension_message(path));
      continue;
    }
    add_manuscript(run, load_file(path, canonical_path(path), keep_texts, follow.follow), canonical_dir(path, false),
                   follow, none);
  }
  return run;
}

ComplianceReport lint(const ToolConfig& config, const ProjectRun& run, std::function<void(std::vector<Violation>&)> hide,
                      unsigned threads) {
  RunExtras extras;
  extras.project_findings = run.findings;
  extras.hide = std::move(hide);
  return zop::run(config, run.doc, RuleTables{tex_rules(), bib_rules(), doc_rules()},
                  threads ? threads : default_rule_threads(), extras);
}

int run_check(const CliOptions& o) {
  const std::optional<Settings> settings = settings_for(o);
  if (!settings) return kExitError;
  const ToolConfig& config = settings->config;

  // The baseline is read before any input, so a broken one stops the run early.
  const std::optional<std::string> baseline_path = o.baseline ? o.baseline : config.baseline;
  if (o.update_baseline && !baseline_path) {
    print_error("--update-baseline needs a file: --baseline FILE, or `baseline` in the configuration");
    return kExitError;
  }
  const bool compare = baseline_path && !o.update_baseline;
  Baseline baseline;
  if (compare) {
    try {
      baseline = read_baseline(*baseline_path);
    } catch (const BaselineError& e) {
      print_error(e.what());
      return kExitError;
    }
  }

  // The files' texts are read again only to fix them, to fingerprint findings
  // for a baseline and to carry fixes into a SARIF log; any other run lets
  // each parse take its file's text over instead of holding it twice.
  const bool keep_texts = o.fix || o.diff || baseline_path || prepare_reads_sources(config);
  ProjectRun inputs = gather_inputs(o, o.paths, keep_texts);
  for (const auto& e : inputs.errors) print_error(e);
  if (inputs.sources.empty()) return kExitError;
  if (o.diff) return run_diff(o, config, inputs);
  // --fix rewrites the inputs; the run then reports what remains.
  const bool fixed = !o.fix || fix_inputs(o, config, inputs);
  // The report is of the fixed text; project findings keep the positions
  // their references had when first read.
  if (o.fix) inputs.doc = ParsedDocument::from_sources(inputs.sources);

  FindingKeys keys(inputs.sources, baseline_path.value_or("."));
  BaselineMatcher matcher(baseline, keys);
  ComplianceReport report = lint(config, inputs, compare ? [&matcher](std::vector<Violation>& found) {
    matcher.hide(found);
  } : std::function<void(std::vector<Violation>&)>());

  if (o.update_baseline) {
    Baseline fresh{rule_set().version, keys.entries(report.violations)};
    std::string error;
    if (!write_atomically(*baseline_path, baseline_json(fresh), error)) {
      print_error(*baseline_path + ": cannot write the baseline: " + error);
      return kExitError;
    }
    write_fd(2, "zop-lint: " + std::to_string(fresh.entries.size()) + " findings written to " + *baseline_path + "\n");
    return inputs.errors.empty() ? kExitClean : kExitError;
  }
  if (compare) {
    std::vector<std::string> idle(config.ignore_rules.begin(), config.ignore_rules.end());
    for (const auto& s : report.skipped_rules) idle.push_back(s.rule_id);
    report.baseline = matcher.summary(*baseline_path, keys.run_files(), idle);
  }

  std::string text;
  if (o.statistics) {
    text = render_statistics(report);
  } else if (o.format == Format::Github) {
    text = render_github(report, config);
  } else if (o.output_file) {
    text = render_releasing(report, config, inputs);
  } else {
    // Standard output takes the text piece by piece, so that it is never
    // held whole.
    text = render_releasing(report, config, inputs, [](std::string& piece) {
      write_fd(1, piece);
      piece.clear();
    });
  }
  if (!emit(o, text)) return kExitError;

  if (!inputs.errors.empty() || !fixed) return kExitError;
  if (o.exit_zero) return kExitClean;
  return fails(report, config.fail_on) ? kExitFindings : kExitClean;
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
      case Command::Server: return lsp::serve(std::cin, std::cout, lsp::ServerOptions{o.debounce_ms, true});
    }
  } catch (const std::bad_alloc&) {
    print_error("out of memory");
  } catch (const EngineError& e) {
    // An input the engine refuses (e.g. a text too long to index) is the
    // user's to fix, not a fault of ours.
    print_error(e.what());
  } catch (const std::exception& e) {
    print_error(std::string("internal error: ") + e.what());
  } catch (...) {
    print_error("internal error");
  }
  return kExitError;
}

}  // namespace zop::cli
