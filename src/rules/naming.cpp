// Naming rules: programming-language names in prose keep their canonical
// spelling; publishers and journals in the bibliography follow the journal's
// conventions. Both read the shared naming catalogue.
#include <optional>

#include "regex/regex.hpp"
#include "rules/toolkit.hpp"
#include "rules/rules.hpp"
#include "rules/tex_common.hpp"
#include "terms/terms.hpp"
#include "util/utf8.hpp"

namespace zop {

namespace {

// A replacement of the field's whole (trimmed) value by its canonical form,
// when the value can be found in the .bib text as written.
std::optional<Fix> build_fix(const std::u32string& chars, const bib::Entry& entry, std::string_view field,
                             std::string_view current, const std::string& canonical) {
  const auto span = field_value_span(chars, entry, field, current);
  if (!span) return std::nullopt;
  return Fix{canonical, "use canonical form " + py_repr(canonical), span->first, span->second};
}

// The canonical publisher for `publisher`: an exact entry of the catalogue,
// else the first prefix that starts the name followed by a blank or a comma
// ("Springer New York", "Springer, Berlin"; not "Springer-Verlag").
const std::string* canonical_publisher(std::string_view publisher) {
  if (const std::string* c = term_lookup(TERMS->publisher_canonical, publisher)) return c;
  for (const auto& [prefix, canonical] : TERMS->publisher_prefix_canonical) {
    if (publisher.size() > prefix.size() && publisher.starts_with(prefix) &&
        (publisher[prefix.size()] == ' ' || publisher[prefix.size()] == ','))
      return &canonical;
  }
  return nullptr;
}

}  // namespace

void check_name_001(TexContext& ctx) {
  static const Regex BARE_URL_RE(R"((?i)\b(?:https?|ftp|ftps|file)://\S+)");
  static const ShapeFiltered<TermMap> CANONICAL(TERMS->canonical);
  for (const ProseText& prose_text : ctx.facts().prose_words()) {
    const std::string_view text = prose_text.text();
    std::vector<std::pair<size_t, size_t>> urls;
    // Every address holds "://": most texts need no search for one.
    if (text.find("://") != std::string_view::npos)
      BARE_URL_RE.for_each(text, [&](const Match& m) { urls.emplace_back(m.start(), m.end()); });
    size_t url = 0;       // first URL span that does not end before the current token
    size_t counted = 0;   // byte offset up to which code points are counted
    size_t chars_before = 0;
    for_each_ascii_token(text, [](char c) { return c == '+' || c == '-'; }, [&](size_t start, size_t stop) {
      const std::string_view token = text.substr(start, stop - start);
      const auto* entry = CANONICAL.find(token);
      if (!entry) return;
      const std::string* canonical = &entry->second;
      while (url < urls.size() && urls[url].second <= start) ++url;
      if (url < urls.size() && urls[url].first <= start) return;
      // A call such as java(...) names a function, not the language.
      std::string_view after = text.substr(stop);
      size_t i = 0;
      for (int n = 0; n < 4 && i < after.size(); ++n) utf8_next(after, i);
      after = after.substr(0, i);
      size_t skip = 0;
      while (skip < after.size()) {
        size_t next = skip;
        if (!is_py_whitespace(utf8_next(after, next))) break;
        skip = next;
      }
      if (after.substr(skip).starts_with('(')) return;
      chars_before += utf8_length(text.substr(counted, start - counted));
      counted = start;
      const size_t p = prose_text.pos + chars_before;
      ctx.report(p, "Use canonical form " + py_repr(*canonical) + " instead of " + py_repr(token) + ".",
                 Fix{*canonical, "Replace " + py_repr(token) + " with canonical " + py_repr(*canonical) + ".", p,
                     p + utf8_length(token)});
    });
  }
}

void check_name_002(BibContext& ctx) {
  for (const bib::Entry* entry : referenced_entries(ctx.library(), ctx.run())) {
    if (const bib::Field* field = entry->field("publisher")) {
      const std::string_view publisher = py_strip(field->value);
      const std::string* canonical = canonical_publisher(publisher);
      if (canonical && *canonical != publisher) {
        ctx.report(*entry, "Replace publisher " + py_repr(publisher) + " with " + py_repr(*canonical) + ".",
                   build_fix(ctx.chars(), *entry, "publisher", publisher, *canonical));
      }
    }
    if (const bib::Field* field = entry->field("journal")) {
      const std::string_view journal = py_strip(field->value);
      if (const std::string* canonical = term_lookup(TERMS->journal_canonical, journal)) {
        ctx.report(*entry, "Replace journal " + py_repr(journal) + " with " + py_repr(*canonical) + ".",
                   build_fix(ctx.chars(), *entry, "journal", journal, *canonical));
      }
    }
  }
}

}  // namespace zop
