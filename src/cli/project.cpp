/*
 * Collects the files of a multi-file manuscript into one ProjectRun. find_references reads the
 * include and bibliography macros of a parsed TeX file and the names they give. resolve turns each
 * name into a file by searching the referencing file's directory, the root file's directory, then
 * TEXINPUTS or BIBINPUTS, refusing targets outside the boundary. add_manuscript walks from a root
 * with an explicit stack, admitting each newly reached source once by canonical key and recording
 * unresolved, outside and cyclic references as findings. manuscript_roots builds the reference
 * graph of many files and picks the files no other file references as the roots.
 */
#include "cli/project.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "cli/files.hpp"
#include "rules/toolkit.hpp"
#include "tex/walk.hpp"
#include "util/utf8.hpp"

namespace zop::cli {

namespace fs = std::filesystem;

namespace {

// Cycles and loops of symbolic links are reported under kCycleRule; missing targets and targets
// outside the root are reported under kMissingRule.
constexpr std::string_view kCycleRule = "ZOP-PROJECT-001";
constexpr std::string_view kMissingRule = "ZOP-PROJECT-002";

// \input, \include and \subfile name TeX files; \bibliography and \addbibresource name databases;
// every other node gives nullopt.
std::optional<RefKind> reference_kind(const Node& node) {
  if (node.kind != NodeKind::Macro) return std::nullopt;
  const std::string_view n = node.name();
  if (n == "input" || n == "include" || n == "subfile") return RefKind::Tex;
  if (n == "bibliography" || n == "addbibresource") return RefKind::Bib;
  return std::nullopt;
}

// The end is clamped to the character count, so a node whose end lies past the text yields only
// what exists.
std::string chars_of(const ParsedTex& doc, const Node& node) {
  const size_t end = std::min(node.end(), doc.chars.size());
  return doc.chars.utf8(node.pos, end);
}

// The target text of a reference macro: its braced argument, or the braced
// group that follows it (macros without an argument spec, optionally after
// an "[options]" text), or TeX's own "\input name" form.
std::string argument_of(const ParsedTex& doc, Slots siblings, size_t index) {
  const Node& macro = siblings[index];
  // The first unbracketed group argument wins; bracketed [options] arguments are passed over.
  for (const Node& a : macro.args())
    if (a.kind == NodeKind::Group && !a.bracketed()) return group_text(a);
  if (macro.is_macro("input")) {
    // \input name: TeX's own form, the name running to the next white space.
    const CodePoints& chars = doc.chars;
    // Skips the six code points of "\input". For "\input chap1 ", the spaces are skipped and
    // "chap1" is returned; b > start demands at least one space or tab after the macro.
    const size_t start = std::min<size_t>(chars.size(), size_t{macro.pos} + 6);
    size_t b = start;
    while (b < chars.size() && (chars[b] == U' ' || chars[b] == U'\t')) ++b;
    size_t e = b;
    while (e < chars.size() && std::u32string_view(U" \t\r\n%{}\\").find(chars[e]) == std::u32string_view::npos) ++e;
    if (b > start && e > b) return chars.utf8(b, e);
  }
  // Looks at no more than three siblings after the macro. Absent nodes and "[...]" options, as
  // groups or as plain text, are skipped; any other text or node stops the search.
  for (size_t j = index + 1; j < siblings.size() && j <= index + 3; ++j) {
    const Node& s = siblings[j];
    if (!s.present()) continue;
    if (s.kind == NodeKind::Group && !s.bracketed()) return group_text(s);
    if (s.kind == NodeKind::Group) continue;  // [options]
    if (s.kind != NodeKind::Chars) break;
    const std::string_view t = utf8_trim(chars_of(doc, s));
    if (!t.empty() && !(t.front() == '[' && t.back() == ']')) break;
  }
  return {};
}

// Only the tail of `s` is lower-cased, so "Chap.TEX" ends with ".tex"; `suffix` itself must be
// given in lower case.
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && utf8_lower(s.substr(s.size() - suffix.size())) == suffix;
}

// The prefix must end at a directory boundary, so "/a/bc" is not within "/a/b". A `dir` of "/"
// contains every absolute path.
bool within(std::string_view path, std::string_view dir) {
  if (dir == "/") return !path.empty() && path[0] == '/';
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// For example, "a:b//:" gives "a", "b" and "" (empty entries are kept); resolve later skips the
// empty ones.
std::vector<std::string> split_path_list(const char* value) {
  std::vector<std::string> out;
  std::string_view rest = value;
  while (true) {
    size_t colon = rest.find(':');
    std::string entry(rest.substr(0, colon));
    // A trailing "//" asks for subdirectories too; they are not searched here.
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    out.push_back(std::move(entry));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

std::string display_dir(const std::string& dir) { return dir.empty() ? "." : dir; }

// Normalizes "." and ".." without asking the file system about links; if absolute() fails, the
// path as given is normalized.
std::string lexical_absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return (ec ? fs::path(path) : p).lexically_normal().string();
}

// Rebuilds the call for messages, for example "\input{chap1}".
std::string macro_call(const Reference& r) { return "\\" + r.macro + "{" + r.name + "}"; }

void append_document(ParsedDocument& into, ParsedDocument&& piece) {
  for (auto& d : piece.tex_docs) into.tex_docs.push_back(std::move(d));
  for (auto& d : piece.bib_docs) into.bib_docs.push_back(std::move(d));
  for (auto& d : piece.rmd_docs) into.rmd_docs.push_back(std::move(d));
}

}  // namespace

std::vector<Reference> find_references(const ParsedTex& doc) {
  std::vector<Reference> refs;
  visit_seq(Slots(doc.nodes), [&](Slots siblings, size_t i, const Node& node) {
    const auto kind = reference_kind(node);
    if (!kind) return;
    const std::string arg = argument_of(doc, siblings, i);
    std::string_view rest = arg;
    while (true) {
      // \bibliography{a,b} names two databases; the others name one file.
      const size_t comma = *kind == RefKind::Bib && node.is_macro("bibliography") ? rest.find(',') : std::string_view::npos;
      const std::string_view name = utf8_trim(rest.substr(0, comma));
      if (!name.empty()) refs.push_back({*kind, std::string(node.name()), std::string(name), node.pos});
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  });
  return refs;
}

// An unset variable leaves the list absent; add_manuscript names the variable in a missing-file
// message only when it was set.
SearchPaths SearchPaths::from_environment() {
  SearchPaths p;
  if (const char* v = std::getenv("TEXINPUTS")) p.tex = split_path_list(v);
  if (const char* v = std::getenv("BIBINPUTS")) p.bib = split_path_list(v);
  return p;
}

// Resolves links for an existing path; for one that cannot be resolved, it falls back to the
// lexical absolute form.
std::string canonical_path(const std::string& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  return ec ? lexical_absolute(path) : c.string();
}

std::string canonical_dir(const std::string& path, bool is_directory) {
  if (is_directory) return canonical_path(path);
  fs::path parent = fs::path(path).parent_path();
  return canonical_path(parent.empty() ? "." : parent.string());
}

Resolution resolve(const Reference& ref, const std::string& from, const std::string& root_dir,
                   const std::string& boundary, bool allow_outside, const SearchPaths& paths) {
  Resolution res;
  const std::string ext = ref.kind == RefKind::Tex ? ".tex" : ".bib";
  std::vector<std::string> names;
  // "chap1" tries "chap1.tex", then "chap1"; "chap1.tex" (in any letter case) tries only itself;
  // .bib names work the same way.
  if (ends_with(ref.name, ext)) names = {ref.name};
  else names = {ref.name + ext, ref.name};

  const std::string from_dir = fs::path(from).parent_path().string();
  const bool absolute = fs::path(ref.name).is_absolute();
  // The referencing file's directory first, then the root file's (where TeX
  // itself runs, so "sec/b" written in sec/a.tex means the root's sec/b);
  // then, for a relative name, the search path, where an empty entry stands
  // for those same directories again.
  std::vector<std::pair<std::string, bool>> dirs = {{absolute ? std::string() : from_dir, true}};
  if (!absolute && root_dir != from_dir) dirs.push_back({root_dir, true});
  const auto& list = ref.kind == RefKind::Tex ? paths.tex : paths.bib;
  if (list && !absolute)
    for (const auto& entry : *list)
      if (!entry.empty()) dirs.push_back({entry, false});

  const std::string boundary_lexical = lexical_absolute(boundary);
  for (const auto& [dir, guarded] : dirs) {
    // Records each directory searched, for the missing-file message; an absolute name is shown as
    // "/".
    res.looked.push_back(absolute ? "/" : display_dir(dir));
    for (const auto& name : names) {
      std::string shown = absolute || dir.empty() ? name : (fs::path(dir) / name).string();
      shown = fs::path(shown).lexically_normal().string();
      // Names that climb out of the root's tree are refused before the file
      // system is asked about them; links that lead out are refused below.
      const bool check = guarded && !allow_outside;
      if (check) {
        const std::string abs = lexical_absolute(shown);
        // The boundary is compared both as given and in lexical absolute form, since either
        // spelling may be the one that matches.
        if (!within(abs, boundary_lexical) && !within(abs, boundary)) {
          res.outside = true;
          return res;
        }
      }
      struct stat st {};
      if (::stat(shown.c_str(), &st) != 0) {
        // A loop of symbolic links ends the search and is reported; any other stat failure, such
        // as a missing file, just moves on to the next candidate.
        if (errno == ELOOP) {
          res.loop = true;
          res.path = shown;
          return res;
        }
        continue;
      }
      // Only regular files count; directories and devices of the same name are passed over.
      if (!S_ISREG(st.st_mode)) continue;
      // The canonical key makes two spellings of the same file one file; it is also checked below,
      // since a link inside the tree may lead out of it.
      res.key = canonical_path(shown);
      if (check && !within(res.key, boundary)) {
        res.outside = true;
        return res;
      }
      res.path = shown;
      return res;
    }
  }
  // Reaching here means nothing was found: `path` stays empty and `looked` lists every directory
  // tried.
  return res;
}

LoadedFile load_text(const std::string& path, const std::string& key, std::string text, bool keep_text,
                     bool find_refs) {
  LoadedFile f;
  f.path = path;
  f.key = key;
  // Text that utf8_problem rejects is not parsed; only the error is kept.
  if (std::string bad = utf8_problem(path, text); !bad.empty()) {
    f.error = bad;
    return f;
  }
  // With keep_text, the text stays in f.text for later diffs and rewrites; otherwise the document
  // takes the text over and f.text stays empty.
  if (keep_text) {
    f.text = std::move(text);
    f.doc = ParsedDocument::from_source(f.path, f.text);
  } else {
    f.doc = ParsedDocument::from_source_taking(f.path, std::move(text));
  }
  // References come only from the first TeX document, so a file without one has none.
  if (find_refs && !f.doc.tex_docs.empty()) f.refs = find_references(f.doc.tex_docs.front().parsed);
  return f;
}

LoadedFile load_file(const std::string& path, const std::string& key, bool keep_text, bool find_refs) {
  std::string error;
  auto text = read_file(path, error);
  // A file that cannot be read becomes a LoadedFile carrying only its path, key and error.
  if (!text) {
    LoadedFile f;
    f.path = path;
    f.key = key;
    f.error = error;
    return f;
  }
  return load_text(path, key, std::move(*text), keep_text, find_refs);
}

void add_manuscript(ProjectRun& run, LoadedFile root, const std::string& boundary, const FollowOptions& options,
                    std::unordered_map<std::string, LoadedFile>& cache) {
  struct Visit {
    std::string path, key;
    std::vector<Reference> refs;
    size_t tex_index;  // the file's place in run.doc.tex_docs (its line index)
    // The index of the next reference of this file to resolve.
    size_t next = 0;
  };
  // The stack replaces recursion for the depth-first walk. on_stack holds the keys on the current
  // path and is used to detect cycles; run.keys holds every admitted file.
  std::vector<Visit> stack;
  std::unordered_set<std::string> on_stack;

  // Admits a file into the run, in first-reached order; a file with
  // references is then walked before its parent's next reference.
  auto enter = [&](LoadedFile&& f) {
    // A file that failed to load is reported in run.errors and is not admitted, so its key is not
    // added to run.keys.
    if (!f.error.empty()) {
      run.errors.push_back(f.path + ": " + f.error);
      return;
    }
    run.keys.insert(f.key);
    run.sources.emplace_back(f.path, std::move(f.text));
    // The index is taken before appending, so it points at this file's first TeX document; only
    // files with a TeX document have references, so the index is valid when it is used.
    const size_t tex_index = run.doc.tex_docs.size();
    append_document(run.doc, std::move(f.doc));
    // Files without references, or every file under --no-follow, are admitted but not walked.
    if (!options.follow || f.refs.empty()) return;
    on_stack.insert(f.key);
    stack.push_back({f.path, f.key, std::move(f.refs), tex_index, 0});
  };

  // A root already reached from an earlier root is skipped whole.
  if (run.keys.count(root.key)) return;
  const std::string root_dir = fs::path(root.path).parent_path().string();
  enter(std::move(root));
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.next >= top.refs.size()) {
      on_stack.erase(top.key);
      stack.pop_back();
      continue;
    }
    // The reference, path and index are copied out, because enter() may grow the stack and move
    // `top`.
    const Reference ref = top.refs[top.next++];
    const std::string from = top.path;
    const size_t tex_index = top.tex_index;
    // Places the finding at the reference's position in the referencing file.
    const auto report = [&](std::string_view rule, std::string suggestion) {
      run.findings.push_back(tex_violation(from, run.doc.tex_docs[tex_index].line_index, ref.position, rule,
                                           std::move(suggestion)));
    };
    Resolution res = resolve(ref, from, root_dir, boundary, options.allow_outside, options.paths);
    // The cases are tested in order: outside the root, a link loop, no file found, a cycle, and
    // finally a new source file. A file that is already admitted, or that is not a source, is
    // passed over without a finding.
    if (res.outside) {
      report(kMissingRule, "'" + ref.name + "' (" + macro_call(ref) + ") lies outside the manuscript's directory " +
                               boundary + " and is not read; pass --allow-outside-root to follow it");
    } else if (res.loop) {
      report(kCycleRule, "'" + ref.name + "' (" + macro_call(ref) + ") leads into a loop of symbolic links; not read");
    } else if (!res.path) {
      std::string where;
      for (size_t i = 0; i < res.looked.size(); ++i) where += (i ? ", " : "") + res.looked[i];
      std::string tried = ref.name;
      // For example, "chap1.tex or chap1"; a name that already ends in the extension is shown
      // alone.
      if (!ends_with(ref.name, ref.kind == RefKind::Tex ? ".tex" : ".bib"))
        tried = ref.name + (ref.kind == RefKind::Tex ? ".tex" : ".bib") + " or " + ref.name;
      const auto& list = ref.kind == RefKind::Tex ? options.paths.tex : options.paths.bib;
      report(kMissingRule, macro_call(ref) + ": no file " + tried + " in " + where +
                               (list ? std::string(" (") + (ref.kind == RefKind::Tex ? "TEXINPUTS" : "BIBINPUTS") +
                                           " included)"
                                     : std::string()));
    } else if (on_stack.count(res.key)) {
      // The chain runs from the stack entry whose key closes the cycle up to the top. With main, a
      // and b on the stack and b referencing a, it reads "a.tex -> b.tex -> a.tex".
      std::string chain;
      bool in_cycle = false;
      for (const auto& v : stack) {
        if (v.key == res.key) in_cycle = true;
        if (in_cycle) chain += v.path + " -> ";
      }
      report(kCycleRule, macro_call(ref) + " closes a cycle (" + chain + *res.path + "); " + *res.path +
                             " is not read again");
    } else if (!run.keys.count(res.key) && is_source_path(*res.path)) {
      // A preloaded file is moved out of the cache and erased, so it is admitted once; a file that
      // is not cached is read now.
      auto cached = cache.find(res.key);
      LoadedFile next = cached != cache.end() ? std::move(cached->second) : load_file(*res.path, res.key, options.keep_texts);
      if (cached != cache.end()) cache.erase(cached);
      enter(std::move(next));  // may grow `stack`: `top` is not used after this
    }
  }
}

// The reference graph is built on canonical keys; edges point from a referencing file to the file
// it references. Every file that no other file references becomes a root, in the order of `keys`.
std::vector<std::string> manuscript_roots(const std::vector<std::string>& keys,
                                          const std::unordered_map<std::string, LoadedFile>& files,
                                          const SearchPaths& paths, const std::string& top) {
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i], i);
  std::vector<std::vector<size_t>> edges(keys.size());
  std::vector<bool> referenced(keys.size(), false);
  for (size_t i = 0; i < keys.size(); ++i) {
    const LoadedFile& f = files.at(keys[i]);
    for (const auto& ref : f.refs) {
      // Which file will be the root, and so where TeX runs, is not known
      // yet: try the directories from the file's own up to the top.
      Resolution res;
      const fs::path stop = fs::path(top).lexically_normal();
      // Tries each directory from the file's own up toward `top`, stopping at the first match, an
      // empty path, `top` itself or the file-system root. The "/" boundary with allow_outside set
      // means no candidate is refused.
      for (fs::path dir = fs::path(f.path).parent_path();; dir = dir.parent_path()) {
        res = resolve(ref, f.path, dir.string(), "/", true, paths);
        if (res.path || dir.empty() || dir.lexically_normal() == stop || dir == dir.parent_path()) break;
      }
      if (!res.path) continue;
      auto it = index.find(res.key);
      // Targets outside the given files, and references of a file to itself, add no edge.
      if (it == index.end() || it->second == i) continue;
      edges[i].push_back(it->second);
      referenced[it->second] = true;
    }
  }
  std::vector<std::string> roots;
  std::vector<bool> reached(keys.size(), false);
  std::vector<size_t> todo;
  // Records `r` as a root, then marks everything reachable from it with an iterative depth-first
  // walk.
  auto reach_from = [&](size_t r) {
    roots.push_back(keys[r]);
    todo.push_back(r);
    reached[r] = true;
    while (!todo.empty()) {
      size_t n = todo.back();
      todo.pop_back();
      for (size_t m : edges[n])
        if (!reached[m]) reached[m] = true, todo.push_back(m);
    }
  };
  for (size_t i = 0; i < keys.size(); ++i)
    if (!referenced[i] && !reached[i]) reach_from(i);
  // What only a cycle reaches still forms a manuscript: its first file leads.
  for (size_t i = 0; i < keys.size(); ++i)
    if (!reached[i]) reach_from(i);
  return roots;
}

}  // namespace zop::cli
