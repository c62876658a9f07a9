// The engine: orders the registered rules, decides per rule whether and on
// what it runs, post-processes its findings (order, suppression comments,
// severity overrides) and assembles the per-category tallies into the report.
#include "engine/engine.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "catalogue/catalogue.hpp"
#include "engine/registry.hpp"
#include "suppress/suppress.hpp"

namespace zop {

const std::vector<Category>& categories() {
  static const std::vector<Category> CATEGORIES = {
      {"preamble", "Preamble"},         {"structure", "Structure"},
      {"markup", "Markup"},             {"citations", "Citations"},
      {"references", "References"},     {"bibtex", "BibTeX"},
      {"naming", "Naming"},             {"capitalization", "Capitalization"},
      {"typography", "Typography"},     {"abbreviations", "Abbreviations"},
      {"code_style", "Code style"},     {"code_width", "Code width"},
      {"operators", "Operators"},       {"crossrefs", "Cross-references"},
      {"house_style", "House style"},   {"project", "Project"},
  };
  return CATEGORIES;
}

std::string python_list_repr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += "'" + items[i] + "'";
  }
  return out + "]";
}

namespace {

enum class Shape : uint8_t { Tex, Bib, Doc };

// A tagged reference to one registry row.
struct RuleAction {
  Shape shape;
  const char* id;
  const TexRuleEntry* tex = nullptr;
  const BibRuleEntry* bib = nullptr;
  const DocRuleEntry* doc = nullptr;
  size_t category_index = 0;
};

size_t category_index_of(std::string_view category) {
  const auto& cats = categories();
  for (size_t i = 0; i < cats.size(); ++i)
    if (category == cats[i].id) return i;
  return cats.size();  // unknown categories run after every known one
}

std::string_view category_of(std::string_view rule_id) {
  const RuleMeta* meta = lookup(rule_id);
  return meta ? std::string_view(meta->category) : std::string_view();
}

// Category by category in the fixed order, and by identifier within one.
std::vector<RuleAction> ordered_actions(const RuleTables& rules) {
  std::vector<RuleAction> out;
  out.reserve(rules.tex.size() + rules.bib.size() + rules.doc.size());
  for (const auto& e : rules.tex) out.push_back({Shape::Tex, e.id, &e, nullptr, nullptr, 0});
  for (const auto& e : rules.bib) out.push_back({Shape::Bib, e.id, nullptr, &e, nullptr, 0});
  for (const auto& e : rules.doc) out.push_back({Shape::Doc, e.id, nullptr, nullptr, &e, 0});
  for (auto& a : out) a.category_index = category_index_of(category_of(a.id));
  std::stable_sort(out.begin(), out.end(), [](const RuleAction& a, const RuleAction& b) {
    if (a.category_index != b.category_index) return a.category_index < b.category_index;
    return std::string_view(a.id) < std::string_view(b.id);
  });
  return out;
}

// Whether a rule of this catalogue confidence falls below the configured floor.
bool below_threshold(std::string_view confidence, ConfidenceLevel min) {
  if (confidence == "low") return min == ConfidenceLevel::Medium || min == ConfidenceLevel::High;
  if (confidence == "medium") return min == ConfidenceLevel::High;
  return false;
}

struct Tally {
  uint32_t applied = 0;
  uint32_t passed = 0;
  uint32_t findings = 0;
};

struct RunState {
  const ToolConfig& config;
  const RunExtras& extras;
  SuppressionIndex suppression;
  std::map<std::string, Tally, std::less<>> tallies;  // by category id
  std::vector<SkippedRule> skipped;
  // Every booked finding, in booking order: each lives here once and moves
  // on to the report. A category row only counts its own.
  std::vector<Violation> findings;

  // Order, filter and adjust one rule's findings, then book them. Findings of
  // a rule outside the sixteen categories reach no row and so no report.
  void post_process(std::string_view rule_id, std::vector<Violation> found) {
    sort_violations(found);
    if (!suppression.empty())
      found.erase(std::remove_if(found.begin(), found.end(),
                                 [this](const Violation& v) { return is_suppressed(suppression, v); }),
                  found.end());
    if (extras.hide) extras.hide(found);
    if (auto it = config.severity_overrides.find(std::string(rule_id)); it != config.severity_overrides.end())
      for (auto& v : found) v.severity = it->second;
    const std::string_view category = category_of(rule_id);
    auto [slot, inserted] = tallies.try_emplace(std::string(category));
    Tally& t = slot->second;
    ++t.applied;
    if (found.empty()) ++t.passed;
    if (category_index_of(category) == categories().size()) return;
    t.findings += uint32_t(found.size());
    findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
};

// One decimal, halfway cases to the even digit (the shortest exact decimal of
// the double decides, as in printf), read back so the value prints as shown.
double round_one_decimal(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  double out = value;
  std::from_chars(buf, res.ptr, out);
  return out;
}

// The LaTeX-like documents of the run with their shared facts, split by
// where they came from: .tex / .Rnw inputs, and R Markdown segments.
struct RunDocuments {
  RunFacts facts;
  std::vector<const TexFacts*> latex;
  std::vector<const TexFacts*> rmd_segments;

  explicit RunDocuments(const ParsedDocument& doc) {
    for (const auto& d : doc.tex_docs) latex.push_back(&facts.add(d.path, d.parsed, &d.line_index));
    for (const auto& r : doc.rmd_docs)
      for (const auto& d : r.documents) rmd_segments.push_back(&facts.add(d.path, d.parsed, &d.line_index));
  }
};

// "format mismatch (rule formats=['rnw', 'tex']; inputs=[...])" for this run.
std::string format_mismatch_reason(const ParsedDocument& doc) {
  std::vector<std::string> input_kinds;  // ascending byte order: "bib" < "rmd"
  if (!doc.bib_docs.empty()) input_kinds.emplace_back("bib");
  if (!doc.rmd_docs.empty()) input_kinds.emplace_back("rmd");
  return "format mismatch (rule formats=" + python_list_repr({"rnw", "tex"}) +
         "; inputs=" + python_list_repr(input_kinds) + ")";
}

// A rule that will run, and where its findings go.
struct RuleJob {
  const RuleAction* action;
  std::vector<Violation> found;
  std::exception_ptr failure;
};

// Runs one rule over every document it reads; the findings of several
// documents follow each other in document order.
void run_rule(RuleJob& job, const RunDocuments& docs, const ParsedDocument& doc, uint32_t code_width) {
  const RuleAction& action = *job.action;
  const std::string_view id = action.id;
  switch (action.shape) {
    case Shape::Tex: {
      const TexRuleEntry& e = *action.tex;
      for (const TexFacts* d : docs.latex) {
        TexContext ctx(id, docs.facts, code_width, job.found, *d);
        e.fn(ctx);
      }
      if (e.reads == TexInputs::LatexAndRmd)
        for (const TexFacts* d : docs.rmd_segments) {
          TexContext ctx(id, docs.facts, code_width, job.found, *d);
          e.fn(ctx);
        }
      break;
    }
    case Shape::Bib:
      for (const auto& b : doc.bib_docs) {
        BibContext ctx(id, docs.facts, code_width, job.found, b.path, b.chars, b.library);
        action.bib->fn(ctx);
      }
      break;
    case Shape::Doc: {
      DocsContext ctx(id, docs.facts, code_width, job.found);
      action.doc->fn(ctx);
      break;
    }
  }
}

// Runs the jobs on up to `threads` threads (the calling one included). Rules
// are pure functions of read-only input, so the order in which they run
// cannot change what they find; every job keeps its own list, and the caller
// books the lists in registry order afterwards.
void run_jobs(std::vector<RuleJob>& jobs, const RunDocuments& docs, const ParsedDocument& doc, uint32_t code_width,
              unsigned threads) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      try {
        run_rule(jobs[i], docs, doc, code_width);
      } catch (...) {
        jobs[i].failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t extra = std::min<size_t>(threads > 0 ? threads - 1 : 0, jobs.size() > 0 ? jobs.size() - 1 : 0);
  for (size_t t = 0; t < extra; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the calling thread does the rest
    }
  }
  work();
  for (auto& h : helpers) h.join();
  // A failing rule fails the run as it would have run alone: the first
  // failure in registry order wins.
  for (const RuleJob& j : jobs)
    if (j.failure) std::rethrow_exception(j.failure);
}

// Ignoring, confidence and input formats decide which rules run; the skipped
// ones are recorded. The rules to run are returned in registry order.
std::vector<RuleJob> plan_rules(const std::vector<RuleAction>& actions, const ToolConfig& config,
                                const ParsedDocument& doc, std::vector<SkippedRule>& skipped) {
  const bool any_input = !doc.tex_docs.empty() || !doc.bib_docs.empty() || !doc.rmd_docs.empty();
  const std::string mismatch_reason = format_mismatch_reason(doc);
  std::vector<RuleJob> jobs;
  for (const RuleAction& action : actions) {
    const std::string_view id = action.id;
    if (config.ignore_rules.count(std::string(id))) continue;

    const RuleMeta* meta = lookup(id);
    const std::string confidence = meta ? meta->confidence : "high";
    if (below_threshold(confidence, config.min_confidence)) {
      skipped.push_back({std::string(id), "confidence " + confidence + " below min_confidence=" +
                                              confidence_name(config.min_confidence)});
      continue;
    }
    if (action.shape == Shape::Tex) {
      // Rules that need a real LaTeX source cannot stand in for an absent
      // one; the others count as applied (possibly on zero documents)
      // whenever the run has any input.
      const bool runnable = action.tex->reads == TexInputs::LatexRequired ? !doc.tex_docs.empty() : any_input;
      if (!runnable) {
        skipped.push_back({std::string(id), mismatch_reason});
        continue;
      }
    } else if (!any_input) {
      continue;  // BibTeX and document-wide rules are not even recorded
    }
    jobs.push_back({&action, {}, nullptr});
  }
  return jobs;
}

// Builds the sixteen category rows from the tallies.
void add_category_rows(ComplianceReport& report, const RunState& state) {
  for (const auto& c : categories()) {
    CategorySummary s;
    s.category_id = c.id;
    s.title = c.title;
    if (auto it = state.tallies.find(std::string_view(c.id)); it != state.tallies.end()) {
      const Tally& t = it->second;
      s.rules_applied = t.applied;
      s.rules_passed = t.passed;
      s.findings = t.findings;
    }
    RecallStat stat;
    for (const auto& meta : rule_catalogue()) {
      if (meta.category != c.id) continue;
      auto [tp, fn] = recall(meta.id);
      stat.tp += tp;
      stat.fn += fn;
    }
    s.recall = stat;
    s.status = s.rules_applied == 0 ? CategoryStatus::Skipped
               : s.findings == 0    ? CategoryStatus::Pass
                                    : CategoryStatus::Fail;
    report.categories.push_back(std::move(s));
  }
}

// Parse-time findings get a row of their own, untouched by ignoring,
// suppression or overrides.
void add_parse_row(ComplianceReport& report, const ParsedDocument& doc) {
  const size_t before = report.violations.size();
  for (const auto& d : doc.tex_docs) report.violations.insert(report.violations.end(), d.violations.begin(), d.violations.end());
  for (const auto& d : doc.bib_docs) report.violations.insert(report.violations.end(), d.violations.begin(), d.violations.end());
  for (const auto& d : doc.rmd_docs) report.violations.insert(report.violations.end(), d.violations.begin(), d.violations.end());
  if (report.violations.size() == before) return;
  CategorySummary s;
  s.category_id = "parse";
  s.title = "Parse errors";
  s.findings = uint32_t(report.violations.size() - before);
  s.recall = RecallStat{};
  s.status = CategoryStatus::Fail;
  report.categories.push_back(std::move(s));
}

// Share of passing categories among those that ran; absent when none ran.
std::optional<double> compliance_percentage(const ComplianceReport& report) {
  uint32_t counted = 0, passing = 0;
  for (const auto& s : report.categories) {
    if (s.status == CategoryStatus::Skipped || s.category_id == "parse") continue;
    ++counted;
    if (s.status == CategoryStatus::Pass) ++passing;
  }
  if (counted == 0) return std::nullopt;
  return round_one_decimal(100.0 * passing / counted);
}

}  // namespace

unsigned default_rule_threads() {
  static const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  return n;
}

ComplianceReport run(const ToolConfig& config, const ParsedDocument& doc) {
  return run(config, doc, RuleTables{tex_rules(), bib_rules(), doc_rules()}, default_rule_threads());
}

ComplianceReport run(const ToolConfig& config, const ParsedDocument& doc, const RuleTables& rules, unsigned threads,
                     const RunExtras& extras) {
  const bool any_input = !doc.tex_docs.empty() || !doc.bib_docs.empty() || !doc.rmd_docs.empty();
  std::optional<RunDocuments> docs(std::in_place, doc);
  RunState state{config, extras, build_index(doc), {}, {}, {}};

  const std::vector<RuleAction> actions = ordered_actions(rules);
  std::vector<RuleJob> jobs = plan_rules(actions, config, doc, state.skipped);
  run_jobs(jobs, *docs, doc, config.code_width, threads);
  // The shared facts (site lists of every node kind, a few times the input)
  // serve the rules alone: they go before the findings are gathered into
  // one list, which for a while holds them next to the rules' own lists.
  docs.reset();
  // Room for every finding at once, so that booking them moves each finding
  // once and never regrows the list.
  size_t expected = extras.project_findings.size();
  for (const RuleJob& job : jobs) expected += job.found.size();
  for (const auto& d : doc.tex_docs) expected += d.violations.size();
  for (const auto& d : doc.bib_docs) expected += d.violations.size();
  for (const auto& d : doc.rmd_docs) expected += d.violations.size();
  state.findings.reserve(expected);
  for (RuleJob& job : jobs) state.post_process(job.action->id, std::move(job.found));

  // The project rules. The engine resolves no include graph; their findings
  // come from the caller (the module has none, so they pass). They count
  // either way, so the category reports as checked.
  if (any_input)
    for (const char* id : {"ZOP-PROJECT-001", "ZOP-PROJECT-002"}) {
      if (config.ignore_rules.count(id)) continue;
      std::vector<Violation> found;
      for (const auto& v : extras.project_findings)
        if (v.rule_id == id) found.push_back(v);
      state.post_process(id, std::move(found));
    }

  ComplianceReport report;
  // The order in which rules were booked does not show: findings with equal
  // sort keys come from one rule, whose own order the stable sort keeps.
  report.violations = std::move(state.findings);
  add_category_rows(report, state);
  add_parse_row(report, doc);
  report.compliance_percentage = compliance_percentage(report);
  sort_violations(report.violations);
  report.tool_version = ZOP_VERSION;
  report.journal_id = config.journal;
  report.skipped_rules = std::move(state.skipped);
  report.rule_set = rule_set();
  report.coverage = &directives();
  return report;
}

}  // namespace zop
