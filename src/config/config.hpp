// Effective configuration: defaults <- .zop-lint.toml <- call overrides.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "report/report.hpp"

namespace zop {

enum class ReportMode : uint8_t { Author, Reviewer };
enum class ColorMode : uint8_t { Auto, Always, Never };
enum class OutputFormat : uint8_t { Terminal, Json, Html, Sarif };

struct ToolConfig {
  std::string journal = "zop";
  std::string source_root = ".";
  std::optional<std::string> baseline;
  std::set<std::string> ignore_rules;
  std::map<std::string, Severity> severity_overrides;
  uint32_t code_width = 80;
  ReportMode mode = ReportMode::Author;
  bool verbose = false;
  ConfidenceLevel min_confidence = ConfidenceLevel::Low;
  Severity fail_on = Severity::Warning;
  ColorMode color = ColorMode::Auto;
  OutputFormat output = OutputFormat::Terminal;
  // The optional lookup function slot handed to BibTeX rules is always empty
  // in this module, so it is not represented.

  static ToolConfig defaults() { return {}; }
};

struct RawOverrides {
  std::optional<std::string> journal;
  std::optional<std::string> mode;
  std::optional<std::string> output;
  std::optional<std::vector<std::string>> ignore_rules;
  std::optional<std::string> source_root;
  std::optional<std::string> min_confidence;
  std::optional<std::string> fail_on;
  std::optional<bool> verbose;
  std::optional<std::string> baseline;
  std::optional<std::string> color;
  std::optional<uint32_t> code_width;
  // Entries in the order the file gives them: after normalisation two keys may
  // name the same rule, and then the later entry wins.
  std::optional<std::vector<std::pair<std::string, std::string>>> severity_overrides;
};

void apply_overrides(ToolConfig& config, const RawOverrides& overrides);

// Reads `<directory>/.zop-lint.toml` afresh (never a parent directory) and
// layers the call overrides on top. Never fails. `warning_out` receives the
// unrecognised-keys warning line (with its final line feed) when verbose; the
// binding writes it to sys.stderr.
ToolConfig load(const std::string& directory, const RawOverrides& call,
                std::string* warning_out = nullptr);

}  // namespace zop
