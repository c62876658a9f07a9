// Throughput of the BibTeX, Sweave and R Markdown front ends on generated
// sources, realistic and hostile, in MB/s:
//   bench_frontends [--mb N] [--runs N] [--only SUBSTRING]
// The hostile rows (one long line of backticks, asterisks, '@', unclosed
// chunks) must stay in the same order of magnitude as the realistic ones: a
// quadratic pass shows up here as a collapse of the rate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bib/model.hpp"
#include "rmd/rmd.hpp"
#include "rnw/rnw.hpp"

namespace {

// Appends whole copies of unit until at least bytes are reached, so the result can run past bytes
// by up to unit.size() - 1. For example, unit "@{" with bytes 5 gives "@{@{@{", which is 6 bytes.
// The reserve covers that overshoot, so the string is allocated only once.
std::string repeat_to(const std::string& unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  return s;
}

std::string realistic_bib(size_t bytes) {
  std::string s = "@string{jss = \"Journal of Open Statistics\"}\n@comment{generated}\n";
  // The size is checked only between entries, so the text always ends with a complete entry. i
  // gives each entry a distinct key, volume and doi, and the year cycles through 2010..2019 via 10
  // + i % 10; for example, i = 13 gives "2013".
  for (size_t i = 0; s.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    s += "@Article{key" + n + ",\n  author = {M{\\\"u}ller, Anna and Smith, John},\n" +
         "  title = {A {Bayesian} Approach to Item " + n + "},\n  journal = jss,\n  year = 20" +
         std::to_string(10 + i % 10) + ",\n  volume = {" + n + "},\n  pages = \"1--\" # \"23\",\n" +
         "  doi = {10.1000/x." + n + "},\n}\n\n";
  }
  return s;
}

std::string realistic_rmd(size_t bytes) {
  // Front matter is written once. Each loop round then adds a heading, a paragraph that mixes
  // emphasis, inline code, both link forms, inline R and an HTML comment, and a closed fenced R
  // chunk.
  std::string s = "---\ntitle: \"Benchmark\"\nauthor:\n  - name: A\ndate: !r Sys.Date()\noutput: pdf_document\n---\n\n";
  for (size_t i = 0; s.size() < bytes; ++i) {
    s += "# Section " + std::to_string(i) + "\n\n";
    s += "We fit the *model* with `lm()` and **robust** errors, see [the docs](https://example.org/a) or "
         "<https://example.org/b>. The mean is `r mean(x)` <!-- check -->.\n"
         "A second line of the paragraph with 2*3*4 and snake_case_names.\n\n";
    s += "```{r fit, echo=TRUE}\nfit <- lm(y ~ x, data = d)\nsummary(fit)\n```\n\n";
  }
  return s;
}

std::string realistic_rnw(size_t bytes) {
  std::string s = "\\documentclass{article}\n\\SweaveOpts{echo=TRUE}\n\\begin{document}\n";
  // Each round adds one \Sexpr line, one named chunk and one hidden chunk, each closed by "@". The
  // closing \end{document} is appended after the loop, so the result is always longer than bytes.
  for (size_t i = 0; s.size() < bytes; ++i) {
    s += "The value is \\Sexpr{round(x, 2)} in section " + std::to_string(i) + ".\n";
    s += "<<chunk" + std::to_string(i) + ", fig=TRUE>>=\nplot(x, y, main = \"\\n\")\nf <- function(a) { a }\n@\n";
    s += "<<hidden, echo=FALSE>>=\nset.seed(1)\n@\n\n";
  }
  return s + "\\end{document}\n";
}

struct Row {
  const char* name;
  std::string text;
  // The timing loop adds this result into its sink, so a parse whose result went unused could not
  // be skipped.
  std::function<size_t(const std::string&)> run;  // returns something to keep the work alive
};

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 8;
  int runs = 3;
  std::string only;
  // Arguments are read in flag/value pairs. A flag with no value after it is ignored, and an
  // unknown flag also skips the word that follows it. A value that atoi cannot read gives 0, which
  // std::max raises to 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--mb") mb = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--only") only = argv[i + 1];
  }
  // Sizes are in MiB; the default 8 gives 8 << 20 = 8388608 bytes.
  const size_t bytes = mb << 20;
  const size_t line = 1 << 20;  // hostile single lines are 1 MiB each

  auto bib = [](const std::string& t) { return zop::bib::parse(t).entries.size(); };
  auto rmd = [](const std::string& t) { return zop::parse_rmd_source("bench.Rmd", t).documents.size(); };
  auto rnw = [](const std::string& t) { return zop::wrap_rnw_chunks_as_sinput(t).size(); };

  // Each hostile row is built to exactly the target pattern. For example, "rmd '*a ' lines" is a 1
  // MiB line of repeated "*a " followed by a blank line, and that pair is repeated up to bytes.
  // "rmd deep YAML" puts a single line of bytes '[' characters inside the front matter.
  std::vector<Row> rows = {
      {"bib realistic", realistic_bib(bytes), bib},
      {"bib '@' only", std::string(bytes, '@'), bib},
      {"bib '@{' unclosed", repeat_to("@{", bytes), bib},
      {"bib paren blocks", repeat_to("@a(k,t={)", bytes), bib},
      {"rmd realistic", realistic_rmd(bytes), rmd},
      {"rmd backtick lines", repeat_to(std::string(line, '`') + "\n\n", bytes), rmd},
      {"rmd asterisk lines", repeat_to(std::string(line, '*') + "\n\n", bytes), rmd},
      {"rmd '*a ' lines", repeat_to(repeat_to("*a ", line) + "\n\n", bytes), rmd},
      {"rmd '<!--' run", repeat_to("<!--", bytes), rmd},
      {"rmd deep YAML", "---\nx: " + std::string(bytes, '[') + "\n---\nText.\n", rmd},
      {"rnw realistic", realistic_rnw(bytes), rnw},
      {"rnw unclosed chunks", repeat_to("<<>>=\n", bytes) + "x@\n", rnw},
  };

  std::printf("%-22s %10s %10s\n", "input", "MiB", "MB/s");
  for (const Row& r : rows) {
    // An empty --only matches every row, because find("") returns 0.
    if (std::string(r.name).find(only) == std::string::npos) continue;
    // The minimum time over all runs is kept, so a single slow run does not lower the reported
    // rate.
    double best = 1e30;
    size_t sink = 0;
    for (int k = 0; k < runs; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      sink += r.run(r.text);
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      best = std::min(best, s);
    }
    double mib = double(r.text.size()) / (1 << 20);
    // The size column is in MiB, but the rate uses decimal MB. For example, 8 MiB parsed in 0.1 s
    // prints 8.0 and 83.9. Reading sink here keeps the summed results in use; a zero sum only adds
    // a trailing space.
    std::printf("%-22s %10.1f %10.1f%s\n", r.name, mib, double(r.text.size()) / 1e6 / best, sink ? "" : " ");
  }
  return 0;
}
