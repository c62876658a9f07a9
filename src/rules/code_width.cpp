// Code width: every line of a displayed code sample fits in the configured
// number of columns, so that it is not cut off at the page margin.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/facts.hpp"

namespace zop {

namespace {

// The environments whose lines are printed as typed: the code inputs and the
// printed results.
bool is_width_environment(std::string_view name) {
  static constexpr std::array<std::string_view, 10> NAMES = {"Code",    "Scode",     "Sinput",    "Schunk",
                                                             "verbatim", "Verbatim", "CodeInput", "CodeChunk",
                                                             "Soutput", "CodeOutput"};
  return among(NAMES, name);
}

}  // namespace

void check_width_001(TexContext& ctx) {
  // The end of the spans of the width environments met so far: the sites
  // come in document order and spans nest, so an environment lies inside an
  // earlier one exactly when it starts before that end.
  size_t covered_to = 0;
  for_each_site(ctx.facts().environment_sites(), [&](Slots, size_t, const Node& env) {
    if (!is_width_environment(env.text())) return;
    const bool inside = env.pos < covered_to;
    covered_to = std::max(covered_to, env.end());
    // Sweave wraps Sinput and Soutput in Schunk: the outer environment already
    // measures every line of the inner ones, which would otherwise be
    // reported twice.
    if (env.nodes().empty() || inside) return;
    const size_t from = std::min<size_t>(env.nodes().front().pos, ctx.chars().size());
    const size_t to = std::min(env.nodes().back().end(), ctx.chars().size());
    if (from >= to) return;
    const uint32_t first_line = ctx.lines().lineno_colno(from).first;
    // The first piece is the rest of the \begin line; each line feed starts
    // the next one.
    const CodePoints& chars = ctx.chars();
    auto body = [&](size_t i) { return chars[from + i]; };
    uint32_t k = 0;
    size_t start = 0;
    for (;;) {
      size_t stop = start;
      while (from + stop < to && body(stop) != U'\n') ++stop;
      const bool last = from + stop == to;
      size_t end = stop;
      if (end > start && body(end - 1) == U'\r') --end;
      while (end > start && is_py_whitespace(body(end - 1))) --end;
      const size_t width = end - start;
      if (width > ctx.code_width()) {
        ctx.report_line(first_line + k, uint32_t(width),
                        "Wrap or reflow the code line to fit in " + std::to_string(ctx.code_width()) + " columns.");
      }
      if (last) break;
      start = stop + 1;
      ++k;
    }
  });
}

}  // namespace zop
