// A shared table-driven harness for rule tests: each case is an input, the
// rule to run and the findings it must produce (line, column, suggestion and
// fix), compared field by field.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bib/model.hpp"
#include "catalogue/catalogue.hpp"
#include "engine/registry.hpp"
#include "tex/parser.hpp"
#include "util/utf8.hpp"

namespace zop::testing {

// The offsets count code points from the document start. In the abbreviation tests, "été U.S.A."
// gives start 4, and end is start plus the matched length.
struct WantFix {
  size_t start;
  size_t end;
  std::string replacement;
  std::string description;
};

// line is one-based. column is one-based, or absent where the BibTeX rules give none. suggestion
// is compared exactly.
struct Want {
  uint32_t line;
  std::optional<uint32_t> column;
  std::string suggestion;
  std::optional<WantFix> fix = std::nullopt;
  std::string file = "";  // empty: the path the rule was given
};

// Findings are matched by position, so their order is part of the expectation. The count is
// asserted first so the loop can index both vectors. Message and severity come from the catalogue
// entry for rule_id, so cases never spell them out. A failing ASSERT here returns only from this
// helper.
inline void expect_findings(const std::vector<Violation>& got, const std::vector<Want>& want, const char* rule_id,
                            const std::string& path, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  const RuleMeta* meta = lookup(rule_id);
  ASSERT_NE(meta, nullptr) << rule_id;
  for (size_t i = 0; i < want.size(); ++i) {
    const Violation& v = got[i];
    const Want& w = want[i];
    // Every mismatch below is labelled with the case text and the finding's index.
    SCOPED_TRACE(what + " #" + std::to_string(i));
    EXPECT_EQ(v.rule_id, rule_id);
    EXPECT_EQ(v.file, w.file.empty() ? path : w.file);
    EXPECT_EQ(v.line, w.line);
    EXPECT_EQ(v.column, w.column);
    EXPECT_EQ(v.suggestion, w.suggestion);
    EXPECT_EQ(v.message, meta->title);
    EXPECT_EQ(v.severity, meta->severity);
    // This is asserted so the fix members are read only when both sides have one.
    ASSERT_EQ(v.fix.has_value(), w.fix.has_value());
    if (w.fix) {
      EXPECT_EQ(v.fix->start, w.fix->start);
      EXPECT_EQ(v.fix->end, w.fix->end);
      EXPECT_EQ(v.fix->replacement, w.fix->replacement);
      EXPECT_EQ(v.fix->description, w.fix->description);
    }
  }
}

// One LaTeX rule run on one document, as the engine runs it.
inline std::vector<Violation> run_tex_rule(const char* rule_id, TexRule rule, const ParsedTex& doc,
                                           const std::string& path = "paper.tex", uint32_t code_width = 80) {
  // A fresh RunFacts is made per call, with the document registered under path. The value run.add
  // returns is what the context receives.
  RunFacts run;
  std::vector<Violation> got;
  TexContext ctx(rule_id, run, code_width, got, run.add(path, doc));
  rule(ctx);
  return got;
}

struct TexCase {
  const char* rule_id;
  TexRule rule;
  std::string tex;
  std::vector<Want> want;
};

// Each case is parsed on its own and checked against the path paper.tex.
inline void run_tex_cases(const std::vector<TexCase>& cases) {
  for (const TexCase& c : cases) {
    const ParsedTex doc = parse_tex_source(c.tex);
    expect_findings(run_tex_rule(c.rule_id, c.rule, doc), c.want, c.rule_id, "paper.tex",
                    std::string(c.rule_id) + " on: " + c.tex);
  }
}

struct DocCase {
  const char* rule_id;
  DocRule rule;
  std::vector<std::string> tex;  // the LaTeX-like documents of one run, main0.tex, main1.tex, ...
  std::vector<Want> want;        // `file` names the document when it is not main0.tex
};

inline void run_doc_cases(const std::vector<DocCase>& cases) {
  for (const DocCase& c : cases) {
    std::vector<ParsedTex> docs;
    for (const std::string& t : c.tex) docs.push_back(parse_tex_source(t));
    RunFacts run;
    // All documents are parsed before any is added, so no later push_back can move an element
    // already passed to run.add. The i-th document is named main<i>.tex.
    for (size_t i = 0; i < docs.size(); ++i) run.add("main" + std::to_string(i) + ".tex", docs[i]);
    std::string what = c.rule_id;
    for (const std::string& t : c.tex) what += " | " + t;
    std::vector<Violation> got;
    // 80 is passed where run_tex_rule takes code_width.
    DocsContext ctx(c.rule_id, run, 80, got);
    c.rule(ctx);
    expect_findings(got, c.want, c.rule_id, "main0.tex", what);
  }
}

struct BibCase {
  const char* rule_id;
  BibRule rule;
  std::string bib;
  std::vector<std::string> tex;  // the LaTeX-like documents, main0.tex, main1.tex, ...
  std::vector<Want> want;
};

inline void run_bib_cases(const std::vector<BibCase>& cases) {
  for (const BibCase& c : cases) {
    std::vector<ParsedTex> docs;
    for (const std::string& t : c.tex) docs.push_back(parse_tex_source(t));
    RunFacts run;
    for (size_t i = 0; i < docs.size(); ++i) run.add("main" + std::to_string(i) + ".tex", docs[i]);
    // The BibTeX text is given both as code points and as a parsed library. Findings default to
    // refs.bib, while findings in the LaTeX documents must set file.
    const std::u32string chars = utf8_decode(c.bib);
    const bib::Library library = bib::parse(c.bib);
    std::string what = std::string(c.rule_id) + " on: " + c.bib;
    for (const std::string& t : c.tex) what += " | " + t;
    std::vector<Violation> got;
    BibContext ctx(c.rule_id, run, 80, got, "refs.bib", chars, library);
    c.rule(ctx);
    expect_findings(got, c.want, c.rule_id, "refs.bib", what);
  }
}

}  // namespace zop::testing
