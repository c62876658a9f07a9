// Reading the command's inputs from disk: whole files, standard input, and
// the source files under a directory; plus writing a report atomically.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zop::cli {

// The whole regular file at `path`, or nullopt with `error` set ("No such
// file or directory", "is a directory", ...). Never blocks on a FIFO.
std::optional<std::string> read_file(const std::string& path, std::string& error);
std::optional<std::string> read_stdin(std::string& error);

// "" when `text` is valid UTF-8; otherwise the explanation for `path`: the line
// and byte offset of the first invalid sequence and how to convert the file.
std::string utf8_problem(std::string_view path, std::string_view text);

// Whether the path names one of the four kinds of input (by extension).
bool is_source_path(std::string_view path);

// The source files under `dir`, recursively, in byte order of their paths;
// hidden entries and build folders are skipped and directory links not
// followed (so a link loop cannot trap the walk). Each path is `dir` joined
// with the file's relative path ("./" dropped).
std::vector<std::string> find_sources(const std::string& dir, std::string& error);

// Writes `data` to a temporary file beside `path` and renames it into place,
// so an interrupted run never leaves half a file. false with `error` set on
// failure (the temporary file is removed).
bool write_atomically(const std::string& path, std::string_view data, std::string& error);

}  // namespace zop::cli
