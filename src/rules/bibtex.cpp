// BibTeX rules: citation keys present and unique, required fields per entry
// type, long author lists shortened, no repeated field names.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>

#include "catalogue/catalogue.hpp"
#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// Copies the text and lower-cases only A–Z; every other byte, including those of UTF-8 characters,
// is kept as it is.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

using RequirementGroups = std::vector<std::vector<std::string_view>>;

// Maps each lower-case entry type to its requirements: each inner list is one requirement that any
// one of its names meets, so a book needs "author" or "editor". Types not listed here are not
// checked.
const std::map<std::string_view, RequirementGroups>& required_fields() {
  static const std::map<std::string_view, RequirementGroups> REQUIRED_FIELDS = {
      {"article", {{"author"}, {"title"}, {"journal"}, {"year"}}},
      {"book", {{"author", "editor"}, {"title"}, {"publisher"}, {"year"}}},
      {"inbook", {{"author", "editor"}, {"title"}, {"chapter", "pages"}, {"publisher"}, {"year"}}},
      {"incollection", {{"author"}, {"title"}, {"booktitle"}, {"publisher"}, {"year"}}},
      {"inproceedings", {{"author"}, {"title"}, {"booktitle"}, {"year"}}},
      {"manual", {{"title"}}},
      {"mastersthesis", {{"author"}, {"title"}, {"school"}, {"year"}}},
      {"phdthesis", {{"author"}, {"title"}, {"school"}, {"year"}}},
      {"techreport", {{"author"}, {"title"}, {"institution"}, {"year"}}},
      {"unpublished", {{"author"}, {"title"}, {"note"}}},
  };
  return REQUIRED_FIELDS;
}

// Number of authors: the trimmed author value split at " and " (case
// matters, so "AND" does not separate); an empty value is one author.
uint32_t author_count(const bib::Entry& entry) {
  // The separator needs whitespace on both sides, and a line break counts as whitespace. Example:
  // "A and B and\nC" has two matches, so three authors.
  static const Regex AND_SPLIT_RE(R"(\s+and\s+)");
  const bib::Field* author = entry.field("author");
  // An entry with no author field counts zero authors, while an author field with an empty value
  // counts one.
  if (!author) return 0;
  const std::string_view value = utf8_trim(author->value);
  uint32_t pieces = 1;
  AND_SPLIT_RE.for_each(value, [&](const Match&) { ++pieces; });
  return pieces;
}

std::string shortcites_suggestion(std::string_view key) {
  return "Add the 'shortnames' option to \\documentclass{zop}, or list this key in \\shortcites{" + std::string(key) +
         "}.";
}

// Whether some document's top-level \documentclass carries "shortnames".
bool shortnames_enabled(const std::vector<const TexFacts*>& documents) {
  // Looks only at the first top-level \documentclass of each document. Any group argument whose
  // text contains "shortnames", as in "shortnames,article", enables it.
  for (const TexFacts* doc : documents) {
    Slots nodes = doc->nodes();
    auto cls = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.is_macro("documentclass"); });
    if (cls == nodes.end()) continue;
    for (const Node& arg : cls->args())
      if (arg.kind == NodeKind::Group && group_text(arg).find("shortnames") != std::string::npos) return true;
  }
  return false;
}

void shortcites_keys(Slots nodes, std::set<std::string>& keys) {
  // Visits nodes at every depth and adds each trimmed, comma-separated key of every \shortcites
  // argument to the set, so repeated keys collapse into one.
  iter_with_parent_visit(nodes, [&](Slots siblings, size_t index, const Node& node) {
    if (!node.is_macro("shortcites")) return;
    for (std::string& key : split_trimmed(macro_args_text(node, siblings, index), ',')) keys.insert(std::move(key));
  });
}

// The entry type as the author wrote it (the model keeps it lower-cased):
// the letters after the entry's '@' (for an entry not read from a text, the
// first '@' on its line), when they name the same type; otherwise the stored
// type.
std::string entry_type_as_written(const std::u32string& chars, const bib::Entry& entry) {
  // With a recorded place, the type letters lie between '@' and type_end. The bounds test keeps a
  // place that does not fit the text from being read.
  if (entry.place && entry.place->type_end <= chars.size() && entry.place->at < entry.place->type_end) {
    std::string written;
    // Each code point is narrowed to a char, so a non-ASCII letter will not lower to the stored
    // type and the stored type is returned instead.
    for (size_t i = entry.place->at + 1; i < entry.place->type_end; ++i) written.push_back(char(chars[i]));
    return ascii_lower(written) == entry.entry_type ? written : entry.entry_type;
  }
  // Without a place, the scan runs from the entry's span start to the first '@' on that line and
  // takes the run of ASCII letters after it. Example: "@Article{k," gives "Article", which lowers
  // to "article" and is returned.
  size_t at = entry_source_span(chars, entry).first;
  while (at < chars.size() && chars[at] != U'@' && chars[at] != U'\n') ++at;
  if (at >= chars.size() || chars[at] != U'@') return entry.entry_type;
  std::string written;
  for (size_t i = at + 1; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (!((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) break;
    written.push_back(char(c));
  }
  return ascii_lower(written) == entry.entry_type ? written : entry.entry_type;
}

}  // namespace

void check_bibtex_001(BibContext& ctx) {
  // Only entries that the run references are checked.
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run()))
    if (entry->key.empty())
      ctx.report(*entry, "Give this entry a non-empty citation key.");
}

void check_bibtex_002(BibContext& ctx) {
  for (const bib::DuplicateBlockKey& dup : ctx.library().duplicate_keys) {
    // Duplicates with an empty key are passed over here.
    if (dup.key.empty()) continue;
    ctx.report(dup.entry, "Citation key " + py_repr(dup.key) +
                              " is used more than once; rename one (e.g., add a suffix 'a' / 'b').");
  }
}

void check_bibtex_003(BibContext& ctx) {
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run())) {
    // The stored type is lower case already.
    auto row = required_fields().find(std::string_view(entry->entry_type));
    if (row == required_fields().end()) continue;
    // Entry::field matches names ignoring ASCII case, and a required name is
    // lower case: a handful of comparisons, nothing allocated per field.
    std::string missing;
    // Each unmet group adds its names, sorted and joined by "|", with " / " between groups. An
    // inbook with no author, editor, chapter or pages reports "author|editor / chapter|pages".
    for (const auto& group : row->second) {
      if (std::any_of(group.begin(), group.end(), [&](std::string_view f) { return entry->field(f) != nullptr; }))
        continue;
      std::vector<std::string_view> names(group);
      std::sort(names.begin(), names.end());
      if (!missing.empty()) missing += " / ";
      for (size_t i = 0; i < names.size(); ++i) {
        if (i) missing += "|";
        missing += names[i];
      }
    }
    if (missing.empty()) continue;
    ctx.report(*entry, "Entry type " + py_repr(entry_type_as_written(ctx.chars(), *entry)) +
                           " is missing required field(s): " + missing + ".");
  }
}

void check_bibtex_004(BibContext& ctx) {
  // The rule throws unless its id is in the catalogue.
  if (!lookup("ZOP-BIBTEX-004")) throw InternalError("ZOP-BIBTEX-004 must be in catalogue");
  // One document that enables shortnames turns the rule off for the whole run.
  if (shortnames_enabled(ctx.tex_like())) return;
  std::set<std::string> short_cited;
  for (const TexFacts* doc : ctx.tex_like()) shortcites_keys(doc->nodes(), short_cited);

  std::unordered_map<std::string, const bib::Entry*> by_key;
  for (const bib::Entry& e : ctx.library().entries)
    if (!e.key.empty()) by_key.emplace(e.key, &e);  // the first entry with a key wins

  // With no TeX documents there are no citations to go by, so every entry with more than five
  // authors is reported.
  if (ctx.tex_like().empty()) {
    for (const bib::Entry& e : ctx.library().entries)
      if (author_count(e) > 5) ctx.report(e, shortcites_suggestion(e.key));
    return;
  }
  // Each key is reported once, at its first citation in document order. The key "*" and keys
  // listed in \shortcites are skipped.
  std::set<std::string> reported;
  for (const TexFacts* doc : ctx.tex_like())
    for (const CitationSite& site : doc->citations())
      for (const std::string& key : site.keys) {
        if (key == "*" || reported.count(key) || short_cited.count(key)) continue;
        auto hit = by_key.find(key);
        // Keys missing from the library, or whose entry has at most five authors, are passed over.
        if (hit == by_key.end() || author_count(*hit->second) <= 5) continue;
        reported.insert(key);
        ctx.report_in(*doc, site.macro->pos, shortcites_suggestion(key));
      }
}

void check_bibtex_005(BibContext& ctx) {
  for (const bib::DuplicateFieldKey& dup : ctx.library().duplicate_fields) {
    // When the duplicated names are unknown, the message says " a field". Otherwise it lists the
    // names in stored order, joined by ", ".
    std::string names = " a field";
    if (!dup.names.empty()) {
      names = " field(s) ";
      for (size_t i = 0; i < dup.names.size(); ++i) {
        if (i) names += ", ";
        names += dup.names[i];
      }
    }
    // An entry without a key is called "this entry" in the message.
    const std::string entry = dup.entry.key.empty() ? "this entry" : "entry " + py_repr(dup.entry.key);
    ctx.report(dup.entry, "Remove the duplicate" + names + " in " + entry +
                              "; BibTeX keeps only the first occurrence and silently drops the rest.");
  }
}

}  // namespace zop
