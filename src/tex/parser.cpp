#include "tex/parser.hpp"

#include <array>
#include <memory>
#include <vector>

#include "tex/neutralize.hpp"
#include "tex/specs.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

constexpr size_t NONE = size_t(-1);

// Structures nest at most this deep. Recursion (here, in the tree walks and in
// the destructor of the tree) is bounded by it, so hostile input such as
// 100000 `{` cannot exhaust the stack. Past the bound no further structure
// opens: `{` and `$` are plain characters, `\[` and `\(` are plain control
// symbols, `\begin` is a macro without arguments and a macro reads no
// arguments. Closers still close what is open, so the text around the deep
// spot keeps its shape. Real manuscripts stay far below this depth.
constexpr int kMaxDepth = 1000;

// ASCII code points at which the main loop must stop and look: openers,
// closers, specials, comments. Everything else extends a run of characters.
constexpr std::array<bool, 128> make_interesting() {
  std::array<bool, 128> t{};
  for (char c : std::string_view("-!'?`&~$%\\{}]")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 128> INTERESTING = make_interesting();

inline bool plain(char32_t c) { return c >= 128 || !INTERESTING[c]; }
inline bool is_letter_or_at(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; }

bool all_ascii(std::string_view s) {
  unsigned char acc = 0;
  for (unsigned char ch : s) acc |= ch;
  return acc < 0x80;
}

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) out.push_back(char(cp));
  else utf8_append(out, cp);
}

enum class StopKind : uint8_t { None, Brace, Bracket, InlineDollar, DisplayDollar, CloseDisplay, CloseInline, EndEnv };

struct Stop {
  StopKind kind = StopKind::None;
  // EndEnv: the name, as a range of the text, and how to compare it.
  size_t name_pos = 0;
  size_t name_len = 0;
  bool hashed = false;
  uint64_t name_hash = 0;
  uint64_t marker_pow = 0;  // BASE^(name_len + 6)
};

// Polynomial hash modulo 2^61-1, used only for environment names holding a
// backslash (see Parser::at_end_marker).
constexpr uint64_t HASH_MOD = (uint64_t(1) << 61) - 1;
constexpr uint64_t HASH_BASE = 1000003;
inline uint64_t mulmod(uint64_t a, uint64_t b) {
  unsigned __int128 p = (unsigned __int128)a * b;
  uint64_t lo = uint64_t(p & HASH_MOD), hi = uint64_t(p >> 61);
  uint64_t r = lo + hi;
  return r >= HASH_MOD ? r - HASH_MOD : r;
}
inline uint64_t addmod(uint64_t a, uint64_t b) {
  uint64_t r = a + b;
  return r >= HASH_MOD ? r - HASH_MOD : r;
}
uint64_t powmod(uint64_t b, size_t e) {
  uint64_t r = 1;
  while (e) {
    if (e & 1) r = mulmod(r, b);
    b = mulmod(b, b);
    e >>= 1;
  }
  return r;
}

class Parser {
 public:
  Parser(std::string_view source, const std::u32string& chars)
      : src_(source), c_(chars.data()), n_(chars.size()), ascii_(all_ascii(source)) {}

  size_t list(size_t p, const Stop& stop, std::vector<Node>& out);

 private:
  bool can_nest() const { return depth_ < kMaxDepth; }
  size_t nested(size_t p, const Stop& stop, std::vector<Node>& out) {
    ++depth_;
    size_t e = list(p, stop, out);
    --depth_;
    return e;
  }

  std::string text(size_t a, size_t b) const {
    if (ascii_) return std::string(src_.substr(a, b - a));
    std::string s;
    s.reserve(b - a);
    for (size_t i = a; i < b; ++i) append_utf8(s, c_[i]);
    return s;
  }
  bool starts_with(size_t p, std::string_view s) const {
    if (p + s.size() > n_) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (c_[p + i] != char32_t(static_cast<unsigned char>(s[i]))) return false;
    return true;
  }

  // White space skipping that stops at a blank line: from the second skipped
  // code point on, a line feed right after a line feed ends the skip, and the
  // position goes back to the first of the two.
  size_t skip_ws(size_t p) const {
    size_t q = p;
    while (q < n_ && is_unicode_space(c_[q])) {
      if (q > p && c_[q] == U'\n' && c_[q - 1] == U'\n') return q - 1;
      ++q;
    }
    return q;
  }

  void flush(std::vector<Node>& out, size_t& run, size_t end) const {
    if (run == NONE || run >= end) return;
    Node& n = out.emplace_back();
    n.kind = NodeKind::Chars;
    n.pos = run;
    n.len = end - run;
    n.text = text(run, end);
    run = NONE;
  }

  static Node make(NodeKind k, size_t pos, size_t len) {
    Node n;
    n.kind = k;
    n.pos = pos;
    n.len = len;
    return n;
  }

  size_t stop_len(const Stop& stop, size_t p) const;
  bool at_end_marker(const Stop& stop, size_t p);
  size_t control_sequence(size_t p, std::vector<Node>& out);
  size_t args(std::string_view spec, size_t q, std::vector<Node>& out);
  size_t environment(size_t begin, size_t p, std::vector<Node>& out);
  Stop end_env_stop(size_t name_pos, size_t name_len);
  uint64_t range_hash(size_t a, size_t b) const {
    return addmod(prefix_hash_[b], HASH_MOD - mulmod(prefix_hash_[a], powmod(HASH_BASE, b - a)));
  }

  std::string_view src_;
  const char32_t* c_;
  size_t n_;
  bool ascii_;
  int depth_ = 0;
  std::vector<uint64_t> prefix_hash_;  // built on first need only
};

size_t Parser::stop_len(const Stop& stop, size_t p) const {
  char32_t ch = c_[p];
  switch (stop.kind) {
    case StopKind::None: return 0;
    case StopKind::Brace: return ch == U'}' ? 1 : 0;
    case StopKind::Bracket: return ch == U']' ? 1 : 0;
    case StopKind::InlineDollar: return ch == U'$' && !(p + 1 < n_ && c_[p + 1] == U'$') ? 1 : 0;
    case StopKind::DisplayDollar: return ch == U'$' && p + 1 < n_ && c_[p + 1] == U'$' ? 2 : 0;
    case StopKind::CloseDisplay: return ch == U'\\' && p + 1 < n_ && c_[p + 1] == U']' ? 2 : 0;
    case StopKind::CloseInline: return ch == U'\\' && p + 1 < n_ && c_[p + 1] == U')' ? 2 : 0;
    case StopKind::EndEnv: break;
  }
  return 0;
}

// Whether `\end{name}` stands at p. A plain comparison is linear overall as
// long as the name holds no backslash: a partial match can then never overlap
// the next backslash, so each code point is compared at most once. A name with
// a backslash (`\begin{a\end{a\end{...}`) could make those comparisons overlap
// and the scan quadratic, so such names are compared by rolling hash first.
bool Parser::at_end_marker(const Stop& stop, size_t p) {
  size_t total = stop.name_len + 6;
  if (c_[p] != U'\\' || p + total > n_) return false;
  if (stop.hashed) {
    uint64_t h = addmod(prefix_hash_[p + total], HASH_MOD - mulmod(prefix_hash_[p], stop.marker_pow));
    if (h != stop.name_hash) return false;
  }
  if (!starts_with(p + 1, "end{") || c_[p + total - 1] != U'}') return false;
  const char32_t* name = c_ + stop.name_pos;
  const char32_t* here = c_ + p + 5;
  for (size_t i = 0; i < stop.name_len; ++i)
    if (here[i] != name[i]) return false;
  return true;
}

Stop Parser::end_env_stop(size_t name_pos, size_t name_len) {
  Stop s;
  s.kind = StopKind::EndEnv;
  s.name_pos = name_pos;
  s.name_len = name_len;
  bool has_backslash = false;
  for (size_t i = 0; i < name_len && !has_backslash; ++i) has_backslash = c_[name_pos + i] == U'\\';
  if (!has_backslash) return s;
  if (prefix_hash_.empty()) {
    prefix_hash_.resize(n_ + 1);
    prefix_hash_[0] = 0;
    for (size_t i = 0; i < n_; ++i) prefix_hash_[i + 1] = addmod(mulmod(prefix_hash_[i], HASH_BASE), c_[i] + 1);
  }
  // Hash of "\end{" + name + "}" built from its three pieces.
  auto piece = [](uint64_t h, std::u32string_view t) {
    for (char32_t ch : t) h = addmod(mulmod(h, HASH_BASE), ch + 1);
    return h;
  };
  uint64_t h = piece(0, U"\\end{");
  h = addmod(mulmod(h, powmod(HASH_BASE, name_len)), range_hash(name_pos, name_pos + name_len));
  h = piece(h, U"}");
  s.hashed = true;
  s.name_hash = h;
  s.marker_pow = powmod(HASH_BASE, name_len + 6);
  return s;
}

size_t Parser::list(size_t p, const Stop& stop, std::vector<Node>& out) {
  size_t run = NONE;
  while (p < n_) {
    char32_t ch = c_[p];
    if (plain(ch)) {
      if (run == NONE) run = p;
      do ++p; while (p < n_ && plain(c_[p]));
      continue;
    }

    // 1. The list's own closer.
    if (stop.kind == StopKind::EndEnv) {
      if (at_end_marker(stop, p)) {
        flush(out, run, p);
        return p + stop.name_len + 6;
      }
    } else if (size_t k = stop_len(stop, p)) {
      flush(out, run, p);
      return p + k;
    }

    // 2. Special sequences; "---" before "--".
    size_t special = 0;
    char32_t nx = p + 1 < n_ ? c_[p + 1] : 0;
    switch (ch) {
      case U'-': special = nx == U'-' ? (p + 2 < n_ && c_[p + 2] == U'-' ? 3 : 2) : 0; break;
      case U'!': case U'?': case U'`': special = nx == U'`' ? 2 : 0; break;
      case U'\'': special = nx == U'\'' ? 2 : 0; break;
      case U'&': case U'~': special = 1; break;
      default: break;
    }
    if (special) {
      flush(out, run, p);
      Node& n = out.emplace_back(make(NodeKind::Specials, p, special));
      n.text = text(p, p + special);
      p += special;
      continue;
    }

    // 3. Openers, comments, control sequences.
    switch (ch) {
      case U'$': {
        if (!can_nest()) break;
        flush(out, run, p);
        bool display = nx == U'$';
        Node& m = out.emplace_back(make(NodeKind::Math, p, 0));
        m.flag = display;
        Stop s;
        s.kind = display ? StopKind::DisplayDollar : StopKind::InlineDollar;
        size_t e = nested(p + (display ? 2 : 1), s, m.nodes);
        m.len = e - p;
        p = e;
        continue;
      }
      case U'%': {
        flush(out, run, p);
        size_t e = p + 1;
        while (e < n_ && c_[e] != U'\n' && c_[e] != U'\r') ++e;
        Node& cm = out.emplace_back(make(NodeKind::Comment, p, 0));
        cm.text = text(p + 1, e);
        // The line break goes with the comment, unless another one follows:
        // a blank line after a comment stays two line breaks in the text.
        if (e < n_ && !(e + 1 < n_ && (c_[e + 1] == U'\n' || c_[e + 1] == U'\r'))) ++e;
        cm.len = e - p;
        p = e;
        continue;
      }
      case U'\\':
        flush(out, run, p);
        p = control_sequence(p, out);
        continue;
      case U'{': {
        if (!can_nest()) break;
        flush(out, run, p);
        Node& g = out.emplace_back(make(NodeKind::Group, p, 0));
        Stop s;
        s.kind = StopKind::Brace;
        size_t e = nested(p + 1, s, g.nodes);
        g.len = e - p;
        p = e;
        continue;
      }
      default: break;
    }
    // Anything else (a stray closer, a lone `-`, an opener past the depth
    // bound) joins the run of plain characters.
    if (run == NONE) run = p;
    ++p;
  }
  flush(out, run, n_);
  return n_;
}

size_t Parser::control_sequence(size_t p, std::vector<Node>& out) {
  if (p + 1 >= n_) {
    out.push_back(make(NodeKind::Macro, p, 1));
    return p + 1;
  }
  char32_t nx = c_[p + 1];
  if ((nx == U'[' || nx == U'(') && can_nest()) {
    bool display = nx == U'[';
    Node& m = out.emplace_back(make(NodeKind::Math, p, 0));
    m.flag = display;
    Stop s;
    s.kind = display ? StopKind::CloseDisplay : StopKind::CloseInline;
    size_t e = nested(p + 2, s, m.nodes);
    m.len = e - p;
    return e;
  }

  std::string name;
  size_t q;
  if (is_letter_or_at(nx)) {
    q = p + 1;
    while (q < n_ && is_letter_or_at(c_[q])) ++q;
    name.reserve(q - p - 1);
    for (size_t i = p + 1; i < q; ++i) name.push_back(char(c_[i]));
    q = skip_ws(q);
  } else {
    append_utf8(name, nx);
    q = p + 2;
  }

  if (name == "begin") return environment(p, q, out);

  if (is_verbatim_macro(name)) {
    Node& m = out.emplace_back(make(NodeKind::Macro, p, 0));
    m.text = std::move(name);
    if (q >= n_) {
      m.len = q - p;
      return q;
    }
    char32_t delim = c_[q];
    size_t e = q + 1;
    while (e < n_ && c_[e] != delim) ++e;
    Node& content = m.args.emplace_back(make(NodeKind::Chars, q + 1, e - q - 1));
    content.text = text(q + 1, e);
    size_t end = e < n_ ? e + 1 : n_;
    m.len = end - p;
    return end;
  }

  auto spec = macro_argspec(name);
  Node& m = out.emplace_back(make(NodeKind::Macro, p, 0));
  m.text = std::move(name);
  if (spec && !spec->empty() && can_nest()) q = args(*spec, q, m.args);
  m.len = q - p;
  return q;
}

size_t Parser::args(std::string_view spec, size_t q, std::vector<Node>& out) {
  out.reserve(spec.size());
  for (char kind : spec) {
    if (kind == '*') {
      if (q < n_ && c_[q] == U'*') {
        Node& star = out.emplace_back(make(NodeKind::Chars, q, 1));
        star.text = "*";
        ++q;
      } else {
        out.push_back(make(NodeKind::Absent, q, 0));
      }
    } else if (kind == '[') {
      size_t r = skip_ws(q);
      if (r < n_ && c_[r] == U'[') {
        Node& g = out.emplace_back(make(NodeKind::Group, r, 0));
        g.flag = true;
        Stop s;
        s.kind = StopKind::Bracket;
        size_t e = nested(r + 1, s, g.nodes);
        g.len = e - r;
        q = e;
      } else {
        out.push_back(make(NodeKind::Absent, q, 0));
      }
    } else if (kind == '{') {
      q = skip_ws(q);
      if (q >= n_) {
        out.push_back(make(NodeKind::Absent, q, 0));
        continue;
      }
      char32_t ch = c_[q];
      if (ch == U'{') {
        Node& g = out.emplace_back(make(NodeKind::Group, q, 0));
        Stop s;
        s.kind = StopKind::Brace;
        size_t e = nested(q + 1, s, g.nodes);
        g.len = e - q;
        q = e;
      } else if (ch == U'\\') {
        // One control sequence, without arguments of its own.
        Node& m = out.emplace_back(make(NodeKind::Macro, q, 0));
        size_t e;
        if (q + 1 >= n_) {
          e = q + 1;
        } else if (is_letter_or_at(c_[q + 1])) {
          e = q + 1;
          while (e < n_ && is_letter_or_at(c_[e])) ++e;
          m.text = text(q + 1, e);
          e = skip_ws(e);
        } else {
          append_utf8(m.text, c_[q + 1]);
          e = q + 2;
        }
        m.len = e - q;
        q = e;
      } else if (ch == U'}') {
        out.push_back(make(NodeKind::Chars, q, 0));  // the `}` stays for the enclosing list
      } else {
        Node& one = out.emplace_back(make(NodeKind::Chars, q, 1));
        append_utf8(one.text, ch);
        ++q;
      }
    }
  }
  return q;
}

size_t Parser::environment(size_t begin, size_t p, std::vector<Node>& out) {
  if (p >= n_ || c_[p] != U'{' || !can_nest()) {
    Node& m = out.emplace_back(make(NodeKind::Macro, begin, p - begin));
    m.text = "begin";
    return p;
  }
  size_t name_pos = p + 1;
  size_t e = name_pos;
  while (e < n_ && c_[e] != U'}') ++e;
  size_t name_len = e - name_pos;
  size_t q = e < n_ ? e + 1 : n_;

  Node& env = out.emplace_back(make(NodeKind::Environment, begin, 0));
  env.text = text(name_pos, e);
  if (auto spec = environment_argspec(env.text); spec && !spec->empty()) q = args(*spec, q, env.args);

  if (is_verbatim_environment(env.text)) {
    // The body is taken literally up to the first `\end{name}`.
    Stop s = end_env_stop(name_pos, name_len);
    size_t m = q;
    while (m < n_ && !at_end_marker(s, m)) ++m;
    env.args.clear();
    Node& body = env.args.emplace_back(make(NodeKind::Chars, q, m - q));
    body.text = text(q, m);
    size_t end = m < n_ ? m + name_len + 6 : n_;
    env.len = end - begin;
    return end;
  }

  Stop s = end_env_stop(name_pos, name_len);
  size_t end = nested(q, s, env.nodes);
  env.len = end - begin;
  return end;
}

}  // namespace

ParsedTex parse_tex_source(std::string_view text) {
  ParsedTex p;
  p.source = preprocess(text);
  p.chars = utf8_decode(p.source);
  Parser parser(p.source, p.chars);
  parser.list(0, Stop{}, p.nodes);
  p.line_offset = 0;
  return p;
}

}  // namespace zop
