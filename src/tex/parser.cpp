#include "tex/parser.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <vector>

#include "tex/neutralize.hpp"
#include "tex/specs.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

constexpr size_t NONE = size_t(-1);

// Structures nest at most this deep. The parser's recursion is bounded by
// it, so hostile input such as 100000 `{` cannot exhaust the stack. Past the
// bound no further structure opens: `{` and `$` are plain characters, `\[`
// and `\(` are plain control symbols, `\begin` is a macro without arguments
// and a macro reads no arguments. Closers still close what is open, so the
// text around the deep spot keeps its shape. Real manuscripts stay far below this depth.
constexpr int kMaxDepth = 1000;

// From this many code points on a document's tree is expected to fill
// megabytes (a node per few characters).
constexpr size_t kLargeDocument = size_t(1) << 18;

// ASCII code points at which the main loop must stop and look: openers,
// closers, specials, comments. Everything else extends a run of characters.
constexpr std::array<bool, 128> make_interesting() {
  std::array<bool, 128> t{};
  for (char c : std::string_view("-!'?`&~$%\\{}]")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 128> INTERESTING = make_interesting();

inline bool plain(char32_t c) { return c >= 128 || !INTERESTING[c]; }

// First position at or after p whose code point is not plain (or n). Most of
// a manuscript is plain text, so this loop is the parser's hottest: with SSE2
// it tests sixteen code points at a time.
#if defined(__SSE2__)
// A bit per byte of `bytes` that is one of the interesting characters. Four
// of them are consecutive and 4-aligned ($ % & ') and two more a 2-aligned
// pair (\ ]): masking the low bits tests each group with one comparison.
inline int interesting_bytes(__m128i bytes) {
  const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  const __m128i dollar_to_quote = _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(0xFC))), _mm_set1_epi8('$'));
  const __m128i backslash_bracket =
      _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8('\\'));
  __m128i hit = _mm_or_si128(dollar_to_quote, backslash_bracket);
  hit = _mm_or_si128(hit, _mm_or_si128(is('-'), is('!')));
  hit = _mm_or_si128(hit, _mm_or_si128(is('?'), is('`')));
  hit = _mm_or_si128(hit, _mm_or_si128(is('{'), is('}')));
  hit = _mm_or_si128(hit, is('~'));
  return _mm_movemask_epi8(hit);
}
#endif

// The bytes of an ASCII text are its code points.
size_t skip_plain(const unsigned char* c, size_t p, size_t n) {
#if defined(__SSE2__)
  while (p + 16 <= n) {
    if (int mask = interesting_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + p))))
      return p + size_t(__builtin_ctz(unsigned(mask)));
    p += 16;
  }
#endif
  while (p < n && plain(c[p])) ++p;
  return p;
}

// Decoded code points are narrowed to bytes with saturation, which maps every
// non-ASCII code point to a byte >= 128, never equal to one of the ASCII
// characters looked for.
size_t skip_plain(const char32_t* c, size_t p, size_t n) {
#if defined(__SSE2__)
  while (p + 16 <= n) {
    const __m128i* src = reinterpret_cast<const __m128i*>(c + p);
    __m128i lo = _mm_packs_epi32(_mm_loadu_si128(src), _mm_loadu_si128(src + 1));
    __m128i hi = _mm_packs_epi32(_mm_loadu_si128(src + 2), _mm_loadu_si128(src + 3));
    if (int mask = interesting_bytes(_mm_packus_epi16(lo, hi))) return p + size_t(__builtin_ctz(unsigned(mask)));
    p += 16;
  }
#endif
  while (p < n && plain(c[p])) ++p;
  return p;
}
// Two-byte units narrow the same way; a unit from 0x8000 up reads as negative
// and saturates to 0, which is not looked for either.
size_t skip_plain(const char16_t* c, size_t p, size_t n) {
#if defined(__SSE2__)
  while (p + 16 <= n) {
    const __m128i* src = reinterpret_cast<const __m128i*>(c + p);
    if (int mask = interesting_bytes(_mm_packus_epi16(_mm_loadu_si128(src), _mm_loadu_si128(src + 1))))
      return p + size_t(__builtin_ctz(unsigned(mask)));
    p += 16;
  }
#endif
  while (p < n && plain(c[p])) ++p;
  return p;
}
inline bool is_letter_or_at(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; }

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

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeBlock = kHugePage / sizeof(Node);  // nodes per 2 MB page

// Room for n nodes. `huge` asks for whole 2 MB pages where the system
// offers them: a large document's walks then take one TLB entry per 2 MB
// instead of one per 4 KB, and filling the block costs one page fault
// instead of 512. Small documents keep small blocks, as a 2 MB page would
// dwarf their tree.
NodeBlock new_node_block(size_t n, bool huge) {
  void* p = nullptr;
  if (huge) {
    const size_t bytes = (n * sizeof(Node) + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only the pages the nodes fill whole: a large page faults in whole, so
    // a part-used last page is left to small pages, which stay unmapped
    // where no node lies.
    const size_t filled = n * sizeof(Node) / kHugePage * kHugePage;
    if (p && filled) madvise(p, filled, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#endif
  } else {
    p = std::malloc(n * sizeof(Node));
  }
  if (!p) throw std::bad_alloc();
  return NodeBlock(static_cast<Node*>(p));
}

// A stack of nodes in fixed-size chunks: pushing never moves what is already
// there, and chunks stay allocated for reuse until the parse ends. A large
// document's chunks are cut from 2 MB pages.
class NodeStack {
 public:
  explicit NodeStack(bool large_document) : huge_(large_document) {}

  size_t size() const { return size_; }
  Node& operator[](size_t i) { return chunks_[i / CHUNK][i % CHUNK]; }
  Node& emplace_back() {
    if (size_ == chunks_.size() * CHUNK) add_chunk();
    Node& n = (*this)[size_++];
    n = Node{};
    return n;
  }
  void truncate(size_t n) { size_ = n; }

  // Copies the nodes from `from` up to `to`, in order, and drops them. In a
  // large document a slab lying wholly above `from` gives its pages back as
  // soon as it is copied, so the long list of a flat document never stands
  // in memory twice, here and in the arena; the slab itself stays for reuse
  // and is paged in again only if the stack grows that far again.
  void move_out(size_t from, Node* to) {
    for (size_t i = from; i < size_;) {
      const size_t chunk_end = std::min(size_, (i / CHUNK + 1) * CHUNK);
      const Node* src = &(*this)[i];  // contiguous up to the chunk's end
      to = std::copy(src, src + (chunk_end - i), to);
      i = chunk_end;
      if (huge_ && (i % kSlabNodes == 0 || i == size_)) {
        const size_t slab = (i - 1) / kSlabNodes;
        if (slab * kSlabNodes >= from) release(slab);
      }
    }
    size_ = std::min(size_, from);
  }

 private:
  static constexpr size_t CHUNK = 256;
  static constexpr size_t kChunksPerSlab = kHugeBlock / CHUNK;
  static constexpr size_t kSlabNodes = kChunksPerSlab * CHUNK;

  void release(size_t slab) {
#if defined(__linux__) && defined(MADV_DONTNEED)
    madvise(slabs_[slab].get(), kHugePage, MADV_DONTNEED);  // advice only: a refusal keeps the pages
#else
    (void)slab;
#endif
  }

  void add_chunk() {
    if (!huge_) {
      slabs_.push_back(new_node_block(CHUNK, false));
      chunks_.push_back(slabs_.back().get());
      return;
    }
    if (chunks_.size() % kChunksPerSlab == 0) slabs_.push_back(new_node_block(kChunksPerSlab * CHUNK, true));
    chunks_.push_back(slabs_.back().get() + (chunks_.size() % kChunksPerSlab) * CHUNK);
  }

  bool huge_;
  std::vector<NodeBlock> slabs_;
  std::vector<Node*> chunks_;
  size_t size_ = 0;
};

// Hands out room for complete node lists in the blocks of a document's
// arena. A list never straddles two blocks, and a block never moves, so a
// list is placed once and viewed where it lies. Blocks grow with the
// document; a list too long for a shared block gets one of its own, so at
// most a small fraction of any block is left unused.
// A large document's blocks are whole 2 MB pages (see new_node_block).
class ArenaBuilder {
 public:
  ArenaBuilder(std::vector<NodeBlock>& blocks, bool large_document)
      : blocks_(blocks), huge_(large_document), max_block_(large_document ? kHugeBlock : kMaxBlock) {}

  Node* room(size_t n) {
    if (n > max_block_ / 8) {
      blocks_.push_back(new_node_block(n, huge_ && n >= kHugeBlock));
      return blocks_.back().get();
    }
    if (cap_ - used_ < n) {
      cap_ = std::max(next_cap_, n);
      next_cap_ = std::min(next_cap_ * 2, max_block_);
      blocks_.push_back(new_node_block(cap_, huge_ && cap_ == kHugeBlock));
      current_ = blocks_.size() - 1;
      used_ = 0;
    }
    Node* at = blocks_[current_].get() + used_;
    used_ += n;
    return at;
  }

  // Gives back the pages of the current block that no node reached. A large
  // document's shared blocks are whole 2 MB pages, which fault in whole:
  // without this the last one would stay resident however little of it the
  // tree uses.
  void trim() {
#if defined(__linux__) && defined(MADV_DONTNEED)
    if (!huge_ || cap_ != kHugeBlock || blocks_.empty()) return;
    constexpr size_t kPage = 4096;
    const size_t used = (used_ * sizeof(Node) + kPage - 1) / kPage * kPage;
    const size_t total = cap_ * sizeof(Node);
    if (used < total)
      madvise(reinterpret_cast<char*>(blocks_[current_].get()) + used, total - used, MADV_DONTNEED);  // advice only
#endif
  }

  // Everything placed after a mark can be taken back.
  struct Mark {
    size_t blocks, current, used, cap;
  };
  Mark mark() const { return {blocks_.size(), current_, used_, cap_}; }
  void rewind(const Mark& m) {
    blocks_.resize(m.blocks);
    current_ = m.current;
    used_ = m.used;
    cap_ = m.cap;
  }

 private:
  static constexpr size_t kMaxBlock = 8192;

  std::vector<NodeBlock>& blocks_;
  bool huge_;
  size_t max_block_;
  size_t current_ = 0, used_ = 0, cap_ = 0;
  size_t next_cap_ = 256;
};

// Reads the code points as a plain array: `unsigned char` for an ASCII text
// (its own bytes) or a decoded Latin one, `char16_t` or `char32_t` for any
// other (decoded), so that the loops over characters test nothing about the
// representation.
template <class Char>
class Parser {
 public:
  // `text` is valid UTF-8 and decodes to the n code points at `chars`; node
  // texts view into it.
  Parser(std::string_view text, const Char* chars, size_t n, std::vector<NodeBlock>& arena)
      : src_(text),
        c_(chars),
        n_(n),
        same_as_bytes_(sizeof(Char) == 1 && text.size() == n),
        scratch_(n_ >= kLargeDocument),
        arena_(arena, n_ >= kLargeDocument) {}

  // Parses the whole text into the arena; returns the top-level list.
  Slots document() {
    Slots top;
    list(0, Stop{}, top);
    arena_.trim();
    return top;
  }

 private:
  // Parses a node list from p up to `stop`, places it in the arena, sets
  // `out` to it and returns the position after the closer (or the end of the
  // text).
  // With `from` given, the list takes in the nodes already on the scratch
  // stack from there (an environment's name and arguments).
  size_t list(size_t p, const Stop& stop, Slots& out, size_t from = NONE);

 private:
  bool can_nest() const { return depth_ < kMaxDepth; }
  size_t nested(size_t p, const Stop& stop, Slots& out, size_t from = NONE) {
    ++depth_;
    size_t e = list(p, stop, out, from);
    --depth_;
    return e;
  }

  // The characters [a, b) as a view of the UTF-8 text: directly when it is
  // ASCII, else through a byte cursor that follows the parse (which moves
  // left to right, so the cursor walks the text about once).
  std::string_view text(size_t a, size_t b) {
    if (same_as_bytes_) return src_.substr(a, b - a);
    size_t ba = byte_at(a);
    size_t bb = byte_at(b);
    return src_.substr(ba, bb - ba);
  }
  size_t byte_at(size_t cp) {
    const auto* u = reinterpret_cast<const unsigned char*>(src_.data());
    while (cur_cp_ < cp) {
      unsigned char lead = u[cur_byte_];
      cur_byte_ += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      ++cur_cp_;
    }
    while (cur_cp_ > cp) {
      do --cur_byte_; while ((u[cur_byte_] & 0xC0) == 0x80);
      --cur_cp_;
    }
    return cur_byte_;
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

  // New nodes of the lists being built, innermost list on top. A list takes
  // its nodes off the top when it is complete and appends them to the
  // arena, so every list ends up contiguous there and nothing of the tree
  // grows piecemeal.
  Node& push(NodeKind k, size_t pos, size_t len) {
    Node& n = scratch_.emplace_back();
    n.kind = k;
    n.pos = pos;
    n.len = len;
    return n;
  }
  Node& node_at(size_t i) { return scratch_[i]; }
  // Moves the scratch nodes from `base` up into the arena, as one list.
  Slots place(size_t base) {
    const size_t n = scratch_.size() - base;
    if (n == 0) return {};
    Node* at = arena_.room(n);
    scratch_.move_out(base, at);
    return Slots(at, n);
  }

  void flush(size_t& run, size_t end) {
    if (run == NONE || run >= end) return;
    push(NodeKind::Chars, run, end - run).set_text(text(run, end));
    run = NONE;
  }


  size_t stop_len(const Stop& stop, size_t p) const;
  bool at_end_marker(const Stop& stop, size_t p);
  // The recursive steps live in functions of their own, kept out of line:
  // the frame of each nesting level then holds only what that level needs,
  // which keeps the stack used at the depth bound small.
  [[gnu::noinline]] size_t open_list(NodeKind kind, bool flag, size_t pos, size_t body, StopKind stop);
  [[gnu::noinline]] size_t group_arg(size_t pos, bool bracketed);
  [[gnu::noinline]] size_t control_sequence(size_t p);
  [[gnu::noinline]] size_t args(std::string_view spec, size_t q);
  Slots place_args(size_t base);
  [[gnu::noinline]] size_t environment(size_t begin, size_t p);
  [[gnu::noinline]] size_t verbatim_macro(size_t mi, size_t q);
  [[gnu::noinline]] size_t verbatim_environment(size_t ei, size_t kids, size_t name_pos, size_t name_len, size_t q);
  Stop end_env_stop(size_t name_pos, size_t name_len);
  uint64_t range_hash(size_t a, size_t b) const {
    return addmod(prefix_hash_[b], HASH_MOD - mulmod(prefix_hash_[a], powmod(HASH_BASE, b - a)));
  }

  std::string_view src_;
  // Whether every code point is one byte of the text (an ASCII text), so
  // that positions are byte offsets.
  bool same_as_bytes_;
  const Char* c_;
  size_t n_;
  size_t cur_cp_ = 0, cur_byte_ = 0;
  int depth_ = 0;
  std::vector<uint64_t> prefix_hash_;  // built on first need only
  NodeStack scratch_;
  ArenaBuilder arena_;
};

template <class Char>
size_t Parser<Char>::stop_len(const Stop& stop, size_t p) const {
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
template <class Char>
bool Parser<Char>::at_end_marker(const Stop& stop, size_t p) {
  size_t total = stop.name_len + 6;
  if (c_[p] != U'\\' || p + total > n_) return false;
  if (stop.hashed) {
    uint64_t h = addmod(prefix_hash_[p + total], HASH_MOD - mulmod(prefix_hash_[p], stop.marker_pow));
    if (h != stop.name_hash) return false;
  }
  if (!starts_with(p + 1, "end{") || c_[p + total - 1] != U'}') return false;
  const Char* name = c_ + stop.name_pos;
  const Char* here = c_ + p + 5;
  for (size_t i = 0; i < stop.name_len; ++i)
    if (here[i] != name[i]) return false;
  return true;
}

template <class Char>
Stop Parser<Char>::end_env_stop(size_t name_pos, size_t name_len) {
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

template <class Char>
size_t Parser<Char>::list(size_t p, const Stop& stop, Slots& out, size_t from) {
  const size_t base = from != NONE ? from : scratch_.size();
  size_t run = NONE;
  size_t end = n_;
  while (p < n_) {
    char32_t ch = c_[p];
    if (plain(ch)) {
      if (run == NONE) run = p;
      p = skip_plain(c_, p + 1, n_);
      continue;
    }

    // 1. The list's own closer.
    if (stop.kind == StopKind::EndEnv) {
      if (at_end_marker(stop, p)) {
        end = p + stop.name_len + 6;
        break;
      }
    } else if (size_t k = stop_len(stop, p)) {
      end = p + k;
      break;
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
      flush(run, p);
      push(NodeKind::Specials, p, special).set_text(text(p, p + special));
      p += special;
      continue;
    }

    // 3. Openers, comments, control sequences.
    switch (ch) {
      case U'$': {
        if (!can_nest()) break;
        flush(run, p);
        bool display = nx == U'$';
        p = open_list(NodeKind::Math, display, p, p + (display ? 2 : 1),
                      display ? StopKind::DisplayDollar : StopKind::InlineDollar);
        continue;
      }
      case U'%': {
        flush(run, p);
        size_t e = p + 1;
        while (e < n_ && c_[e] != U'\n' && c_[e] != U'\r') ++e;
        Node& cm = push(NodeKind::Comment, p, 0);
        cm.set_text(text(p + 1, e));
        // The line break goes with the comment, unless another one follows:
        // a blank line after a comment stays two line breaks in the text.
        if (e < n_ && !(e + 1 < n_ && (c_[e + 1] == U'\n' || c_[e + 1] == U'\r'))) ++e;
        cm.len = e - p;
        p = e;
        continue;
      }
      case U'\\':
        flush(run, p);
        p = control_sequence(p);
        continue;
      case U'{': {
        if (!can_nest()) break;
        flush(run, p);
        p = open_list(NodeKind::Group, false, p, p + 1, StopKind::Brace);
        continue;
      }
      default: break;
    }
    // Anything else (a stray closer, a lone `-`, an opener past the depth
    // bound) joins the run of plain characters.
    if (run == NONE) run = p;
    ++p;
  }
  flush(run, std::min(p, n_));
  out = place(base);
  return end;
}

template <class Char>
size_t Parser<Char>::open_list(NodeKind kind, bool flag, size_t pos, size_t body, StopKind stop) {
  size_t i = scratch_.size();
  push(kind, pos, 0).flag = flag;
  Stop s;
  s.kind = stop;
  Slots kids;
  size_t e = nested(body, s, kids);
  node_at(i).set_list(kids);
  node_at(i).len = e - pos;
  return e;
}

template <class Char>
size_t Parser<Char>::group_arg(size_t pos, bool bracketed) {
  // An argument is an item on the scratch stack like any other; the group's
  // own list is built above it and placed before the argument list is.
  size_t gi = scratch_.size();
  push(NodeKind::Group, pos, 0).flag = bracketed;
  Stop s;
  s.kind = bracketed ? StopKind::Bracket : StopKind::Brace;
  Slots kids;
  size_t e = nested(pos + 1, s, kids);
  node_at(gi).set_list(kids);
  node_at(gi).len = e - pos;
  return e;
}

template <class Char>
size_t Parser<Char>::control_sequence(size_t p) {
  if (p + 1 >= n_) {
    push(NodeKind::Macro, p, 1);
    return p + 1;
  }
  char32_t nx = c_[p + 1];
  if ((nx == U'[' || nx == U'(') && can_nest()) {
    bool display = nx == U'[';
    return open_list(NodeKind::Math, display, p, p + 2, display ? StopKind::CloseDisplay : StopKind::CloseInline);
  }

  size_t name_end, q;
  if (is_letter_or_at(nx)) {
    name_end = p + 1;
    while (name_end < n_ && is_letter_or_at(c_[name_end])) ++name_end;
    if (name_end - p == 6 && starts_with(p + 1, "begin")) return environment(p, skip_ws(name_end));
    q = skip_ws(name_end);
  } else {
    name_end = p + 2;
    q = p + 2;
  }

  size_t mi = scratch_.size();
  Node& m = push(NodeKind::Macro, p, q - p);
  const std::string_view name = text(p + 1, name_end);
  m.set_text(name);
  if (is_verbatim_macro(name)) return verbatim_macro(mi, q);
  auto spec = macro_argspec(name);
  if (spec && !spec->empty() && can_nest()) {
    const size_t base = scratch_.size();
    q = args(*spec, q);
    node_at(mi).set_args(place_args(base));
    node_at(mi).len = q - p;
  }
  return q;
}

template <class Char>
size_t Parser<Char>::verbatim_macro(size_t mi, size_t q) {
  // The code point after the name (and any skipped white space) delimits
  // the content, whatever it is; no group or math is parsed inside.
  if (q >= n_) return q;
  char32_t delim = c_[q];
  size_t e = q + 1;
  while (e < n_ && c_[e] != delim) ++e;
  size_t base = scratch_.size();
  push(NodeKind::Chars, q + 1, e - q - 1).set_text(text(q + 1, e));
  node_at(mi).set_args(place(base));
  size_t end = e < n_ ? e + 1 : n_;
  Node& m = node_at(mi);
  m.len = end - m.pos;
  return end;
}

template <class Char>
size_t Parser<Char>::args(std::string_view spec, size_t q) {
  // The arguments gather on the scratch stack above their macro, so that
  // they reach the arena as one list.
  for (char kind : spec) {
    if (kind == '*') {
      if (q < n_ && c_[q] == U'*') {
        push(NodeKind::Chars, q, 1).set_text(text(q, q + 1));
        ++q;
      } else {
        push(NodeKind::Absent, q, 0);
      }
    } else if (kind == '[') {
      size_t r = skip_ws(q);
      if (r < n_ && c_[r] == U'[') q = group_arg(r, true);
      else push(NodeKind::Absent, q, 0);
    } else if (kind == '{') {
      q = skip_ws(q);
      if (q >= n_) {
        push(NodeKind::Absent, q, 0);
        continue;
      }
      char32_t ch = c_[q];
      if (ch == U'{') {
        q = group_arg(q, false);
      } else if (ch == U'\\') {
        // One control sequence, without arguments of its own.
        Node& m = push(NodeKind::Macro, q, 0);
        size_t e;
        if (q + 1 >= n_) {
          e = q + 1;
        } else if (is_letter_or_at(c_[q + 1])) {
          e = q + 1;
          while (e < n_ && is_letter_or_at(c_[e])) ++e;
          m.set_text(text(q + 1, e));
          e = skip_ws(e);
        } else {
          m.set_text(text(q + 1, q + 2));
          e = q + 2;
        }
        m.len = e - q;
        q = e;
      } else if (ch == U'}') {
        push(NodeKind::Chars, q, 0);  // the `}` stays for the enclosing list
      } else {
        push(NodeKind::Chars, q, 1).set_text(text(q, q + 1));
        ++q;
      }
    }
  }
  return q;
}

template <class Char>
Slots Parser<Char>::place_args(size_t base) {
  // Arguments that are all missing (an \item without its label) view one
  // shared list of holes instead of taking room in the arena: nothing reads
  // where a hole is, and a list of a million items would spend a node on each.
  static constexpr std::array<Node, 8> kHoles{};
  const size_t n = scratch_.size() - base;
  bool holes_only = n > 0 && n <= kHoles.size();
  for (size_t i = base; holes_only && i < scratch_.size(); ++i) holes_only = !node_at(i).present();
  if (holes_only) scratch_.truncate(base);
  return holes_only ? Slots(kHoles.data(), n) : place(base);
}

template <class Char>
size_t Parser<Char>::environment(size_t begin, size_t p) {
  if (p >= n_ || c_[p] != U'{' || !can_nest()) {
    push(NodeKind::Macro, begin, p - begin).set_text(text(begin + 1, begin + 6));
    return p;
  }
  size_t name_pos = p + 1;
  size_t e = name_pos;
  while (e < n_ && c_[e] != U'}') ++e;
  size_t q = e < n_ ? e + 1 : n_;

  // The environment's name, its arguments and its body gather on the
  // scratch stack in that order and reach the arena as one block.
  size_t ei = scratch_.size();
  push(NodeKind::Environment, begin, 0);
  const size_t kids = scratch_.size();
  const std::string_view name = text(name_pos, e);
  push(NodeKind::Chars, name_pos, e - name_pos).set_text(name);
  const bool verbatim = is_verbatim_environment(name);
  if (auto spec = environment_argspec(name); spec && !spec->empty()) {
    const ArenaBuilder::Mark mark = arena_.mark();
    q = args(*spec, q);
    // A verbatim body's text replaces the arguments: what was placed for
    // them is taken back.
    if (verbatim) {
      arena_.rewind(mark);
      scratch_.truncate(kids + 1);
    }
  }
  if (verbatim) return verbatim_environment(ei, kids, name_pos, e - name_pos, q);

  const size_t nargs = scratch_.size() - kids - 1;
  Stop s = end_env_stop(name_pos, e - name_pos);
  Slots block;
  size_t end = nested(q, s, block, kids);
  Node& env = node_at(ei);
  env.kids = block.data();
  env.nargs = uint8_t(nargs);
  env.count = uint32_t(block.size() - 1 - nargs);
  env.len = end - begin;
  return end;
}

template <class Char>
size_t Parser<Char>::verbatim_environment(size_t ei, size_t kids, size_t name_pos, size_t name_len, size_t q) {
  // The body is taken literally up to the first `\end{name}`; arguments read
  // by an argument spec, if any, give way to it.
  Stop s = end_env_stop(name_pos, name_len);
  size_t m = q;
  while (m < n_ && !at_end_marker(s, m)) ++m;
  push(NodeKind::Chars, q, m - q).set_text(text(q, m));
  Node& env = node_at(ei);
  env.kids = place(kids).data();
  env.nargs = 1;
  size_t end = m < n_ ? m + name_len + 6 : n_;
  env.len = end - env.pos;
  return end;
}

}  // namespace

void NodeBlockFree::operator()(Node* block) const { std::free(block); }

ParsedTex parse_tex_source(std::string_view text) { return parse_tex_source_taking(std::string(text)); }

ParsedTex parse_tex_source_taking(std::string text) {
  auto storage = std::make_unique<TexStorage>();
  storage->source = std::move(text);
  preprocess_in_place(storage->source);
  ParsedTex p;
  const std::string_view src = storage->source;
  if (utf8_is_ascii(src)) {
    // An ASCII text is its own code points, one per byte: nothing is
    // decoded, and memchr finds line feeds many at a time.
    p.chars = CodePoints::of_ascii(src);
    p.newlines = LineFeeds::of_ascii(src);
    p.nodes = Parser<unsigned char>(src, reinterpret_cast<const unsigned char*>(src.data()), src.size(), storage->arena)
                  .document();
  } else {
    // Node texts are views of one UTF-8 text: the source itself when it is
    // valid, else the source re-encoded from its code points (so that a piece
    // holding an invalid byte views its replacement character).
    std::string_view viewed = src;
    const bool valid = utf8_valid(src);
    if (!valid) {
      storage->utf8 = utf8_encode(utf8_decode(src));
      viewed = storage->utf8;
      // A node counts the bytes of its text in 32 bits. Intake's bound on a
      // text's length keeps a valid text within that, but each invalid byte
      // grows threefold on re-encoding.
      if (viewed.size() > UINT32_MAX)
        throw std::length_error("text too long (" + std::to_string(viewed.size()) +
                                " bytes once its invalid bytes are replaced; at most 4294967295)");
    }
    switch (utf8_unit_width(src, valid)) {
      case 1:
        storage->latin1 = utf8_decode_latin1(src);
        p.chars = CodePoints::of_latin1(storage->latin1);
        p.newlines = LineFeeds::of(p.chars);
        p.nodes = Parser<unsigned char>(viewed, storage->latin1.data(), storage->latin1.size(), storage->arena).document();
        break;
      case 2:
        storage->bmp = utf8_decode_bmp(src);
        p.chars = CodePoints::of_decoded(storage->bmp);
        p.newlines = LineFeeds::of(p.chars);
        p.nodes = Parser<char16_t>(viewed, storage->bmp.data(), storage->bmp.size(), storage->arena).document();
        break;
      default:
        storage->decoded = utf8_decode(src);
        p.chars = CodePoints::of_decoded(storage->decoded);
        p.newlines = LineFeeds::of(p.chars);
        p.nodes = Parser<char32_t>(viewed, storage->decoded.data(), storage->decoded.size(), storage->arena).document();
    }
  }
  p.newlines_known = true;
  p.source = storage->source;
  p.storage = std::move(storage);
  p.line_offset = 0;
  return p;
}

}  // namespace zop
