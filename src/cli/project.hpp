// A manuscript's reference graph: the files a root file reaches through
// \input, \include, \subfile, \bibliography and \addbibresource, resolved as
// TeX resolves them, each read and parsed once. Cycles and targets that
// cannot be found (or may not be read) become findings of the project rules.
//
// Every walk keeps an explicit stack, so a chain of any depth and a graph of
// any size resolve in time linear in the references, and a symbolic-link loop
// ends as a cycle.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "intake/intake.hpp"
#include "report/report.hpp"

namespace zop::cli {

enum class RefKind : uint8_t { Tex, Bib };

// One reference as the source writes it.
struct Reference {
  RefKind kind = RefKind::Tex;
  std::string macro;  // "input", "bibliography", ...
  std::string name;   // one target name, trimmed
  size_t position = 0;  // code point of the macro in the parsed text
};

// The references of a parsed LaTeX document in document order; those inside
// comments and verbatim material are not in the tree and so never count.
std::vector<Reference> find_references(const ParsedTex& doc);

// TEXINPUTS and BIBINPUTS as the environment sets them (colon-separated; an
// empty entry stands for the default place, the referencing file's directory).
struct SearchPaths {
  std::optional<std::vector<std::string>> tex;
  std::optional<std::vector<std::string>> bib;
  static SearchPaths from_environment();
};

struct Resolution {
  std::optional<std::string> path;  // the file found, as shown in reports
  std::string key;                  // its canonical path: the file's identity
  bool loop = false;                // a symbolic-link loop on the way
  bool outside = false;             // refused: it leaves the root's tree
  std::vector<std::string> looked;  // the directories searched, for the message
};

// Resolves `ref` from the file shown as `from`: relative to its directory,
// then to `root_dir` (the manuscript's root file's directory), then along the
// search path. `boundary` is the canonical directory the manuscript may not
// leave unless `allow_outside` (files found along the search path, which the
// user names, are not held to it).
Resolution resolve(const Reference& ref, const std::string& from, const std::string& root_dir,
                   const std::string& boundary, bool allow_outside, const SearchPaths& paths);

// Files read and parsed, by identity, so that each is read once per run.
struct LoadedFile {
  std::string path;  // as shown
  std::string key;   // canonical path
  std::string text;
  ParsedDocument doc;  // this file alone
  std::vector<Reference> refs;
  std::string error;  // why it could not be read; then nothing else is set
};

// Reads and parses one file (errors in LoadedFile::error). Without
// `keep_text` the parse takes the text over and LoadedFile::text stays
// empty: for runs whose report never reads the files' texts again. Without
// `find_refs` LoadedFile::refs stays empty: for runs that follow no reference.
LoadedFile load_file(const std::string& path, const std::string& key, bool keep_text = true, bool find_refs = true);
// Parses text already read; `keep_text` and `find_refs` as for load_file.
LoadedFile load_text(const std::string& path, const std::string& key, std::string text, bool keep_text = true,
                     bool find_refs = true);

// The canonical directory of a path's parent, or of a directory.
std::string canonical_dir(const std::string& path, bool is_directory);
std::string canonical_path(const std::string& path);

// One run being assembled: files join in first-reached order.
struct ProjectRun {
  std::vector<std::pair<std::string, std::string>> sources;  // (path shown, contents)
  ParsedDocument doc;
  std::vector<Violation> findings;  // ZOP-PROJECT-001 / 002
  std::vector<std::string> errors;  // files that could not be read
  std::unordered_set<std::string> keys;  // identities already in the run
};

struct FollowOptions {
  bool follow = true;
  bool allow_outside = false;
  SearchPaths paths;
  bool keep_texts = true;  // as load_file's keep_text, for the files references reach
};

// Adds `root` and, when following, everything it reaches (depth first, in
// reference order, each file once). `cache` holds files loaded beforehand
// (a directory's files); what is taken from it is moved into the run.
void add_manuscript(ProjectRun& run, LoadedFile root, const std::string& boundary, const FollowOptions& options,
                    std::unordered_map<std::string, LoadedFile>& cache);

// The roots among the files of the directory `top` (loaded, in the
// directory's order): those no other file of the set references; files only
// reachable through a cycle are taken as roots too, the first in order first.
std::vector<std::string> manuscript_roots(const std::vector<std::string>& keys,
                                          const std::unordered_map<std::string, LoadedFile>& files,
                                          const SearchPaths& paths, const std::string& top);

}  // namespace zop::cli
