// Throughput and memory of the TeX front end: pre-pass + parse of a
// several-megabyte manuscript built by repeating realistic material.
//
//   bench_parse [path/to/manuscript.tex] [target-megabytes]
//
// Without a path, built-in material is used (prose with accented letters,
// math, citations, a code chunk, a table). Prints MB/s for the pre-pass alone
// and for pre-pass + parse, and the peak resident set size.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tex/neutralize.hpp"
#include "tex/parser.hpp"

namespace {

const char* MATERIAL = R"(\section{Robust smoothing of irregular series} \label{sec:model}

Many series are observed at irregular times, for example when measurements
depend on field visits \citep[p.~12]{Cleveland:1979}. Classical smoothers ---
such as the kernel estimator of Nadaraya--Watson --- assume equally spaced
observations. The package \pkg{irsmooth} \citep{irsmooth} extends local
regression to this setting; Section~\ref{sec:usage} shows how it is used.
Für Zeitreihen mit Lücken gilt dasselbe: the estimator is
$\hat{f}(x) = \sum_{i=1}^n w_i(x) y_i$ with weights $w_i(x) \ge 0$, and
\begin{equation} \label{eq:loss}
  L(\beta) = \sum_{i=1}^{n} \rho\left( \frac{y_i - x_i^\top \beta}{\sigma} \right) K_h(t_i - t),
\end{equation}
where $\rho$ is Huber's loss (see Table~\ref{tab:cv}). % tuned below
The function \fct{irsmooth} returns an object of class \class{irs}:
\begin{CodeChunk}
\begin{CodeInput}
R> fit <- irsmooth(y ~ s(t), data = visits, loss = "huber")
R> summary(fit)$bandwidth  # 50% of the range
\end{CodeInput}
\end{CodeChunk}
\begin{table}[t!]
\centering
\begin{tabular}{lrr}
\hline
Method & CV error & Time (s) \\ \hline
\code{irsmooth} & 0.412 & 1.3 \\
\code{loess}    & 0.468 & 0.9 \\ \hline
\end{tabular}
\caption{\label{tab:cv} Cross-validated error --- lower is better.}
\end{table}
\begin{itemize}
\item Ökologie: bird counts with ``gaps'' of several weeks;
\item finance: tick data, cf.\ \cite{Engle:2000};
\item medicine: visits at irregular intervals \emph{by design}.
\end{itemize}

)";

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// CPU time of this process (user + system): on a shared, busy machine it is
// a steadier measure than the wall clock, which is also reported.
double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

struct Timer {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = cpu_seconds();
  double wall_s() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
  double cpu_s() const { return cpu_seconds() - cpu; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string material = MATERIAL;
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    material = ss.str();
  }
  double target_mb = argc > 2 ? std::atof(argv[2]) : 8.0;
  std::string text;
  size_t target = size_t(target_mb * 1e6);
  text.reserve(target + material.size());
  while (text.size() < target) text += material;
  const double mb = double(text.size()) / 1e6;

  long rss_before = peak_rss_kib();
  size_t nodes = 0;
  {
    zop::ParsedTex p = zop::parse_tex_source(text);  // first run: sets the peak
    nodes = p.nodes.size();
  }
  long rss_after = peak_rss_kib();

  const int runs = 5;
  double pre_wall = 1e9, pre_cpu = 1e9, all_wall = 1e9, all_cpu = 1e9;
  for (int i = 0; i < runs; ++i) {
    Timer t;
    std::string pre = zop::preprocess(text);
    pre_wall = std::min(pre_wall, t.wall_s());
    pre_cpu = std::min(pre_cpu, t.cpu_s());
    if (pre.size() != text.size()) return 2;
  }
  double parse_wall = 1e9, parse_cpu = 1e9;
  for (int i = 0; i < runs; ++i) {
    Timer t;
    zop::ParsedTex* p = new zop::ParsedTex(zop::parse_tex_source(text));
    parse_wall = std::min(parse_wall, t.wall_s());
    parse_cpu = std::min(parse_cpu, t.cpu_s());
    nodes = p->nodes.size();
    delete p;  // freeing the tree is part of the cost of a run
    all_wall = std::min(all_wall, t.wall_s());
    all_cpu = std::min(all_cpu, t.cpu_s());
  }
  double peak_mb = double(rss_after) / 1024.0 * 1.048576;
  double growth_mb = double(rss_after - rss_before) / 1024.0 * 1.048576;
  std::printf("input: %.2f MB (%zu top-level nodes)\n", mb, nodes);
  std::printf("pre-pass:               %8.1f MB/s wall, %8.1f MB/s cpu\n", mb / pre_wall, mb / pre_cpu);
  std::printf("pre-pass + parse:       %8.1f MB/s wall, %8.1f MB/s cpu\n", mb / parse_wall, mb / parse_cpu);
  std::printf("pre-pass + parse + free: %7.1f MB/s wall, %8.1f MB/s cpu  (best of %d each)\n", mb / all_wall,
              mb / all_cpu, runs);
  std::printf("peak RSS: %.1f MB; growth during one parse: %.1f MB = %.1fx input\n", peak_mb, growth_mb,
              growth_mb / mb);
  return 0;
}
