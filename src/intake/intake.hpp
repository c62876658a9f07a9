// Source intake: (path, contents) pairs -> one ParsedDocument, by extension.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bib/model.hpp"
#include "report/report.hpp"
#include "tex/node.hpp"

namespace zop {

struct ParsedTexFileDoc {
  std::string path;
  ParsedTex parsed;
  LineIndex line_index;
  std::vector<Violation> violations;
};

struct ParsedBibFileDoc {
  std::string path;
  std::u32string chars;
  bib::Library library;
  std::vector<Violation> violations;
};

struct ParsedRmdFileDoc {
  std::string path;
  std::vector<ParsedTexFileDoc> documents;
  std::vector<Violation> violations;
};

struct EngineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The longest text intake takes, in bytes: positions in a syntax tree are
// 32-bit, and a position plus a few characters must never wrap.
inline constexpr size_t kMaxTextBytes = (size_t(1) << 31) - 1;
// What intake says of a longer text ("text too long (...)"), without the path.
std::string text_too_long_message(size_t bytes);

struct ParsedDocument {
  std::vector<ParsedTexFileDoc> tex_docs;
  std::vector<ParsedBibFileDoc> bib_docs;
  std::vector<ParsedRmdFileDoc> rmd_docs;

  // Throws EngineError on the first unsupported extension.
  static ParsedDocument from_sources(const std::vector<std::pair<std::string, std::string>>& sources);
  // The same, taking the texts over: each is parsed where it lies when it can
  // be and released once parsed, so that the sources and their parses are
  // not held side by side. The paths stay; the texts are left empty.
  static ParsedDocument from_sources(std::vector<std::pair<std::string, std::string>>&& sources);
  // One source, read where it lies (no copy of its text is made).
  static ParsedDocument from_source(std::string_view path, std::string_view contents);

  // The one LaTeX-like document order: tex_docs, then every R Markdown segment.
  std::vector<const ParsedTexFileDoc*> all_tex_like_docs() const;
  std::vector<Slots> tex_like() const;
  std::vector<std::pair<std::string, const LineIndex*>> tex_file_line_indexes() const;
};

// The exact message for an unsupported extension.
std::string unsupported_extension_message(std::string_view path);
// Lower-cased last four bytes decide; returns "tex", "bib", "rnw", "rmd" or "".
std::string_view source_kind(std::string_view path);

}  // namespace zop
