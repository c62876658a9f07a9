// What a rule receives: its document(s), the run's shared facts and the
// configuration, and the one way to report a finding. Every report is stamped
// with the id of the registry row that called the rule, so a rule never
// writes its own id.
//
//   void check_x_001(TexContext& ctx) {
//     for (const CaptionSite& c : ctx.facts().captions())
//       if (...) ctx.report(c.macro->pos, "Suggestion.");
//   }
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bib/model.hpp"
#include "report/report.hpp"
#include "rules/facts.hpp"

namespace zop {

struct RuleMeta;

class RuleContext {
 public:
  RuleContext(std::string_view rule_id, const RunFacts& run, uint32_t code_width, std::vector<Violation>& out)
      : rule_id_(rule_id), run_(run), code_width_(code_width), out_(out) {}

  std::string_view rule_id() const { return rule_id_; }
  uint32_t code_width() const { return code_width_; }
  const RunFacts& run() const { return run_; }

  // A finding at a code-point position of a LaTeX-like document.
  void report_in(const TexFacts& doc, size_t position, std::optional<std::string> suggestion,
                 std::optional<Fix> fix = std::nullopt);
  // A finding at a line (1-based) and column (1-based, or none) of any file.
  void report_line(std::string_view path, uint32_t line, std::optional<uint32_t> column,
                   std::optional<std::string> suggestion, std::optional<Fix> fix = std::nullopt);
  // A finding against a BibTeX entry: the entry's line, no column.
  void report_entry(std::string_view path, const bib::Entry& entry, std::optional<std::string> suggestion,
                    std::optional<Fix> fix = std::nullopt);
  // A finding built elsewhere (rules still returning their own lists).
  void add(Violation v) { out_.push_back(std::move(v)); }

 private:
  // Appends a finding stamped with this rule's id, severity and title.
  void push(std::string_view path, uint32_t line, std::optional<uint32_t> column,
            std::optional<std::string>&& suggestion, std::optional<Fix>&& fix);

  std::string_view rule_id_;
  const RunFacts& run_;
  uint32_t code_width_;
  std::vector<Violation>& out_;
  const RuleMeta* meta_ = nullptr;  // this rule's catalogue row, once looked up
};

// A LaTeX rule: one LaTeX-like document at a time.
class TexContext : public RuleContext {
 public:
  TexContext(std::string_view rule_id, const RunFacts& run, uint32_t code_width, std::vector<Violation>& out,
             const TexFacts& doc)
      : RuleContext(rule_id, run, code_width, out), facts_(doc) {}

  const TexFacts& facts() const { return facts_; }
  std::string_view path() const { return facts_.path(); }
  const ParsedTex& doc() const { return facts_.doc(); }
  Slots nodes() const { return facts_.nodes(); }
  const CodePoints& chars() const { return facts_.chars(); }
  const LineIndex& lines() const { return facts_.lines(); }

  // A finding at a code-point position of this document.
  void report(size_t position, std::optional<std::string> suggestion, std::optional<Fix> fix = std::nullopt) {
    report_in(facts_, position, std::move(suggestion), std::move(fix));
  }
  using RuleContext::report_line;
  // A finding at a line and column of this document.
  void report_line(uint32_t line, std::optional<uint32_t> column, std::optional<std::string> suggestion,
                   std::optional<Fix> fix = std::nullopt) {
    report_line(path(), line, column, std::move(suggestion), std::move(fix));
  }

 private:
  const TexFacts& facts_;
};

// A BibTeX rule: one .bib input at a time, with every LaTeX-like document of
// the run at hand through run().
class BibContext : public RuleContext {
 public:
  BibContext(std::string_view rule_id, const RunFacts& run, uint32_t code_width, std::vector<Violation>& out,
             std::string_view path, const std::u32string& chars, const bib::Library& library)
      : RuleContext(rule_id, run, code_width, out), path_(path), chars_(chars), library_(library) {}

  std::string_view path() const { return path_; }
  const std::u32string& chars() const { return chars_; }
  const bib::Library& library() const { return library_; }
  const std::vector<const TexFacts*>& tex_like() const { return run().tex_like(); }

  // A finding against an entry of this .bib input.
  void report(const bib::Entry& entry, std::optional<std::string> suggestion, std::optional<Fix> fix = std::nullopt) {
    report_entry(path_, entry, std::move(suggestion), std::move(fix));
  }

 private:
  std::string_view path_;
  const std::u32string& chars_;
  const bib::Library& library_;
};

// A document-wide rule: once per run over every LaTeX-like document.
class DocsContext : public RuleContext {
 public:
  using RuleContext::RuleContext;
  const std::vector<const TexFacts*>& docs() const { return run().tex_like(); }
};

}  // namespace zop
