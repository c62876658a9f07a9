// Sweave front end: shown chunks become Sinput environments (which the rest of
// the system treats as verbatim code), hidden chunks and \Sexpr{…} are blanked,
// and every line keeps its number so findings point into the .Rnw file.
//
// Chunks are found by a line scan rather than by a lazy multi-line pattern: a
// file with many chunk headers and no closing "@" line would make such a
// pattern rescan the rest of the file from every header.
#include "rnw/rnw.hpp"

#include <string>

#include "regex/regex.hpp"

namespace zop {

namespace {

const Regex& global_opts_block_re() {
  static const Regex GLOBAL_OPTS_BLOCK(R"((?:\\SweaveOpts\s*\{|opts_chunk\$set\s*\()([^)}]*))");
  return GLOBAL_OPTS_BLOCK;
}
const Regex& opt_echo_re() {
  static const Regex OPT_ECHO(R"(\becho\s*=\s*(\w+))");
  return OPT_ECHO;
}
const Regex& opt_include_re() {
  static const Regex OPT_INCLUDE(R"(\binclude\s*=\s*(\w+))");
  return OPT_INCLUDE;
}
const Regex& rnw_sexpr_re() {
  static const Regex RNW_SEXPR(R"(\\Sexpr\{[^{}]*\})");
  return RNW_SEXPR;
}

bool is_off_value(std::string_view v) { return v == "F" || v == "FALSE"; }
bool is_on_value(std::string_view v) { return v == "T" || v == "TRUE"; }

// Applies the first setting of the option found in `opts` to `off`.
void apply_global(const Regex& re, std::string_view opts, bool& off) {
  Match m;
  if (!re.search(opts, m)) return;
  std::string_view v = m.str(opts, 1);
  if (is_off_value(v)) off = true;
  if (is_on_value(v)) off = false;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// A chunk header: `[ \t]*<<…>>=[ \t]*\r?` (the line without its line feed).
bool is_chunk_header(std::string_view line) {
  size_t b = 0;
  while (b < line.size() && is_blank_char(line[b])) ++b;
  if (line.substr(b, 2) != "<<") return false;
  size_t e = line.size();
  if (e > 0 && line[e - 1] == '\r') --e;
  while (e > 0 && is_blank_char(line[e - 1])) --e;
  return e >= b + 5 && line.substr(e - 3, 3) == ">>=";
}

// A chunk's closing line: `[ \t]*@` then nothing, a carriage return, or a
// space or tab followed by anything.
bool is_chunk_end(std::string_view line) {
  size_t b = 0;
  while (b < line.size() && is_blank_char(line[b])) ++b;
  if (b >= line.size() || line[b] != '@') return false;
  std::string_view rest = line.substr(b + 1);
  return rest.empty() || rest == "\r" || is_blank_char(rest[0]);
}

// Lines as [start, end) byte ranges, the end excluding the line feed.
struct LineSpan {
  size_t start;
  size_t end;
  bool has_newline;
};

std::vector<LineSpan> split_lines(std::string_view text) {
  std::vector<LineSpan> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      if (start < text.size()) lines.push_back({start, text.size(), false});
      break;
    }
    lines.push_back({start, nl, true});
    start = nl + 1;
  }
  return lines;
}

std::string wrap_chunks(std::string_view text, bool echo_off, bool include_off, std::vector<size_t>* replaced) {
  std::vector<LineSpan> lines = split_lines(text);
  std::string out;
  out.reserve(text.size() + 64);
  size_t copied = 0;  // text before this byte offset is already in `out`
  size_t i = 0;
  while (i < lines.size()) {
    const LineSpan& head = lines[i];
    std::string_view header = text.substr(head.start, head.end - head.start);
    if (!head.has_newline || !is_chunk_header(header)) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < lines.size() && !is_chunk_end(text.substr(lines[j].start, lines[j].end - lines[j].start))) ++j;
    // Without a closing line here, no later header can find one either.
    if (j >= lines.size()) break;

    out.append(text.substr(copied, head.start - copied));
    size_t chunk_end = lines[j].end;
    bool hidden = effective(opt_echo_re(), header, echo_off) || effective(opt_include_re(), header, include_off);
    if (replaced && (hidden || j > i + 1)) {
      if (hidden)
        for (size_t k = i; k <= j; ++k) replaced->push_back(k);
      else
        replaced->insert(replaced->end(), {i, j});
    }
    if (hidden) {
      out.append(j - i, '\n');
    } else if (j == i + 1) {
      out.append(text.substr(head.start, chunk_end - head.start));
    } else {
      out.append("\\begin{Sinput}");
      out.append(header.ends_with('\r') ? "\r\n" : "\n");
      for (size_t k = head.end + 1; k < lines[j].start; ++k) {
        char c = text[k];
        out.push_back(c == '\\' || c == '{' || c == '}' ? ' ' : c);
      }
      out.append("\\end{Sinput}");
    }
    copied = chunk_end;
    i = j + 1;
  }
  out.append(text.substr(copied));
  return out;
}

bool is_utf8_lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::string blank_sexpr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  rnw_sexpr_re().for_each(text, [&](const Match& m) {
    out.append(text.substr(copied, m.start() - copied));
    for (size_t k = m.start(); k < m.end(); ++k) {
      char c = text[k];
      if (c == '\n') out.push_back('\n');
      else if (is_utf8_lead(c)) out.push_back(' ');
    }
    copied = m.end();
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace

bool effective(const Regex& option, std::string_view header, bool default_off) {
  Match m;
  if (!option.search(header, m)) return default_off;
  return is_off_value(m.str(header, 1));
}

namespace {

std::string wrap_all(std::string_view text, std::vector<size_t>* replaced) {
  bool echo_off = false;
  bool include_off = false;
  global_opts_block_re().for_each(text, [&](const Match& m) {
    std::string_view opts = m.str(text, 1);
    apply_global(opt_echo_re(), opts, echo_off);
    apply_global(opt_include_re(), opts, include_off);
  });
  return blank_sexpr(wrap_chunks(text, echo_off, include_off, replaced));
}

}  // namespace

std::string wrap_rnw_chunks_as_sinput(std::string_view text) { return wrap_all(text, nullptr); }

std::string wrap_rnw_chunks_as_sinput(std::string_view text, std::vector<size_t>& replaced_lines) {
  replaced_lines.clear();
  return wrap_all(text, &replaced_lines);
}

}  // namespace zop
