// The whole run: intake of the input as every kind of source, the engine, and
// every renderer (JSON on each input, one other chosen by the input). The JSON
// and SARIF outputs must parse; JSON is pure ASCII and the same whether the
// rules ran on one thread or on several.
//
// Inputs beyond kWholeRunLimit bytes (the large generated seeds and what
// grows from them) are read as one kind of source, chosen by the input, run
// once, threaded, and their output is not read back: costs that grow with the
// size of the input are reached within the fuzzer's time-out, and the small
// inputs keep every check.
#include <nlohmann/json.hpp>

#include "config/config.hpp"
#include "engine/engine.hpp"
#include "fuzz_common.hpp"
#include "html_output/html_output.hpp"
#include "intake/intake.hpp"
#include "json_output/json_output.hpp"
#include "sarif/sarif.hpp"
#include "terminal/terminal.hpp"

namespace {

constexpr size_t kWholeRunLimit = 12288;

// A renderer not built yet is no finding.
template <typename F>
void render_or_skip(F&& f, std::string& out) {
  try {
    out = f();
  } catch (const zop::NotImplementedYet&) {
    out.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop::fuzz;
  const std::string text = input_text(data, size);
  // The first byte picks the view (bit 0), which of the slower renderers runs
  // besides JSON (bits 1-2; SARIF alone writes every rule descriptor), so one
  // input costs one renderer run and the target keeps a useful pace, and for
  // a large input its one kind of source (bits 3-4: .tex, .bib, .Rnw, .Rmd).
  const unsigned pick = size ? data[0] : 0;
  const bool whole_run = size <= kWholeRunLimit;
  static const char* const kNames[] = {"in.tex", "in.bib", "in.Rnw", "in.Rmd"};
  std::vector<std::pair<std::string, std::string>> sources;
  if (whole_run)
    for (const char* name : kNames) sources.emplace_back(name, text);
  else
    sources.emplace_back(kNames[(pick >> 3) % 4], text);
  const zop::ParsedDocument doc = zop::ParsedDocument::from_sources(sources);

  zop::ToolConfig config = zop::ToolConfig::defaults();
  if (pick & 1) config.mode = zop::ReportMode::Reviewer;
  const zop::ComplianceReport report = zop::run(config, doc);

  std::string out;
  render_or_skip([&] { return zop::render_json(report); }, out);
  // Reading back megabytes of report text would cost more than the run
  // itself: a large input is run for its time and memory, and the output
  // checks are the small inputs' business.
  if (!out.empty() && whole_run) {
    // The rules ran on a thread per core; one thread must find the same.
    const zop::ComplianceReport single =
        zop::run(config, doc, zop::RuleTables{zop::tex_rules(), zop::bib_rules(), zop::doc_rules()}, 1);
    require(zop::render_json(single) == out, "report differs between threaded and single-threaded runs", out.size());
    for (size_t i = 0; i < out.size(); ++i)
      require(static_cast<unsigned char>(out[i]) < 0x80, "JSON output not ASCII", i);
    require(nlohmann::json::accept(out), "JSON output does not parse", out.size());
  }
  switch ((pick >> 1) % 4) {
    case 0:
      render_or_skip([&] { return zop::render_sarif(report, config); }, out);
      if (!out.empty() && whole_run) require(nlohmann::json::accept(out), "SARIF output does not parse", out.size());
      break;
    case 1:
      render_or_skip([&] { return zop::render_terminal(report, config, false); }, out);
      break;
    case 2:
      render_or_skip([&] { return zop::render_terminal(report, config, true); }, out);
      break;
    default:
      render_or_skip([&] { return zop::render_html(report, config.mode == zop::ReportMode::Reviewer); }, out);
      break;
  }
  if (whole_run) require(is_valid_utf8(out), "report not UTF-8");
  return 0;
}
