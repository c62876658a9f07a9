/*
 * Turns (path, contents) pairs into one ParsedDocument, choosing the LaTeX, Sweave, BibTeX or R
 * Markdown parser from the path's last four bytes. Every source is length-checked and loses a
 * leading UTF-8 byte-order mark before it is parsed. Overloads that are given their texts to keep
 * move a LaTeX text into its parse, or release any other text once it has been read. The accessors
 * list LaTeX-like documents in one fixed order: the LaTeX and Sweave files, then each R Markdown
 * file's segments.
 */
#include "intake/intake.hpp"

#include <stdexcept>

#include "bib/model.hpp"
#include "rmd/rmd.hpp"
#include "rnw/rnw.hpp"
#include "tex/parser.hpp"
#include "util/utf8.hpp"

namespace zop {

// Only '/' separates directories, so "dir/a.txt" reports 'a.txt', and a path without a slash is
// reported whole.
std::string unsupported_extension_message(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return "unsupported file extension: '" + std::string(name) +
         "'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd (case-insensitive).";
}

// Returns string literals, never a view into `lower`, so the result outlives the lower-cased copy.
// Example: "Paper.TeX" ends in ".tex".
std::string_view source_kind(std::string_view path) {
  std::string lower = utf8_lower(path);
  if (lower.size() < 4) return "";
  std::string_view tail = std::string_view(lower).substr(lower.size() - 4);
  if (tail == ".tex" || tail == ".ltx") return "tex";
  if (tail == ".bib") return "bib";
  if (tail == ".rnw") return "rnw";
  if (tail == ".rmd") return "rmd";
  return "";
}

namespace {

// A std::length_error from the parser becomes an EngineError carrying the path; the line index is
// built from the finished parse.
ParsedTexFileDoc make_tex_doc(std::string path, std::string text) {
  ParsedTexFileDoc d;
  d.path = std::move(path);
  try {
    d.parsed = parse_tex_source_taking(std::move(text));
  } catch (const std::length_error& e) {
    throw EngineError(d.path + ": " + e.what());
  }
  d.line_index = LineIndex::of(d.parsed);
  return d;
}

void check_length(std::string_view path, size_t bytes) {
  if (bytes > kMaxTextBytes) throw EngineError(std::string(path) + ": " + text_too_long_message(bytes));
}

// Lets go of a source's text that is no longer read.
void release(std::string* owned) {
  // Swapping with an empty string also gives back the capacity, which clear() would keep.
  if (owned) std::string().swap(*owned);
}

// Parses `contents`. When `owned` is given, it holds `contents` and may be
// taken over or released: a LaTeX text becomes the parse's own text, and any
// other text goes as soon as what was made of it no longer reads it, so a
// source never lies in memory next to its parse's copy of it.
void add_source(ParsedDocument& doc, std::string_view path, std::string_view contents, std::string* owned) {
  // The limit applies to the raw contents, byte-order mark included.
  check_length(path, contents.size());
  // The three bytes of a UTF-8 byte-order mark are skipped for every kind of source.
  const size_t bom = contents.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  const std::string_view text = contents.substr(bom);
  std::string_view kind = source_kind(path);
  if (kind == "tex") {
    std::string taken;
    // `contents` and `text` may view *owned, so once it is moved they are not read again; the mark
    // is erased in place rather than copied around.
    if (owned) {
      taken = std::move(*owned);
      taken.erase(0, bom);
    } else {
      taken.assign(text);
    }
    doc.tex_docs.push_back(make_tex_doc(std::string(path), std::move(taken)));
  } else if (kind == "rnw") {
    // Wrapping reads `text`, so it must happen before the owned text is released. The wrapped
    // result can be longer, so it is checked against the limit again.
    std::string wrapped = wrap_rnw_chunks_as_sinput(text);
    release(owned);
    check_length(path, wrapped.size());
    doc.tex_docs.push_back(make_tex_doc(std::string(path), std::move(wrapped)));
  } else if (kind == "bib") {
    ParsedBibFileDoc b;
    b.path = path;
    // The decoded copy is what bib::parse reads, so the UTF-8 text can be released first.
    b.chars = utf8_decode(text);
    release(owned);
    b.library = bib::parse(b.chars);
    doc.bib_docs.push_back(std::move(b));
  } else if (kind == "rmd") {
    // The parser reads `text`, so the release waits until parsing is done.
    doc.rmd_docs.push_back(parse_rmd_source(path, text));
    release(owned);
  } else {
    // The exception leaves the caller's local document unreturned, so sources parsed earlier in
    // the same call are discarded as well.
    throw EngineError(unsupported_extension_message(path));
  }
}

}  // namespace

std::string text_too_long_message(size_t bytes) {
  return "text too long (" + std::to_string(bytes) + " bytes; at most " + std::to_string(kMaxTextBytes) + ")";
}

ParsedDocument ParsedDocument::from_sources(const std::vector<std::pair<std::string, std::string>>& sources) {
  ParsedDocument doc;
  // Without ownership, each LaTeX text is copied into its parse.
  for (const auto& [path, contents] : sources) add_source(doc, path, contents, nullptr);
  return doc;
}

ParsedDocument ParsedDocument::from_sources(std::vector<std::pair<std::string, std::string>>&& sources) {
  ParsedDocument doc;
  // Each text is handed over; afterwards the caller's strings are emptied, while the paths stay as
  // they were.
  for (auto& [path, contents] : sources) add_source(doc, path, contents, &contents);
  return doc;
}

ParsedDocument ParsedDocument::from_source(std::string_view path, std::string_view contents) {
  ParsedDocument doc;
  add_source(doc, path, contents, nullptr);
  return doc;
}

ParsedDocument ParsedDocument::from_source_taking(std::string_view path, std::string contents) {
  ParsedDocument doc;
  add_source(doc, path, contents, &contents);
  return doc;
}

// The pointers point into this document's vectors, so they hold only while those vectors are left
// unchanged.
std::vector<const ParsedTexFileDoc*> ParsedDocument::all_tex_like_docs() const {
  std::vector<const ParsedTexFileDoc*> out;
  for (const auto& d : tex_docs) out.push_back(&d);
  for (const auto& r : rmd_docs)
    for (const auto& d : r.documents) out.push_back(&d);
  return out;
}

std::vector<Slots> ParsedDocument::tex_like() const {
  std::vector<Slots> out;
  // One entry per document, in the order given by all_tex_like_docs.
  for (const auto* d : all_tex_like_docs()) out.push_back(d->parsed.nodes);
  return out;
}

std::vector<std::pair<std::string, const LineIndex*>> ParsedDocument::tex_file_line_indexes() const {
  std::vector<std::pair<std::string, const LineIndex*>> out;
  for (const auto* d : all_tex_like_docs()) out.emplace_back(d->path, &d->line_index);
  return out;
}

}  // namespace zop
