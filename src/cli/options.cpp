/*
 * Parses the command line and derives help texts from two tables: option_table holds one row per
 * option, and command_table holds each command's usage, summary and examples. parse_args takes the
 * command from the first argument. It then matches every later argument against the option rows,
 * rejects an option whose command bit is unset, takes the value inline or from the next argument,
 * and lets the row's apply function store it in CliOptions. Checks specific to each command
 * follow. Unknown options and rule ids are answered with the nearest candidate by edit distance,
 * and help_text lists only the rows whose bit matches the command.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include "catalogue/catalogue.hpp"
#include "report/version.hpp"
#include "util/utf8.hpp"

namespace zop::cli {

namespace {

// Which commands accept an option (bit per command).
enum : unsigned {
  // Each bit position is the Command's enumerator value; for example, Coverage is 2, so kCoverage
  // is 4. Version and Help get no bit, so no option row names them.
  kCheck = 1u << unsigned(Command::Check),
  kBatch = 1u << unsigned(Command::Batch),
  kCoverage = 1u << unsigned(Command::Coverage),
  kRule = 1u << unsigned(Command::Rule),
  kRules = 1u << unsigned(Command::Rules),
  kServer = 1u << unsigned(Command::Server),
  // These are the options that check and batch share.
  kLint = kCheck | kBatch,
  kAll = kCheck | kBatch | kCoverage | kRule | kRules | kServer,
};

// A row with an empty metavar is a flag; its apply function is called with an empty value. A
// short_name of 0 means the option has no short form.
struct OptionSpec {
  std::string_view name;     // "--format"
  char short_name;           // 'o', or 0
  std::string_view metavar;  // empty for a flag
  unsigned commands;
  std::string_view help;
  void (*apply)(CliOptions&, std::string_view value);
};

// Always throws, which lets choose and parse_format end without a return statement.
[[noreturn]] void bad_value(std::string_view option, std::string_view value, std::string_view valid) {
  throw UsageError("invalid value '" + std::string(value) + "' for " + std::string(option) + " (valid: " +
                   std::string(valid) + ")");
}

// Matches exactly and with case. On a miss, the message lists the valid values joined by ", ", for
// example "low, medium, high".
std::string choose(std::string_view option, std::string_view value, std::initializer_list<std::string_view> valid) {
  for (auto v : valid)
    if (value == v) return std::string(value);
  std::string list;
  for (auto v : valid) list += (list.empty() ? "" : ", ") + std::string(v);
  bad_value(option, value, list);
}

Format parse_format(std::string_view value) {
  static constexpr std::pair<std::string_view, Format> FORMATS[] = {
      {"terminal", Format::Terminal}, {"json", Format::Json},     {"sarif", Format::Sarif},
      {"html", Format::Html},         {"github", Format::Github},
  };
  for (const auto& [name, f] : FORMATS)
    if (value == name) return f;
  bad_value("--format", value, "terminal, json, sarif, html, github");
}

// Built once, on the first call. The order of the rows is the order of the options in help_text.
const std::vector<OptionSpec>& option_table() {
  static const std::vector<OptionSpec> OPTIONS = {
      {"--format", 0, "FORMAT", kLint | kCoverage,
       "report format: terminal (default), json, sarif, html or github (coverage: terminal or json)",
       [](CliOptions& o, std::string_view v) { o.format = parse_format(v); }},
      {"--reviewer", 0, "", kLint, "reviewer view (per-category compliance) for terminal and html",
       [](CliOptions& o, std::string_view) { o.reviewer = true; }},
      {"--ignore", 0, "IDS", kLint,
       "comma-separated rule ids or families (ZOP-CODE) not to run, in any letter case; "
       "replaces the configuration's ignore_rules",
       [](CliOptions& o, std::string_view v) {
         // Unknown ids throw here, before anything is stored.
         auto ids = expand_rule_selection(v);
         // The first --ignore creates the list, and later ones append without duplicates, so
         // "--ignore A --ignore A,B" stores A, B.
         if (!o.ignore) o.ignore.emplace();
         for (auto& id : ids)
           if (std::find(o.ignore->begin(), o.ignore->end(), id) == o.ignore->end()) o.ignore->push_back(id);
       }},
      {"--min-confidence", 0, "LEVEL", kLint, "run only rules of at least this confidence: low, medium, high",
       [](CliOptions& o, std::string_view v) {
         o.min_confidence = choose("--min-confidence", v, {"low", "medium", "high"});
       }},
      {"--fail-on", 0, "SEVERITY", kLint,
       "exit 1 when a finding reaches this severity: error, warning (default), info",
       [](CliOptions& o, std::string_view v) { o.fail_on = choose("--fail-on", v, {"error", "warning", "info"}); }},
      {"--journal", 0, "ID", kLint, "journal identifier shown in the report (default zop)",
       [](CliOptions& o, std::string_view v) { o.journal = std::string(v); }},
      {"--source-root", 0, "DIR", kLint, "directory SARIF and github paths are made relative to (default .)",
       [](CliOptions& o, std::string_view v) { o.source_root = std::string(v); }},
      {"--verbose", 'v', "", kLint, "list skipped rules in the terminal report",
       [](CliOptions& o, std::string_view) { o.verbose = true; }},
      {"--output-file", 'o', "FILE", kCheck | kCoverage,
       "write the report to FILE (atomically) instead of standard output",
       [](CliOptions& o, std::string_view v) { o.output_file = std::string(v); }},
      {"--config", 0, "FILE", kLint, "configuration file to read instead of ./.zop-lint.toml",
       [](CliOptions& o, std::string_view v) { o.config_file = std::string(v); }},
      {"--stdin-filename", 0, "NAME", kCheck,
       "name (and so the parser) of the text read from '-' (default stdin.tex)",
       [](CliOptions& o, std::string_view v) { o.stdin_filename = std::string(v); }},
      {"--statistics", 0, "", kCheck, "print one line per rule with its count of findings instead of the report",
       [](CliOptions& o, std::string_view) { o.statistics = true; }},
      {"--exit-zero", 0, "", kLint, "exit 0 even when findings reach --fail-on (not when an input is unreadable)",
       [](CliOptions& o, std::string_view) { o.exit_zero = true; }},
      {"--fix", 0, "", kCheck,
       "apply the findings' fixes to the files (written atomically), then report what remains",
       [](CliOptions& o, std::string_view) { o.fix = true; }},
      {"--diff", 0, "", kCheck, "print the fixes as a unified diff and change nothing",
       [](CliOptions& o, std::string_view) { o.diff = true; }},
      {"--no-follow", 0, "", kLint, "lint only the given files: do not follow \\input, \\include, \\bibliography, ...",
       [](CliOptions& o, std::string_view) { o.no_follow = true; }},
      {"--allow-outside-root", 0, "", kLint,
       "follow references that leave the root file's directory tree (absolute paths, ..)",
       [](CliOptions& o, std::string_view) { o.allow_outside_root = true; }},
      {"--baseline", 0, "FILE", kCheck, "hide the findings FILE lists (default: the configuration's baseline)",
       [](CliOptions& o, std::string_view v) { o.baseline = std::string(v); }},
      {"--update-baseline", 0, "", kCheck, "write the current findings to the baseline file instead of hiding them",
       [](CliOptions& o, std::string_view) { o.update_baseline = true; }},
      {"--output-dir", 0, "DIR", kBatch, "directory for the per-manuscript reports and summary.json (required)",
       [](CliOptions& o, std::string_view v) { o.output_dir = std::string(v); }},
      {"--jobs", 'j', "N", kBatch, "manuscripts linted in parallel (default: one per core)",
       [](CliOptions& o, std::string_view v) {
         // from_chars must consume the whole value: "4x" stops early and fails, "-1" is not a
         // valid unsigned number, and a value too large for unsigned sets ec. Zero is refused
         // because 0 in `jobs` means one worker per core.
         unsigned n = 0;
         auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
         if (ec != std::errc() || p != v.data() + v.size() || n == 0) bad_value("--jobs", v, "a positive integer");
         o.jobs = n;
       }},
      {"--debounce", 0, "MS", kServer, "quiet time after an edit before the buffer is linted again (default 150)",
       [](CliOptions& o, std::string_view v) {
         // Here 0 is accepted, and only values above 10000 are refused.
         unsigned n = 0;
         auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
         if (ec != std::errc() || p != v.data() + v.size() || n > 10000)
           bad_value("--debounce", v, "milliseconds from 0 to 10000");
         o.debounce_ms = n;
       }},
      {"--help", 'h', "", kAll, "show this help",
       [](CliOptions& o, std::string_view) {
         // Remembers the command being parsed for its help page; parse_args returns as soon as the
         // command is Help, so the arguments that follow are not checked.
         o.help_for = o.command;
         o.command = Command::Help;
       }},
  };
  return OPTIONS;
}

struct CommandSpec {
  Command command;
  std::string_view name;
  std::string_view usage;
  std::string_view summary;
  std::string_view examples;
};

// The order of the rows is the order of the usage lines in the general help.
const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> COMMANDS = {
      {Command::Check, "check", "zop-lint [check] [OPTIONS] PATH...",
       "Lint LaTeX (.tex, .ltx), Sweave (.Rnw), R Markdown (.Rmd) and BibTeX (.bib) files as one run.\n"
       "A directory is searched recursively for those files (hidden and build folders skipped);\n"
       "'-' reads standard input. Files reached through \\input, \\include, \\subfile, \\bibliography\n"
       "and \\addbibresource join the run unless --no-follow is given.",
       "  zop-lint paper.tex refs.bib\n"
       "  zop-lint --format json -o report.json submission/\n"
       "  zop-lint --ignore ZOP-CODE,zop-xref-002 --fail-on error paper.tex\n"
       "  cat paper.tex | zop-lint --stdin-filename paper.tex -\n"
       "  zop-lint --format github paper.tex          # annotations in GitHub Actions\n"
       "  zop-lint --update-baseline --baseline .zop-baseline.json paper.tex\n"},
      {Command::Batch, "batch", "zop-lint batch [OPTIONS] DIR... --output-dir OUT",
       "Lint every manuscript under the directories, one report per manuscript. The roots of a\n"
       "directory are its files that no other file of it references; each root with what it\n"
       "reaches is one manuscript. Reports go to OUT, named after the root's path, with a summary\n"
       "table on standard output and in OUT/summary.json.",
       "  zop-lint batch submissions/ --output-dir reports/ --format json --jobs 4\n"},
      {Command::Coverage, "coverage", "zop-lint coverage [--format terminal|json] [-o FILE]",
       "Print every directive of the journal's guides with its source, status and checking rules.",
       "  zop-lint coverage\n"
       "  zop-lint coverage --format json\n"},
      {Command::Rule, "rule", "zop-lint rule ID",
       "Explain one rule: title, category, severity, confidence, guide section and address, description.",
       "  zop-lint rule ZOP-XREF-002\n"
       "  zop-lint rule zop-code-003\n"},
      {Command::Rules, "rules", "zop-lint rules", "List every rule: identifier, severity, confidence and title.",
       "  zop-lint rules | grep ZOP-CITE\n"},
      {Command::Server, "server", "zop-lint server",
       "Serve editors over the Language Server Protocol on standard input and output: findings as\n"
       "diagnostics while you type, quick fixes, suppression comments and rule descriptions on hover.\n"
       "Open buffers are linted with the bibliographies (or, for a .bib, the sources) beside them,\n"
       "under the .zop-lint.toml of the workspace root.",
       "  nvim: vim.lsp.start({ name = 'zop-lint', cmd = { 'zop-lint', 'server' } })\n"
       "  emacs (eglot): (add-to-list 'eglot-server-programs '(latex-mode \"zop-lint\" \"server\"))\n"},
  };
  return COMMANDS;
}

// Commands without a row, Version and Help, fall back to the first row, check.
const CommandSpec& spec_of(Command c) {
  for (const auto& s : command_table())
    if (s.command == c) return s;
  return command_table().front();
}

// Compares the full name, dashes included; parse_args passes only the part before any '='.
const OptionSpec* find_long(std::string_view name) {
  for (const auto& o : option_table())
    if (o.name == name) return &o;
  return nullptr;
}

// Rows without a short form are skipped by the short_name test.
const OptionSpec* find_short(char c) {
  for (const auto& o : option_table())
    if (o.short_name && o.short_name == c) return &o;
  return nullptr;
}

// Levenshtein distance kept in a single row, with `diag` holding the previous row's value at j-1.
// For example, "--fromat" against "--format" gives 2 (two substitutions).
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// Takes the first row at the smallest distance; later rows win only with a strictly smaller
// distance.
std::string closest_option(std::string_view name) {
  std::string best;
  size_t best_d = SIZE_MAX;
  for (const auto& o : option_table()) {
    size_t d = edit_distance(name, o.name);
    if (d < best_d) best_d = d, best = std::string(o.name);
  }
  return best;
}

}  // namespace

// Upper-cases the text first, so "zop-xref-02" is compared as "ZOP-XREF-02"; on ties, the earlier
// catalogue row wins.
std::string closest_rule_id(std::string_view text) {
  const std::string wanted = utf8_upper(text);
  std::string best;
  size_t best_d = SIZE_MAX;
  for (const auto& row : rule_catalogue()) {
    size_t d = edit_distance(wanted, row.id);
    if (d < best_d) best_d = d, best = row.id;
  }
  return best;
}

// The text is split on commas, and each piece is trimmed and upper-cased; empty pieces, as in
// "a,,b,", are skipped. Ids are kept in order of first appearance, without duplicates.
std::vector<std::string> expand_rule_selection(std::string_view text) {
  std::vector<std::string> out;
  auto add = [&out](const std::string& id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  while (true) {
    size_t comma = text.find(',');
    std::string_view piece = utf8_trim(text.substr(0, comma));
    if (!piece.empty()) {
      const std::string upper = utf8_upper(piece);
      // An exact id comes first; only if none matches is the piece tried as a family.
      if (const RuleMeta* row = lookup(upper)) {
        add(row->id);
      } else {
        bool any = false;
        // The appended "-" makes "zop-code" match "ZOP-CODE-001" but not an id that merely begins
        // with "ZOP-CODEX".
        const std::string family = upper + "-";
        for (const auto& r : rule_catalogue())
          if (r.id.compare(0, family.size(), family) == 0) add(r.id), any = true;
        if (!any)
          throw UsageError("--ignore: '" + std::string(piece) + "' names no rule (did you mean '" +
                           closest_rule_id(piece) + "'?)");
      }
    }
    if (comma == std::string_view::npos) break;
    // Continues with the text after the comma; a trailing comma leaves an empty piece, which is
    // skipped.
    text.remove_prefix(comma + 1);
  }
  return out;
}

// --version and help are recognized only as the first argument. Any other first argument that
// names no command leaves check in place and is parsed like the rest.
CliOptions parse_args(const std::vector<std::string>& args) {
  CliOptions o;
  size_t i = 0;
  if (!args.empty()) {
    const std::string& first = args[0];
    if (first == "--version" || first == "-V") {
      if (args.size() > 1) throw UsageError("--version takes no further arguments");
      o.command = Command::Version;
      return o;
    }
    // "help X", where X names no command, leaves help_for at Help and so gives the general help.
    if (first == "help") {
      o.command = Command::Help;
      o.help_for = Command::Help;
      if (args.size() > 1)
        for (const auto& c : command_table())
          if (c.name == args[1]) o.help_for = c.command;
      return o;
    }
    // A command name is consumed only in first position; "zop-lint paper.tex" runs check on
    // paper.tex.
    for (const auto& c : command_table())
      if (c.name == first) {
        o.command = c.command;
        i = 1;
      }
  }
  // With no arguments at all, the general help is shown.
  if (args.empty()) {
    o.command = Command::Help;
    o.help_for = Command::Help;
    return o;
  }
  // The command bit is fixed before the options are read; --help changes o.command, but the loop
  // returns right after it.
  const Command command = o.command;
  const unsigned bit = 1u << unsigned(command);

  bool only_paths = false;
  for (; i < args.size(); ++i) {
    std::string_view a = args[i];
    // "-" stands for standard input and the empty string is kept as a path; after "--", every
    // argument is a path.
    if (only_paths || a == "-" || a.empty() || a[0] != '-') {
      o.paths.emplace_back(a);
      continue;
    }
    if (a == "--") {
      only_paths = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::optional<std::string_view> inline_value;
    // "--format=json" splits into the name "--format" and the inline value "json"; "--format="
    // gives an empty inline value, which the option's own check then judges.
    if (a.substr(0, 2) == "--") {
      size_t eq = a.find('=');
      std::string_view name = a.substr(0, eq);
      if (eq != std::string_view::npos) inline_value = a.substr(eq + 1);
      spec = find_long(name);
      if (!spec) {
        // --version in a later position gets its own message instead of a suggestion.
        if (name == "--version") throw UsageError("--version stands alone: zop-lint --version");
        throw UsageError("unknown option '" + std::string(name) + "' (did you mean '" + closest_option(name) + "'?)");
      }
    } else {
      // a.size() is at least 2 here, since a starts with '-' and is not "-". "-ojson" gives -o
      // with the value "json"; "-vx" gives -v with "x", which the flag check below refuses.
      spec = find_short(a[1]);
      if (!spec) throw UsageError("unknown option '" + std::string(a.substr(0, 2)) + "'");
      if (a.size() > 2) inline_value = a.substr(2);
    }
    // An option is checked against the command it is given with; for example, --jobs under check
    // is refused.
    if (!(spec->commands & bit))
      throw UsageError("option " + std::string(spec->name) + " does not apply to 'zop-lint " +
                       std::string(spec_of(command).name) + "'");
    std::string_view value;
    if (!spec->metavar.empty()) {
      if (inline_value) {
        value = *inline_value;
      } else {
        // The next argument is taken verbatim, even if it starts with '-'.
        if (i + 1 >= args.size()) throw UsageError("option " + std::string(spec->name) + " needs a value");
        value = args[++i];
      }
    } else if (inline_value) {
      throw UsageError("option " + std::string(spec->name) + " takes no value");
    }
    // A repeated option overwrites the earlier value; only --ignore accumulates.
    spec->apply(o, value);
    if (o.command == Command::Help) return o;
  }

  // Runs after all options are read; Version and Help returned earlier, so they reach only the
  // default case.
  switch (command) {
    case Command::Check:
      if (o.paths.empty()) throw UsageError("no PATH given: name files or directories to lint, or '-' for standard input");
      break;
    case Command::Batch:
      if (o.paths.empty()) throw UsageError("batch needs at least one DIR");
      if (!o.output_dir) throw UsageError("batch needs --output-dir DIR");
      break;
    case Command::Coverage:
      if (!o.paths.empty()) throw UsageError("coverage takes no PATH");
      // Checked only when --format was given; otherwise coverage's format comes from elsewhere.
      if (o.format && *o.format != Format::Terminal && *o.format != Format::Json)
        throw UsageError("coverage prints terminal or json (--format terminal|json)");
      break;
    case Command::Rule:
      if (o.paths.size() != 1) throw UsageError("rule needs exactly one rule ID, for example: zop-lint rule ZOP-XREF-002");
      break;
    case Command::Rules:
      if (!o.paths.empty()) throw UsageError("rules takes no arguments");
      break;
    case Command::Server:
      if (!o.paths.empty()) throw UsageError("server takes no arguments: it speaks LSP on standard input and output");
      break;
    default:
      break;
  }
  return o;
}

// Help and Version get the general text; any other command gets its usage, summary, the options
// whose bit it has, its examples and, for check and batch, the exit statuses.
std::string help_text(Command command) {
  std::string out;
  if (command == Command::Help || command == Command::Version) {
    out += "zop-lint ";
    out += kToolVersion;
    out +=
        " - style checker for manuscripts of the journal ZOP\n"
        "(LaTeX .tex/.ltx, Sweave .Rnw, R Markdown .Rmd, BibTeX .bib)\n\n"
        "Usage:\n";
    for (const auto& c : command_table()) out += "  " + std::string(c.usage) + "\n";
    out += "  zop-lint --version\n\n";
    out +=
        "Commands:\n"
        "  check     lint files and directories as one run (the default command)\n"
        "  batch     lint many manuscripts in parallel, one report each\n"
        "  coverage  the journal's directives and the rules that check them\n"
        "  rule      explain one rule\n"
        "  rules     list every rule\n"
        "  server    findings in editors, over the Language Server Protocol\n\n"
        "Examples:\n"
        "  zop-lint paper.tex refs.bib\n"
        "  zop-lint --format sarif -o zop-lint.sarif .\n"
        "  zop-lint rule ZOP-CITE-003\n\n"
        "Exit status: 0 no finding reaches --fail-on (default warning); 1 one does;\n"
        "2 usage error, invalid configuration or baseline, or an input that could not be read.\n\n"
        "Run 'zop-lint COMMAND --help' for the options of a command.\n";
    return out;
  }
  const CommandSpec& spec = spec_of(command);
  out += "Usage: " + std::string(spec.usage) + "\n\n" + std::string(spec.summary) + "\n\nOptions:\n";
  // Column example: "-o, --output-file FILE" is 22 characters, so "    --fix" (9) is padded with
  // 22 - 9 + 2 = 15 spaces and both help texts start in the same column.
  const unsigned bit = 1u << unsigned(command);
  std::vector<std::pair<std::string, std::string_view>> rows;
  size_t width = 0;
  for (const auto& opt : option_table()) {
    if (!(opt.commands & bit)) continue;
    // Four spaces stand in for a short form such as "-o, ", so the long names line up.
    std::string left = opt.short_name ? std::string("-") + opt.short_name + ", " : std::string("    ");
    left += opt.name;
    if (!opt.metavar.empty()) left += " " + std::string(opt.metavar);
    width = std::max(width, left.size());
    rows.emplace_back(std::move(left), opt.help);
  }
  for (const auto& [left, help] : rows) out += "  " + left + std::string(width - left.size() + 2, ' ') + std::string(help) + "\n";
  out += "\nExamples:\n" + std::string(spec.examples);
  if (command == Command::Check || command == Command::Batch)
    out +=
        "\nExit status: 0 no finding reaches --fail-on; 1 one does; 2 usage error, invalid\n"
        "configuration or baseline, or an input that could not be read.\n";
  return out;
}

}  // namespace zop::cli
