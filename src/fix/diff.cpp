// Unified diffs of a file before and after its fixes. Lines are compared
// whole (their line break included); the common head and tail are set aside
// and the rest is matched with Myers' shortest-edit search. Past a bound on
// the number of differing lines the search stops and the remaining middle is
// shown as one replaced block: still a correct diff, only not a minimal one,
// and the cost stays linear in the text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fix/fix.hpp"

namespace zop {

namespace {

constexpr size_t CONTEXT = 3;
constexpr long MAX_EDIT_DISTANCE = 1000;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

enum class Op : char { Same = ' ', Del = '-', Ins = '+' };

// The edit script turning a[0, n) into b[0, m), or an empty script when the
// edit distance exceeds the bound.
std::vector<Op> myers(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  const long n = long(a.size()), m = long(b.size());
  const long max = std::min(n + m, MAX_EDIT_DISTANCE);
  std::vector<long> v(size_t(2 * max + 2), 0);
  std::vector<std::vector<long>> trace;
  const long off = max + 1;
  for (long d = 0; d <= max; ++d) {
    // Only diagonals -d..d are live in round d; keep those for the walk back.
    trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[size_t(off + k - 1)] < v[size_t(off + k + 1)])) ? v[size_t(off + k + 1)]
                                                                                         : v[size_t(off + k - 1)] + 1;
      long y = x - k;
      while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
      v[size_t(off + k)] = x;
      if (x >= n && y >= m) {
        std::vector<Op> ops;
        long cx = n, cy = m;
        for (long dd = d; dd > 0; --dd) {
          const std::vector<long>& pv = trace[size_t(dd)];  // values before round dd, diagonals -(dd)..dd
          auto at = [&](long kk) { return pv[size_t(kk + dd)]; };
          long ck = cx - cy;
          bool down = ck == -dd || (ck != dd && at(ck - 1) < at(ck + 1));
          long pk = down ? ck + 1 : ck - 1;
          long px = at(pk), py = px - pk;
          while (cx > (down ? px : px + 1) && cy > (down ? py + 1 : py)) {
            ops.push_back(Op::Same);
            --cx, --cy;
          }
          ops.push_back(down ? Op::Ins : Op::Del);
          cx = px, cy = py;
        }
        while (cx > 0 && cy > 0) {
          ops.push_back(Op::Same);
          --cx, --cy;
        }
        std::reverse(ops.begin(), ops.end());
        return ops;
      }
    }
  }
  return {};
}

std::string range(size_t start, size_t count) {
  // An empty range names the line before it, as diff and patch expect.
  std::string s = std::to_string(count == 0 ? start : start + 1);
  if (count != 1) s += "," + std::to_string(count);
  return s;
}

}  // namespace

std::string unified_diff(std::string_view path, std::string_view before, std::string_view after) {
  if (before == after) return {};
  const std::vector<std::string_view> a = split_lines(before), b = split_lines(after);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  std::span<const std::string_view> ma(a.data() + head, a.size() - head - tail);
  std::span<const std::string_view> mb(b.data() + head, b.size() - head - tail);
  std::vector<Op> ops(head, Op::Same);
  std::vector<Op> middle = myers(ma, mb);
  if (middle.empty()) {
    middle.assign(ma.size(), Op::Del);
    middle.insert(middle.end(), mb.size(), Op::Ins);
  }
  ops.insert(ops.end(), middle.begin(), middle.end());
  ops.insert(ops.end(), tail, Op::Same);

  std::string_view name = path;
  while (name.starts_with("./")) name.remove_prefix(2);
  std::string out = "--- a/" + std::string(name) + "\n+++ b/" + std::string(name) + "\n";
  // Line numbers (0-based) in a and b at every step of the script.
  std::vector<size_t> ia(ops.size() + 1), ib(ops.size() + 1);
  for (size_t i = 0; i < ops.size(); ++i) {
    ia[i + 1] = ia[i] + (ops[i] != Op::Ins);
    ib[i + 1] = ib[i] + (ops[i] != Op::Del);
  }
  size_t i = 0;
  while (i < ops.size()) {
    while (i < ops.size() && ops[i] == Op::Same) ++i;
    if (i == ops.size()) break;
    size_t start = i >= CONTEXT ? i - CONTEXT : 0;
    // Extend the hunk while the next change lies within two contexts.
    size_t end = i;
    while (true) {
      while (end < ops.size() && ops[end] != Op::Same) ++end;
      size_t same = end;
      while (same < ops.size() && ops[same] == Op::Same && same - end <= 2 * CONTEXT) ++same;
      if (same < ops.size() && ops[same] != Op::Same && same - end <= 2 * CONTEXT) {
        end = same;
        continue;
      }
      end = std::min(ops.size(), end + CONTEXT);
      break;
    }
    out += "@@ -" + range(ia[start], ia[end] - ia[start]) + " +" + range(ib[start], ib[end] - ib[start]) + " @@\n";
    for (size_t k = start; k < end; ++k) {
      std::string_view line = ops[k] == Op::Ins ? b[ib[k]] : a[ia[k]];
      out.push_back(char(ops[k]));
      out.append(line);
      if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
    }
    i = end;
  }
  return out;
}

}  // namespace zop
