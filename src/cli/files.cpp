#include "cli/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "intake/intake.hpp"
#include "util/utf8.hpp"

namespace zop::cli {

namespace fs = std::filesystem;

namespace {

bool read_all(int fd, std::string& out, std::string& error) {
  char buf[1 << 16];
  while (true) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (r == 0) return true;
    out.append(buf, size_t(r));
  }
}

// Folders that hold generated files or tools, not manuscripts.
bool is_skipped_folder(std::string_view name) {
  static constexpr std::string_view SKIPPED[] = {"build", "_build", "dist", "node_modules", "__pycache__",
                                                 "venv",  "_minted", "auto"};
  if (name.empty() || name[0] == '.') return true;
  return std::find(std::begin(SKIPPED), std::end(SKIPPED), name) != std::end(SKIPPED);
}

mode_t new_file_mode() {
  // The mode an ordinary file creation would give; umask can only be read by
  // setting it, so this is done once, before any worker thread exists.
  static const mode_t MODE = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mode_t(0666 & ~mask);
  }();
  return MODE;
}

}  // namespace

std::optional<std::string> read_file(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::optional<std::string> result;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
  } else if (uint64_t(st.st_size) > kMaxTextBytes) {
    // Refused before reading: the engine would refuse it after, having
    // spent the time and memory of reading it all.
    error = text_too_long_message(size_t(st.st_size));
  } else {
    std::string text;
    text.reserve(size_t(st.st_size));
    if (read_all(fd, text, error)) result = std::move(text);
  }
  ::close(fd);
  return result;
}

std::optional<std::string> read_stdin(std::string& error) {
  std::string text;
  if (!read_all(0, text, error)) return std::nullopt;
  return text;
}

std::string utf8_problem(std::string_view path, std::string_view text) {
  const size_t bad = utf8_first_invalid(text);
  if (bad == std::string_view::npos) return "";
  const size_t line = 1 + size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(bad), '\n'));
  const std::string p(path);
  return "not valid UTF-8: the first invalid byte sequence is on line " + std::to_string(line) + " (byte offset " +
         std::to_string(bad) + "). Save the file as UTF-8; if it is Latin-1, as older .bib files often are: " +
         "iconv -f LATIN1 -t UTF-8 '" + p + "' > converted && mv converted '" + p + "'";
}

bool is_source_path(std::string_view path) { return !source_kind(path).empty(); }

std::vector<std::string> find_sources(const std::string& dir, std::string& error) {
  std::vector<std::string> found;
  std::string prefix = dir;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (prefix == ".") prefix.clear();
  else prefix += '/';

  // Explicit stack of relative directory paths: depth costs no recursion.
  std::vector<std::string> stack{""};
  std::error_code ec;
  const fs::path base = dir;
  while (!stack.empty()) {
    const std::string rel = std::move(stack.back());
    stack.pop_back();
    fs::directory_iterator it(rel.empty() ? base : base / rel, ec);
    if (ec) {
      if (rel.empty()) {
        error = ec.message();
        return {};
      }
      ec.clear();
      continue;  // an unreadable sub-folder holds nothing we can lint
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      const std::string child = rel.empty() ? name : rel + "/" + name;
      std::error_code sec;
      if (it->is_symlink(sec) && it->is_directory(sec)) continue;
      if (it->is_directory(sec)) {
        if (!is_skipped_folder(name)) stack.push_back(child);
      } else if (!name.empty() && name[0] != '.' && is_source_path(name) && it->is_regular_file(sec)) {
        found.push_back(prefix + child);
      }
    }
    ec.clear();
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool write_atomically(const std::string& path, std::string_view data, std::string& error) {
  const fs::path target = path;
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp creates the file private; give it the mode any new file gets. A
  // mode that cannot be set is no reason to lose the report.
  (void)::fchmod(fd, new_file_mode());
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    done += size_t(w);
  }
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

}  // namespace zop::cli
