/*
 * Reads and checks a baseline file, writes one back as JSON, and matches a run's findings against
 * it. FindingKeys turns each finding into the baseline's key: file relative to the baseline's
 * directory, rule, a fingerprint of the line's text, and an occurrence number. entries() builds
 * that key for every finding to record, and BaselineMatcher looks the same key up to hide
 * findings. Both count occurrences in the order findings arrive, so findings must reach them in
 * the same order for the numbers to agree. summary() is read after all hide() calls.
 */
#include "cli/baseline.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <nlohmann/json.hpp>

#include "cli/files.hpp"
#include "json_output/json_writer.hpp"
#include "sarif/sarif.hpp"
#include "util/utf8.hpp"

namespace zop::cli {

namespace {

// entries() skips findings of this rule, so a baseline never records a parse failure.
constexpr std::string_view kParseRule = "ZOP-PARSE-000";

// Accepts exactly the form line_fingerprint writes; an upper-case digit such as "00AB…" is
// rejected.
bool is_hex16(const std::string& s) {
  return s.size() == 16 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string line_fingerprint(std::string_view line_text) {
  // FNV-1a, 64 bits: stable across platforms and versions, and a baseline
  // needs no more than telling the lines of one file apart.
  uint64_t h = 0xcbf29ce484222325ull;
  // utf8_trim drops surrounding white space, so re-indenting a line keeps its fingerprint.
  for (unsigned char c : utf8_trim(line_text)) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the last digit backwards, four bits per step, so out[0] holds the highest nibble; h
  // = 0x1f gives "000000000000001f".
  for (int i = 15; i >= 0; --i, h >>= 4) out[size_t(i)] = HEX[h & 0xF];
  return out;
}

Baseline parse_baseline(const std::string& path, std::string_view text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // Drops the library's bracketed prefix up to "] ", so the message reads as plain text after
    // the path.
    if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    throw BaselineError(path + ": not a baseline file: " + what);
  }
  auto bad = [&](const std::string& why) { return BaselineError(path + ": not a valid baseline: " + why); };
  if (!doc.is_object()) throw bad("the top level is not a JSON object");
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer()) throw bad("no integer \"version\"");
  // Any other format number is refused rather than read with guessed meaning.
  if (*version != kBaselineFormat)
    throw bad("format version " + version->dump() + " is not the version " + std::to_string(kBaselineFormat) +
              " this zop-lint reads; write it again with --update-baseline");
  Baseline b;
  // A missing or null ruleset_version leaves the optional empty; any other non-string value is an
  // error.
  if (auto rv = doc.find("ruleset_version"); rv != doc.end() && !rv->is_null()) {
    if (!rv->is_string()) throw bad("\"ruleset_version\" is not a string");
    b.ruleset_version = rv->get<std::string>();
  }
  auto findings = doc.find("findings");
  if (findings == doc.end() || !findings->is_array()) throw bad("no \"findings\" array");
  // i only names the failing item in messages, such as "findings[3] is not an object".
  size_t i = 0;
  for (const auto& item : *findings) {
    const std::string where = "findings[" + std::to_string(i++) + "]";
    if (!item.is_object()) throw bad(where + " is not an object");
    auto str = [&](const char* key) {
      auto it = item.find(key);
      if (it == item.end() || !it->is_string()) throw bad(where + " has no string \"" + key + "\"");
      return it->get<std::string>();
    };
    BaselineEntry e;
    e.file = str("file");
    e.rule_id = str("rule_id");
    e.fingerprint = str("fingerprint");
    if (!is_hex16(e.fingerprint)) throw bad(where + ": \"fingerprint\" is not 16 lower-case hexadecimal digits");
    auto occ = item.find("occurrence");
    // Negative, fractional or over-32-bit occurrences are refused, whereas a bad "line" below is
    // silently ignored and stays 0.
    if (occ == item.end() || !occ->is_number_unsigned() || *occ > UINT32_MAX)
      throw bad(where + " has no \"occurrence\" count");
    e.occurrence = occ->get<uint32_t>();
    if (auto line = item.find("line"); line != item.end() && line->is_number_unsigned() && *line <= UINT32_MAX)
      e.line = line->get<uint32_t>();
    if (auto msg = item.find("message"); msg != item.end() && msg->is_string()) e.message = msg->get<std::string>();
    b.entries.push_back(std::move(e));
  }
  return b;
}

Baseline read_baseline(const std::string& path) {
  std::string error;
  auto text = read_file(path, error);
  // read_file reports failure by an empty result with the reason in error.
  if (!text) throw BaselineError(path + ": cannot read the baseline: " + error);
  return parse_baseline(path, *text);
}

std::string baseline_json(const Baseline& baseline) {
  std::string out;
  json::Writer w(out);  // keys in byte order
  w.object().key("findings").array();
  for (const auto& e : baseline.entries)
    w.object()
        .field("file", e.file)
        .field("fingerprint", e.fingerprint)
        .field("line", e.line)
        .field("message", e.message)
        .field("occurrence", e.occurrence)
        .field("rule_id", e.rule_id)
        .end();
  // The first end() closes the findings array; the remaining top-level keys follow "findings" in
  // byte order.
  w.end().field("ruleset_version", baseline.ruleset_version).field("tool", "zop-lint").field("version", kBaselineFormat);
  w.end();
  out.push_back('\n');
  return out;
}

FindingKeys::FindingKeys(const std::vector<std::pair<std::string, std::string>>& sources,
                         const std::string& baseline_path) {
  // A bare name such as "base.json" has an empty parent, so "." is used as the base.
  std::filesystem::path dir = std::filesystem::path(baseline_path).parent_path();
  base_ = dir.empty() ? "." : dir.string();
  // contents_ holds views into the caller's strings, so `sources` must outlive this object.
  for (const auto& [path, text] : sources) contents_.emplace(path, text);
}

std::string FindingKeys::file_key(const std::string& shown_path) const {
  auto it = keys_.find(shown_path);
  if (it != keys_.end()) return it->second;
  // "<stdin>" has no location on disk, so it is kept as it is; results are cached in keys_.
  std::string key = shown_path == "<stdin>" ? shown_path : sarif::relativise(shown_path, base_);
  keys_.emplace(shown_path, key);
  return key;
}

std::string FindingKeys::fingerprint(const Violation& v) {
  auto text = contents_.find(v.file);
  // Findings of unknown files, and lines out of range below, all get the empty-line fingerprint
  // and are told apart only by occurrence.
  if (text == contents_.end()) return line_fingerprint("");
  std::string_view t = text->second;
  if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
  // The line-start table is built once per file; starts[k] is the offset where line k+1 begins.
  auto [slot, fresh] = line_starts_.try_emplace(v.file);
  std::vector<size_t>& starts = slot->second;
  if (fresh) {
    starts.push_back(0);
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == '\n') starts.push_back(i + 1);
  }
  if (v.line == 0 || v.line > starts.size()) return line_fingerprint("");
  const size_t b = starts[v.line - 1];
  const size_t e = v.line < starts.size() ? starts[v.line] - 1 : t.size();
  return line_fingerprint(t.substr(b, e - b));
}

std::vector<BaselineEntry> FindingKeys::entries(const std::vector<Violation>& findings) {
  std::vector<BaselineEntry> out;
  std::map<std::tuple<std::string, std::string, std::string>, uint32_t> seen;
  for (const auto& v : findings) {
    if (v.rule_id == kParseRule) continue;
    BaselineEntry e;
    e.file = file_key(v.file);
    e.rule_id = v.rule_id;
    e.fingerprint = fingerprint(v);
    // Identical (file, rule, fingerprint) triples are numbered 0, 1, 2 in list order, so two
    // findings on lines reading "x = 1;" get 0 and 1.
    e.occurrence = seen[{e.file, e.rule_id, e.fingerprint}]++;
    e.line = v.line;
    e.message = v.message;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::string> FindingKeys::run_files() const {
  std::vector<std::string> out;
  // contents_ is unordered, so the keys come in no set order; summary() puts them in a set.
  for (const auto& [path, text] : contents_) out.push_back(file_key(path));
  return out;
}

BaselineMatcher::BaselineMatcher(const Baseline& baseline, FindingKeys& keys)
    : baseline_(baseline), keys_(keys), matched_(baseline.entries.size(), false) {
  for (size_t i = 0; i < baseline.entries.size(); ++i) {
    const auto& e = baseline.entries[i];
    // emplace keeps the first of two entries with equal keys; the later one is never indexed and
    // stays unmatched.
    index_.emplace(Key{e.file, e.rule_id, e.fingerprint, e.occurrence}, i);
  }
}

void BaselineMatcher::hide(std::vector<Violation>& found) {
  // With nothing to match, seen_ is left untouched.
  if (index_.empty()) return;
  found.erase(std::remove_if(found.begin(), found.end(),
                             [this](const Violation& v) {
                               std::string file = keys_.file_key(v.file), fp = keys_.fingerprint(v);
                               // seen_ lives across calls; since the key includes the rule and one
                               // call handles one rule, each rule's occurrences count from 0.
                               const uint32_t occ = seen_[{file, v.rule_id, fp}]++;
                               auto it = index_.find(Key{std::move(file), v.rule_id, std::move(fp), occ});
                               // Each entry hides at most one finding.
                               if (it == index_.end() || matched_[it->second]) return false;
                               matched_[it->second] = true;
                               ++hidden_;
                               return true;
                             }),
              found.end());
}

BaselineSummary BaselineMatcher::summary(const std::string& path, const std::vector<std::string>& run_files,
                                         const std::vector<std::string>& rules_not_run) const {
  BaselineSummary s;
  s.path = path;
  s.ruleset_version = baseline_.ruleset_version;
  s.matched = hidden_;
  const std::set<std::string> files(run_files.begin(), run_files.end());
  const std::set<std::string> idle(rules_not_run.begin(), rules_not_run.end());
  for (size_t i = 0; i < baseline_.entries.size(); ++i) {
    if (matched_[i]) continue;
    const auto& e = baseline_.entries[i];
    // An unmatched entry is stale only when its file was checked and its rule ran; an entry for a
    // file outside the run counts as unevaluated.
    if (files.count(e.file) && !idle.count(e.rule_id)) ++s.stale;
    else ++s.unevaluated;
  }
  return s;
}

}  // namespace zop::cli
