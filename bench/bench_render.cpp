// Runs intake, engine and one renderer on the files named on the command line,
// a given number of times, and prints the time per run. Meant for profilers
// (valgrind --tool=callgrind, perf) that want the core without the interpreter:
//   bench_render [--output json|terminal|sarif|html] [--runs N] FILE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/config.hpp"
#include "engine/engine.hpp"
#include "html_output/html_output.hpp"
#include "intake/intake.hpp"
#include "json_output/json_output.hpp"
#include "sarif/sarif.hpp"
#include "terminal/terminal.hpp"
#include "util/utf8.hpp"

int main(int argc, char** argv) {
  std::string output = "json";
  int runs = 1;
  std::vector<std::pair<std::string, std::string>> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::ifstream in(a, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", a.c_str());
        return 2;
      }
      std::ostringstream buf;
      buf << in.rdbuf();
      sources.emplace_back(a, zop::utf8_sanitize(buf.str()));
    }
  }
  if (sources.empty()) {
    std::fprintf(stderr, "usage: %s [--output json|terminal|sarif|html] [--runs N] FILE...\n", argv[0]);
    return 2;
  }
  size_t bytes = 0;
  for (const auto& s : sources) bytes += s.second.size();

  zop::ToolConfig config = zop::ToolConfig::defaults();
  size_t out_bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < runs; ++r) {
    zop::ParsedDocument doc = zop::ParsedDocument::from_sources(sources);
    zop::ComplianceReport report = zop::run(config, doc);
    std::string text;
    if (output == "terminal") text = zop::render_terminal(report, config, false);
    else if (output == "sarif") text = zop::render_sarif(report, config);
    else if (output == "html") text = zop::render_html(report, false);
    else text = zop::render_json(report);
    out_bytes = text.size();
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
  std::printf("%zu bytes in, %zu bytes out, %.3f ms per run, %.2f MB/s\n", bytes, out_bytes, secs * 1e3,
              bytes / 1e6 / secs);
  return 0;
}
