#include "config/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "config/toml_reader.hpp"
#include "tex/walk.hpp"
#include "util/pytext.hpp"

namespace zop {

namespace {

constexpr std::string_view kConfigName = ".zop-lint.toml";

// The whole file, or nothing. Opened without blocking and accepted only when it
// is a regular file, so that a directory, a FIFO or a device that happens to
// carry the name can neither fail nor stall a run; anything larger than
// kMaxConfigBytes is not a configuration file and is not read.
std::optional<std::string> read_config_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      uint64_t(st.st_size) <= kMaxConfigBytes) {
    // One byte more than announced, to notice a file that grew meanwhile.
    std::string buf(size_t(st.st_size) + 1, '\0');
    size_t got = 0;
    bool failed = false;
    while (got < buf.size()) {
      ssize_t r = ::read(fd, buf.data() + got, buf.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) { failed = true; break; }
      if (r == 0) break;
      got += size_t(r);
    }
    if (!failed && got <= size_t(st.st_size)) {
      buf.resize(got);
      result = std::move(buf);
    }
  }
  ::close(fd);
  return result;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) { ++i; continue; }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

bool is_key_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '"' || c == '\'';
}

// A lexical pass just deep enough to see TOML structure (strings and comments
// are skipped). It rejects two kinds of documents before the TOML reader sees
// them:
//  - bracket nesting or dotted keys deeper than kMaxConfigNesting. The reader
//    caps nested arrays itself, but a dotted key like a.a.a.a... builds one
//    table level per segment, and tearing such a tree down recurses once per
//    level;
//  - a table header whose name does not start like a key ("[[[x", "[="),
//    and any non-ASCII character outside strings and comments. Such a file is
//    not TOML anyway, but the reader takes these cases for impossible (a
//    debug assertion and an optimiser assumption in its header code, an
//    "unreachable" branch in its white-space test for most characters from
//    U+00A1 on), so it must never be handed one.
std::optional<size_t> structure_fault(std::string_view t) {
  size_t depth = 0, dots = 0;
  bool line_start = true;
  const size_t n = t.size();
  size_t i = 0;
  auto skip_quote_run = [&](char q) {
    // A multi-line string may end with up to two extra quotes of its own kind.
    for (int k = 0; k < 2 && i < n && t[i] == q; ++k) ++i;
  };
  while (i < n) {
    const char c = t[i];
    if (c == '#') {
      while (i < n && t[i] != '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      line_start = false;
      const bool basic = c == '"';
      const std::string_view triple = basic ? "\"\"\"" : "'''";
      if (t.substr(i, 3) == triple) {
        i += 3;
        while (i < n) {
          if (basic && t[i] == '\\') { i += 2; continue; }
          if (t.substr(i, 3) == triple) { i += 3; skip_quote_run(c); break; }
          ++i;
        }
      } else {
        ++i;
        while (i < n && t[i] != '\n') {
          if (basic && t[i] == '\\') { i += 2; continue; }
          if (t[i] == c) { ++i; break; }
          ++i;
        }
      }
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) return i;
    if (c == '[' && line_start && depth == 0) {
      size_t j = i + 1;
      if (j < n && t[j] == '[') ++j;
      while (j < n && (t[j] == ' ' || t[j] == '\t')) ++j;
      if (j >= n || !is_key_start(t[j])) return i;
    }
    if (c == '\n') line_start = true;
    else if (c != ' ' && c != '\t' && c != '\r') line_start = false;
    switch (c) {
      case '[':
      case '{':
        if (++depth > kMaxConfigNesting) return i;
        dots = 0;
        break;
      case ']':
      case '}':
        if (depth) --depth;
        dots = 0;
        break;
      case '.':
        if (++dots > kMaxConfigNesting) return i;
        break;
      case '=':
      case ',':
      case '\n':
        dots = 0;
        break;
      default:
        break;
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<std::string> string_of(const toml::node& v) {
  if (const auto* s = v.as_string()) return s->get();
  return std::nullopt;
}

// A TOML integer is 64-bit; the limit is an unsigned 32-bit column count.
// Negative widths mean "no width" and count as 0; widths beyond 4294967295
// are clamped to it rather than wrapped, so a huge value still means "wide".
uint32_t clamp_code_width(int64_t v) {
  if (v < 0) return 0;
  if (uint64_t(v) > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

}  // namespace

std::vector<std::string> toml_value_to_string_list(const toml::node& value) {
  std::vector<std::string> out;
  auto add = [&out](std::string_view item) {
    std::string_view s = py_strip(item);
    if (!s.empty()) out.emplace_back(s);
  };
  if (const auto* s = value.as_string()) {
    std::string_view rest = s->get();
    while (true) {
      size_t comma = rest.find(',');
      add(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (const auto* arr = value.as_array()) {
    for (const auto& item : *arr)
      if (const auto* es = item.as_string()) add(es->get());
  }
  return out;
}

TomlOverrides read_toml_overrides(const toml::table& top) {
  TomlOverrides r;
  RawOverrides& o = r.overrides;
  for (const auto& [k, v] : top) {
    const std::string_view key = k.str();
    if (key == "journal") o.journal = string_of(v);
    else if (key == "mode") o.mode = string_of(v);
    else if (key == "output") o.output = string_of(v);
    else if (key == "ignore_rules") o.ignore_rules = toml_value_to_string_list(v);
    else if (key == "source_root") o.source_root = string_of(v);
    else if (key == "baseline") o.baseline = string_of(v);
    else if (key == "color") o.color = string_of(v);
    else if (key == "min_confidence") o.min_confidence = string_of(v);
    else if (key == "fail_on") o.fail_on = string_of(v);
    else if (key == "verbose") {
      if (const auto* b = v.as_boolean()) o.verbose = b->get();
    } else if (key == "code_width") {
      if (const auto* i = v.as_integer()) o.code_width = clamp_code_width(i->get());
    } else if (key == "severity_overrides") {
      if (const auto* t = v.as_table()) {
        // The table iterates by key; restore the order of the file, which
        // decides between keys that normalise to the same rule.
        struct Entry {
          toml::source_position at;
          std::string key, value;
        };
        std::vector<Entry> entries;
        for (const auto& [ek, ev] : *t)
          if (const auto* s = ev.as_string()) entries.push_back({ev.source().begin, std::string(ek.str()), s->get()});
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
          return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
        });
        auto& list = o.severity_overrides.emplace();
        for (auto& e : entries) list.emplace_back(std::move(e.key), std::move(e.value));
      }
    } else {
      r.unrecognised.emplace_back(key);
    }
  }
  std::sort(r.unrecognised.begin(), r.unrecognised.end());
  return r;
}

std::optional<size_t> unsafe_structure_at(std::string_view text) { return structure_fault(text); }

std::optional<TomlOverrides> parse_config_text(std::string_view text) {
  if (text.size() > kMaxConfigBytes || !valid_utf8(text) || structure_fault(text)) return std::nullopt;
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) return std::nullopt;
  return read_toml_overrides(parsed.table());
}

void apply_overrides(ToolConfig& c, const RawOverrides& o) {
  if (o.journal) c.journal = *o.journal;
  if (o.mode) c.mode = *o.mode == "reviewer" ? ReportMode::Reviewer : ReportMode::Author;
  if (o.output) {
    const std::string& s = *o.output;
    c.output = s == "json" ? OutputFormat::Json
               : s == "html" ? OutputFormat::Html
               : s == "sarif" ? OutputFormat::Sarif
                              : OutputFormat::Terminal;
  }
  if (o.ignore_rules) c.ignore_rules = std::set<std::string>(o.ignore_rules->begin(), o.ignore_rules->end());
  if (o.source_root) c.source_root = *o.source_root;
  if (o.baseline) c.baseline = *o.baseline;
  if (o.verbose) c.verbose = *o.verbose;
  if (o.code_width) c.code_width = *o.code_width;
  if (o.color) {
    if (*o.color == "auto") c.color = ColorMode::Auto;
    else if (*o.color == "always") c.color = ColorMode::Always;
    else if (*o.color == "never") c.color = ColorMode::Never;
  }
  if (o.min_confidence) {
    if (*o.min_confidence == "low") c.min_confidence = ConfidenceLevel::Low;
    else if (*o.min_confidence == "medium") c.min_confidence = ConfidenceLevel::Medium;
    else if (*o.min_confidence == "high") c.min_confidence = ConfidenceLevel::High;
  }
  if (o.fail_on) {
    if (auto s = parse_severity(*o.fail_on)) c.fail_on = *s;
  }
  if (o.severity_overrides) {
    // Authors write "zop-pre-001" = " Info "; rule identifiers and severity
    // words are compared exactly afterwards, so normalise both here.
    std::map<std::string, Severity> overrides;
    for (const auto& [key, value] : *o.severity_overrides) {
      if (auto s = parse_severity(py_lower(py_strip(value)))) overrides[py_upper(py_strip(key))] = *s;
    }
    c.severity_overrides = std::move(overrides);
  }
}

ToolConfig load(const std::string& directory, const RawOverrides& call, std::string* warning_out) {
  ToolConfig c = ToolConfig::defaults();
  std::vector<std::string> unrecognised;
  const std::string path = (std::filesystem::path(directory) / kConfigName).string();
  if (auto text = read_config_file(path)) {
    if (auto file_layer = parse_config_text(*text)) {
      apply_overrides(c, file_layer->overrides);
      unrecognised = std::move(file_layer->unrecognised);
    }
  }
  apply_overrides(c, call);
  if (!unrecognised.empty() && c.verbose && warning_out) {
    std::string line = "warning: ";
    line += kConfigName;
    line += " has unrecognised keys: ";
    for (size_t i = 0; i < unrecognised.size(); ++i) {
      if (i) line += ", ";
      line += unrecognised[i];
    }
    line += "\n";
    *warning_out = std::move(line);
  }
  return c;
}

}  // namespace zop
