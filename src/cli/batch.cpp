// `zop-lint batch`: many manuscripts, one report each, linted in parallel.
//
// The unit of work is one manuscript (a root file and what it reaches): a
// worker reads, parses, lints and renders it on its own and writes its report;
// workers share nothing but the read-only tables every run uses, and each
// fills only its own row of the summary. The same unit is what a job queue
// would hand out, one task per manuscript.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/cli.hpp"
#include "cli/files.hpp"
#include "cli/report_text.hpp"
#include "cli/settings.hpp"
#include "engine/engine.hpp"
#include "json_output/json_writer.hpp"
#include "render/render.hpp"
#include "report/version.hpp"
#include "terminal/terminal.hpp"

namespace zop::cli {

namespace {

namespace fs = std::filesystem;

// report stays empty until run_batch names every manuscript, before any worker starts.
struct Manuscript {
  std::string root;      // path as shown
  std::string name;      // root relative to the directory it was found in
  std::string boundary;  // the tree it may not leave
  std::string report;    // file name of its report in the output directory
};

// Each worker writes only its own row; linted stays false when nothing could be loaded, and
// compliance may be absent even then.
struct Row {
  bool linted = false;
  std::optional<double> compliance;
  uint32_t errors = 0, warnings = 0, infos = 0, findings = 0;
  bool fails = false;
  std::vector<std::string> problems;
};

// Runs fn(i) for i in [0, n) on `jobs` threads; the calling thread reports
// progress while it waits.
template <class F, class P>
void parallel_for(size_t n, unsigned jobs, F&& fn, P&& progress) {
  // next hands out indices and done counts finished ones; an index is claimed by exactly one
  // thread.
  std::atomic<size_t> next{0}, done{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      fn(i);
      done.fetch_add(1);
    }
  };
  std::vector<std::thread> threads;
  // Starts min(jobs, n) − 1 threads and the caller only polls progress; with jobs = 4 and n = 10,
  // three threads work. With one job or at most one item, the caller does all the work and sees no
  // progress until the end.
  for (unsigned t = 1; t < std::min<size_t>(jobs, n); ++t) threads.emplace_back(worker);
  if (threads.empty()) {
    worker();
  } else {
    while (done.load() < n) {
      progress(done.load(), n);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  for (auto& t : threads) t.join();
  // progress(n, n) always comes last, even for n = 0, so the display can clear itself.
  progress(n, n);
}

std::string extension_of(Format f) {
  switch (f) {
    case Format::Json: return ".json";
    case Format::Sarif: return ".sarif";
    case Format::Html: return ".html";
    // Terminal, Github and any other format get ".txt".
    default: return ".txt";
  }
}

// "subs/ms1/main.tex" -> "subs__ms1__main.tex" + extension, unique in `taken`.
std::string report_name(const std::string& root, const std::string& ext, std::map<std::string, int>& taken) {
  std::string name;
  for (const auto& part : fs::path(root).lexically_normal()) {
    const std::string p = part.string();
    // Root, ".", ".." and empty parts are dropped, so "../a/b.tex" becomes "a__b.tex"; if nothing
    // is left, "manuscript" is used.
    if (p.empty() || p == "/" || p == "." || p == "..") continue;
    name += (name.empty() ? "" : "__") + p;
  }
  if (name.empty()) name = "manuscript";
  std::string candidate = name + ext;
  // The first claimant keeps the name; the second finds the count at 2 and tries "name-2.ext", and
  // that candidate is itself counted, so it is not handed out twice.
  for (int k = ++taken[candidate]; k > 1; k = ++taken[candidate]) candidate = name + "-" + std::to_string(k) + ext;
  return candidate;
}

std::string relative_to(const std::string& file, const std::string& dir) {
  // Purely lexical; the filesystem is not consulted.
  return fs::path(file).lexically_normal().lexically_relative(fs::path(dir).lexically_normal()).string();
}

std::vector<Manuscript> discover(const CliOptions& o, const FollowOptions& follow, std::vector<std::string>& errors) {
  std::vector<Manuscript> out;
  for (const auto& path : o.paths) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      if (!is_source_path(path)) errors.push_back(path + ": not a directory or a .tex, .ltx, .Rnw, .Rmd or .bib file");
      else out.push_back({path, fs::path(path).filename().string(), canonical_dir(path, false), ""});
      continue;
    }
    std::string error;
    const std::vector<std::string> files = find_sources(path, error);
    if (!error.empty()) {
      errors.push_back(path + ": cannot read the directory: " + error);
      continue;
    }
    if (files.empty()) {
      errors.push_back(path + ": no .tex, .ltx, .Rnw, .Rmd or .bib file in this directory");
      continue;
    }
    const std::string boundary = canonical_dir(path, true);
    // Without following references, every source file is its own manuscript.
    if (!follow.follow) {
      for (const auto& f : files) out.push_back({f, relative_to(f, path), boundary, ""});
      continue;
    }
    // Only the references matter here; the manuscripts are read again by
    // their workers, so memory holds one manuscript per worker, not the archive.
    std::vector<std::string> keys(files.size());
    std::vector<LoadedFile> loaded(files.size());
    parallel_for(
        files.size(), o.jobs,
        [&](size_t i) {
          keys[i] = canonical_path(files[i]);
          loaded[i] = load_file(files[i], keys[i]);
          // Only the references are kept; the parsed document and text are dropped right after
          // loading.
          loaded[i].doc = ParsedDocument();
          loaded[i].text.clear();
        },
        [](size_t, size_t) {});
    std::unordered_map<std::string, LoadedFile> by_key;
    std::vector<std::string> order;
    for (size_t i = 0; i < files.size(); ++i)
      if (by_key.emplace(keys[i], std::move(loaded[i])).second) order.push_back(keys[i]);
    // Each key manuscript_roots returns becomes one manuscript, named relative to the directory
    // searched.
    for (const auto& key : manuscript_roots(order, by_key, follow.paths, path)) {
      const std::string& root = by_key.at(key).path;
      out.push_back({root, relative_to(root, path), boundary, ""});
    }
  }
  return out;
}

}  // namespace

int run_batch(const CliOptions& options) {
  CliOptions o = options;
  // hardware_concurrency may report 0, hence the floor of 1.
  if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
  const std::optional<Settings> settings = settings_for(o);
  if (!settings) return kExitError;
  const ToolConfig& config = settings->config;
  // A format given on the command line overrides the configured output.
  const Format format = o.format.value_or(config.output == OutputFormat::Json    ? Format::Json
                                          : config.output == OutputFormat::Sarif ? Format::Sarif
                                          : config.output == OutputFormat::Html  ? Format::Html
                                                                                 : Format::Terminal);

  std::error_code ec;
  fs::create_directories(*o.output_dir, ec);
  // is_directory also catches an existing non-directory at that path, which create_directories
  // does not report.
  if (ec || !fs::is_directory(*o.output_dir)) {
    print_error(*o.output_dir + ": cannot create the output directory: " + ec.message());
    return kExitError;
  }

  FollowOptions follow{!o.no_follow, o.allow_outside_root, SearchPaths::from_environment()};
  std::vector<std::string> errors;
  std::vector<Manuscript> manuscripts = discover(o, follow, errors);
  for (const auto& e : errors) print_error(e);
  std::map<std::string, int> taken;
  // Names are given out on one thread before the workers run, so `taken` needs no locking.
  for (auto& m : manuscripts) m.report = report_name(m.name, extension_of(format), taken);

  // Progress goes to standard error only when it is a terminal.
  const bool tty = ::isatty(2);
  std::vector<Row> rows(manuscripts.size());
  parallel_for(
      manuscripts.size(), o.jobs,
      [&](size_t i) {
        const Manuscript& m = manuscripts[i];
        Row& row = rows[i];
        // An empty cache: each worker loads everything its manuscript reaches itself.
        std::unordered_map<std::string, LoadedFile> none;
        ProjectRun run;
        add_manuscript(run, load_file(m.root, canonical_path(m.root)), m.boundary, follow, none);
        row.problems = run.errors;
        // Nothing loaded: the row keeps linted false and carries the loading errors.
        if (run.sources.empty()) return;
        // The manuscripts are the parallel unit here: one rule thread each.
        ComplianceReport report = lint(config, run, {}, 1);
        const std::string text = format == Format::Github ? render_github(report, config)
                                                           : render_releasing(report, config, run);
        std::string error;
        if (!write_atomically((fs::path(*o.output_dir) / m.report).string(), text, error))
          row.problems.push_back(m.report + ": cannot write the report: " + error);
        row.linted = true;
        row.compliance = report.compliance_percentage;
        row.findings = uint32_t(report.violations.size());
        for (const auto& v : report.violations)
          ++(v.severity == Severity::Error ? row.errors : v.severity == Severity::Warning ? row.warnings : row.infos);
        row.fails = fails(report, config.fail_on);
      },
      [&](size_t done, size_t n) {
        if (!tty) return;
        std::string line = "\r[" + std::to_string(done) + "/" + std::to_string(n) + "] manuscripts linted";
        // At the end the line is overwritten with spaces so the table starts on a clean line.
        if (done == n) line += "\r" + std::string(line.size(), ' ') + "\r";
        ssize_t w = ::write(2, line.data(), line.size());
        (void)w;
      });

  // The summary: a table on standard output, and JSON beside the reports.
  std::vector<term::Column> headers = {{"Manuscript", false, false}, {"Compliance", true, true},
                                       {"Errors", true, true},       {"Warnings", true, true},
                                       {"Findings", true, true},     {"Report", false, false}};
  std::vector<std::vector<term::Cell>> table;
  std::string summary;
  json::Writer js(summary);  // keys in byte order
  js.object().key("manuscripts").array();
  // Discovery errors count as problems even when every manuscript was linted.
  bool any_problem = !errors.empty(), any_fail = false;
  for (size_t i = 0; i < manuscripts.size(); ++i) {
    const Manuscript& m = manuscripts[i];
    const Row& r = rows[i];
    any_problem = any_problem || !r.problems.empty();
    any_fail = any_fail || r.fails;
    std::string report_cell = r.linted ? m.report : std::string("-");
    for (const auto& p : r.problems) report_cell += "\n" + p;
    // "n/a" covers both an unlinted manuscript and a report with no compliance percentage.
    table.push_back({m.root, r.linted && r.compliance ? term::format_percentage(*r.compliance) : std::string("n/a"),
                     r.linted ? std::to_string(r.errors) : "-", r.linted ? std::to_string(r.warnings) : "-",
                     r.linted ? std::to_string(r.findings) : "-", report_cell});
    js.object()
        .field("compliance_percentage", r.linted ? r.compliance : std::nullopt)
        .field("errors", r.errors)
        .field("findings", r.findings)
        .field("info", r.infos)
        .field("manuscript", m.root)
        .key("problems")
        .array();
    for (const auto& p : r.problems) js.value(p);
    js.end().key("report");
    if (r.linted)
      js.value(m.report);
    else
      js.value(nullptr);
    js.field("warnings", r.warnings).end();
  }
  js.end().field("tool_version", kToolVersion).end();
  summary.push_back('\n');
  std::string out = term::render_table(std::string("zop-lint batch: ") + std::to_string(manuscripts.size()) +
                                           " manuscripts",
                                       headers, table);
  ssize_t w = ::write(1, out.data(), out.size());
  (void)w;
  std::string error;
  if (!write_atomically((fs::path(*o.output_dir) / "summary.json").string(), summary, error)) {
    print_error(*o.output_dir + "/summary.json: cannot write the summary: " + error);
    return kExitError;
  }
  // Problems give an error exit even with exit_zero, which only silences failing findings.
  if (any_problem) return kExitError;
  if (o.exit_zero) return kExitClean;
  return any_fail ? kExitFindings : kExitClean;
}

}  // namespace zop::cli
