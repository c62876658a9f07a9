/*
 * Tests the configuration layer: parse_config_text turns TOML text into RawOverrides plus a sorted
 * list of unrecognised keys, apply_overrides folds such overrides onto a ToolConfig, and load
 * reads .zop-lint.toml from one directory and layers the caller's overrides on top. The helpers
 * with_file and ConfigDir::load_here reproduce that defaults-then-file-then-call order, so a later
 * layer wins. Cases pin how wrong types, out-of-range numbers, letter case, Unicode, deep nesting,
 * oversized input and non-regular files are handled; a file that is rejected contributes nothing
 * and gives no warning.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.hpp"
#include "config/toml_reader.hpp"

using namespace zop;
namespace fs = std::filesystem;

namespace {

// Records a test failure if the text is rejected, then returns empty overrides so the caller still
// gets the defaults.
RawOverrides file_layer(std::string_view text) {
  auto r = parse_config_text(text);
  EXPECT_TRUE(r.has_value()) << text;
  return r ? r->overrides : RawOverrides{};
}

// The call layer is applied last, so it overrides anything the file set.
ToolConfig with_file(std::string_view text, const RawOverrides& call = {}) {
  ToolConfig c = ToolConfig::defaults();
  apply_overrides(c, file_layer(text));
  apply_overrides(c, call);
  return c;
}

// A fresh directory per test, removed afterwards.
class ConfigDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zop-config-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Runs even when a test fails, so no temporary directory is left behind.
  void TearDown() override { fs::remove_all(dir_); }
  void write(std::string_view text) {
    // Binary mode writes the bytes exactly as given; several tests rely on invalid UTF-8 and exact
    // byte counts.
    std::ofstream(dir_ / ".zop-lint.toml", std::ios::binary) << text;
  }
  ToolConfig load_here(const RawOverrides& call = {}, std::string* warning = nullptr) {
    // load is given only this directory, so nothing outside dir_ can be picked up.
    return load(dir_.string(), call, warning);
  }
  fs::path dir_;
};

}  // namespace

TEST(ConfigDefaults, Values) {
  ToolConfig c = ToolConfig::defaults();
  EXPECT_EQ(c.journal, "zop");
  EXPECT_EQ(c.source_root, ".");
  EXPECT_FALSE(c.baseline);
  EXPECT_TRUE(c.ignore_rules.empty());
  EXPECT_TRUE(c.severity_overrides.empty());
  EXPECT_EQ(c.code_width, 80u);
  EXPECT_EQ(c.mode, ReportMode::Author);
  EXPECT_FALSE(c.verbose);
  EXPECT_EQ(c.min_confidence, ConfidenceLevel::Low);
  EXPECT_EQ(c.fail_on, Severity::Warning);
  EXPECT_EQ(c.color, ColorMode::Auto);
  EXPECT_EQ(c.output, OutputFormat::Terminal);
}

TEST(ConfigToml, IgnoreRulesConversion) {
  struct Case {
    const char* toml;
    std::vector<std::string> want;
  };
  // A string is split on commas, items are trimmed and empty ones dropped; an array keeps each
  // string whole but trimmed, and drops non-strings and blanks; any other type yields an empty
  // list. The last case shows trimming also removes Unicode spaces such as the ideographic and em
  // space.
  const Case cases[] = {
      {R"(ignore_rules = "ZOP-PRE-001, ZOP-PRE-002")", {"ZOP-PRE-001", "ZOP-PRE-002"}},
      {R"(ignore_rules = " , a,,b ,")", {"a", "b"}},
      {R"(ignore_rules = ["ZOP-PRE-001", 3, " "])", {"ZOP-PRE-001"}},
      {R"(ignore_rules = ["A, B", " C "])", {"A, B", "C"}},  // array items are not split
      {R"(ignore_rules = 5)", {}},
      {R"(ignore_rules = {a = "b"})", {}},
      {"ignore_rules = \"\u3000A\u2003\"", {"A"}},
  };
  for (const auto& c : cases) {
    RawOverrides o = file_layer(c.toml);
    ASSERT_TRUE(o.ignore_rules) << c.toml;  // even an unusable value counts as given
    EXPECT_EQ(*o.ignore_rules, c.want) << c.toml;
  }
}

TEST(ConfigToml, WrongTypesAreAbsent) {
  // Every recognised key here has the wrong TOML type, which must leave the field unset rather
  // than coerce the value.
  RawOverrides o = file_layer(R"(
journal = 1
mode = true
output = ["json"]
source_root = 2
baseline = 1.5
color = {}
min_confidence = 3
fail_on = false
verbose = "true"
code_width = "100"
severity_overrides = "ZOP-PRE-001"
)");
  EXPECT_FALSE(o.journal || o.mode || o.output || o.source_root || o.baseline || o.color || o.min_confidence ||
               o.fail_on || o.verbose || o.code_width || o.severity_overrides);
  // ignore_rules is absent because the text never mentions it, unlike the unusable values above,
  // which still count as given.
  EXPECT_FALSE(o.ignore_rules);
  // A quoted number and a float are both wrong types, so the default width of 80 survives.
  EXPECT_EQ(with_file("code_width = \"100\"").code_width, 80u);
  EXPECT_EQ(with_file("code_width = 100.0").code_width, 80u);
}

TEST(ConfigToml, CodeWidthRange) {
  struct Case {
    const char* toml;
    uint32_t want;
  };
  // Integers are clamped into the 32-bit unsigned range: anything negative becomes 0 and anything
  // above 4294967295 becomes 4294967295; the smallest 64-bit integer still parses.
  const Case cases[] = {
      {"code_width = 100", 100},
      {"code_width = 0", 0},
      {"code_width = -5", 0},
      {"code_width = -9223372036854775808", 0},
      {"code_width = 4294967295", 4294967295u},
      {"code_width = 4294967296", 4294967295u},
      {"code_width = 9223372036854775807", 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(with_file(c.toml).code_width, c.want) << c.toml;
  // Beyond 64 bits the document is not valid TOML, so the whole file is dropped.
  EXPECT_FALSE(parse_config_text("code_width = 99999999999999999999"));
}

TEST(ConfigToml, AllRecognisedKeys) {
  // Override keys are trimmed and upper-cased (" zop-cap-002 " becomes ZOP-CAP-002) and values are
  // trimmed and matched without case (" Info ", "WARNING"); the unknown word "fatal" and the
  // integer 2 are dropped.
  ToolConfig c = with_file(R"(
journal = "jss"
mode = "reviewer"
output = "sarif"
source_root = "src"
baseline = "base.json"
color = "never"
min_confidence = "medium"
fail_on = "info"
verbose = true
code_width = 72
ignore_rules = ["ZOP-PRE-001"]
[severity_overrides]
"zop-pre-001" = " Info "
"ZOP-PRE-002" = "fatal"
"ZOP-PRE-003" = 2
" zop-cap-002 " = "WARNING"
)");
  EXPECT_EQ(c.journal, "jss");
  EXPECT_EQ(c.mode, ReportMode::Reviewer);
  EXPECT_EQ(c.output, OutputFormat::Sarif);
  EXPECT_EQ(c.source_root, "src");
  EXPECT_EQ(c.baseline, "base.json");
  EXPECT_EQ(c.color, ColorMode::Never);
  EXPECT_EQ(c.min_confidence, ConfidenceLevel::Medium);
  EXPECT_EQ(c.fail_on, Severity::Info);
  EXPECT_TRUE(c.verbose);
  EXPECT_EQ(c.code_width, 72u);
  // ignore_rules ends up as a set, so order and duplicates are lost.
  EXPECT_EQ(c.ignore_rules, (std::set<std::string>{"ZOP-PRE-001"}));
  EXPECT_EQ(c.severity_overrides,
            (std::map<std::string, Severity>{{"ZOP-PRE-001", Severity::Info}, {"ZOP-CAP-002", Severity::Warning}}));
}

TEST(ConfigToml, SeverityOverrideKeysCollideInFileOrder) {
  // Both keys name ZOP-PRE-001 once upper-cased; the later one in the file wins,
  // whatever the byte order of the raw keys.
  EXPECT_EQ(with_file("[severity_overrides]\nzop-pre-001 = \"info\"\nZOP-PRE-001 = \"error\"\n").severity_overrides,
            (std::map<std::string, Severity>{{"ZOP-PRE-001", Severity::Error}}));
  EXPECT_EQ(with_file("[severity_overrides]\nZOP-PRE-001 = \"error\"\nzop-pre-001 = \"info\"\n").severity_overrides,
            (std::map<std::string, Severity>{{"ZOP-PRE-001", Severity::Info}}));
  // "İ" lower-cases to "i" plus a combining dot, which is no severity word.
  EXPECT_TRUE(with_file("severity_overrides = {A-1 = \"\u0130NFO\"}").severity_overrides.empty());
  // Dotted keys build the same table.
  EXPECT_EQ(with_file("severity_overrides.a-1 = \"info\"").severity_overrides,
            (std::map<std::string, Severity>{{"A-1", Severity::Info}}));
}

TEST(ConfigToml, UnrecognisedKeysSorted) {
  // Top-level keys and table names are listed, never keys nested inside a table such as k; the
  // list is in byte order, which puts Z before lower-case names; an empty severity_overrides table
  // is recognised and not listed.
  auto r = parse_config_text("zeta = 1\ncolour = \"x\"\njournal_name = \"y\"\nZ = 2\n[table]\nk = 1\n[severity_overrides]\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->unrecognised, (std::vector<std::string>{"Z", "colour", "journal_name", "table", "zeta"}));
  // Quoted keys may hold any character (this one used to trip the reader's white-space test).
  r = parse_config_text("\"clé\" = 1\n[\"\u00e9t\u00e9\"]\nk = \"\u00a0\"\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->unrecognised, (std::vector<std::string>{"clé", "\u00e9t\u00e9"}));
}

// An unknown output word resets to terminal, unlike the other word-valued fields below.
TEST(ConfigApply, WordsAndFallbacks) {
  ToolConfig c = ToolConfig::defaults();
  // A present but unknown output word resets to terminal.
  RawOverrides f, k;
  f.output = "json";
  k.output = "xml";
  apply_overrides(c, f);
  EXPECT_EQ(c.output, OutputFormat::Json);
  apply_overrides(c, k);
  EXPECT_EQ(c.output, OutputFormat::Terminal);

  // Unknown confidence, colour and fail_on words leave the value alone; words are case-sensitive.
  c = ToolConfig::defaults();
  f = {};
  f.min_confidence = "high";
  f.color = "always";
  f.fail_on = "error";
  f.mode = "reviewer";
  apply_overrides(c, f);
  k = {};
  k.min_confidence = "HIGH";
  k.color = "Never";
  k.fail_on = "fatal";
  k.mode = "Reviewer";  // any string but exactly "reviewer" means author
  apply_overrides(c, k);
  // Unknown words in the second layer leave the values the first layer set.
  EXPECT_EQ(c.min_confidence, ConfidenceLevel::High);
  EXPECT_EQ(c.color, ColorMode::Always);
  EXPECT_EQ(c.fail_on, Severity::Error);
  // "Reviewer" is not exactly "reviewer", so mode falls back to author.
  EXPECT_EQ(c.mode, ReportMode::Author);

  // ignore_rules and severity_overrides are replaced, not merged.
  c = ToolConfig::defaults();
  f = {};
  f.ignore_rules = std::vector<std::string>{"ZOP-PRE-001", "ZOP-PRE-002"};
  f.severity_overrides = std::vector<std::pair<std::string, std::string>>{{"A-1", "info"}};
  apply_overrides(c, f);
  k = {};
  k.ignore_rules = std::vector<std::string>{"ZOP-CAP-002"};
  k.severity_overrides = std::vector<std::pair<std::string, std::string>>{{"b-2", "error"}};
  apply_overrides(c, k);
  EXPECT_EQ(c.ignore_rules, (std::set<std::string>{"ZOP-CAP-002"}));
  // The second layer replaces both collections outright, and keys are upper-cased while applying
  // as well (b-2 becomes B-2).
  EXPECT_EQ(c.severity_overrides, (std::map<std::string, Severity>{{"B-2", Severity::Error}}));
  k = {};
  // A present but empty list clears the set, while an absent one would leave it untouched.
  k.ignore_rules = std::vector<std::string>{};
  apply_overrides(c, k);
  EXPECT_TRUE(c.ignore_rules.empty());
}

TEST(ConfigText, RejectedFiles) {
  // Each text nests 100000 levels in a different way; all must be rejected as a whole rather than
  // parsed.
  const std::string deep_arrays = "a = " + std::string(100000, '[') + std::string(100000, ']');
  std::string deep_dotted = "a";
  for (int i = 0; i < 100000; ++i) deep_dotted += ".a";
  deep_dotted += " = 1";
  std::string deep_header = "[a";
  for (int i = 0; i < 100000; ++i) deep_header += ".a";
  deep_header += "]";
  const std::string deep_inline = "a = " + std::string(100000, '{');
  const char* cases[] = {
      "journal = \"x\"\nverbose = \xff\n",   // not UTF-8
      "journal = \"\xed\xa0\x80\"",           // an encoded surrogate
      "journal = \"\xc0\xaf\"",               // overlong
      "verbose = true\njournal = ",           // not TOML
      "verbose = true\n[[[x",                // a header that does not start like a key
      "verbose = true\n[ =x]",
      "verbose = true\nj = 1979-05-27T=?",
      "verbose = true\nk = \u00e9",             // non-ASCII outside strings

  };
  for (const char* c : cases) EXPECT_FALSE(parse_config_text(c)) << c;
  // The explicit length of 16 (14 visible characters plus two control bytes) keeps the NUL inside
  // the view; built from a plain char pointer it would end at the NUL.
  EXPECT_FALSE(parse_config_text(std::string_view("verbose = true\0\x01", 16)));  // binary
  EXPECT_FALSE(parse_config_text(deep_arrays));
  EXPECT_FALSE(parse_config_text(deep_dotted));
  EXPECT_FALSE(parse_config_text(deep_header));
  EXPECT_FALSE(parse_config_text(deep_inline));
  // One byte over kMaxConfigBytes is rejected even though the text is nothing but a comment.
  EXPECT_FALSE(parse_config_text(std::string(kMaxConfigBytes + 1, '#')));
}

TEST(ConfigText, StructureInsideStringsAndCommentsIsNotNesting) {
  // Long runs of brackets and dots inside strings and comments must not count as nesting depth.
  const std::string brackets(1000, '[');
  const std::string dots(1000, '.');
  // In the multi-line value the newline right after the opening delimiter is dropped; the
  // backslash escapes one quote, and of the five that follow the first two are content and the
  // last three close the string, giving brackets + newline + three quotes.
  const std::string text = "journal = \"" + brackets + dots + "\"\n# " + brackets + "\nbaseline = '" + dots +
                           "'\nsource_root = \"\"\"\n" + brackets + "\n\\\"\"\"\"\"\"\ncolor = '''" + brackets +
                           "'''\nignore_rules = [1.5, 2.5, 3.5, \"a.b.c\"]\nx.y.z = 1\n";
  auto r = parse_config_text(text);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->overrides.journal, brackets + dots);
  EXPECT_EQ(r->overrides.baseline, dots);
  EXPECT_EQ(r->overrides.source_root, brackets + "\n\"\"\"");
  // The dotted key x.y.z is reported only by its first segment.
  EXPECT_EQ(r->unrecognised, (std::vector<std::string>{"x"}));
  // Moderate real nesting is fine.
  EXPECT_TRUE(parse_config_text("a = [[[[[[1]]]]]]\nb.c.d.e.f = {g = {h = 1}}"));
}

TEST_F(ConfigDir, NoFileGivesDefaultsPlusCall) {
  RawOverrides call;
  call.journal = "x";
  // With no file present, the call layer still applies over the defaults.
  ToolConfig c = load_here(call);
  EXPECT_EQ(c.journal, "x");
  EXPECT_EQ(c.output, OutputFormat::Terminal);
}

TEST_F(ConfigDir, LayersAndWarning) {
  // The file itself sets verbose = true, which is what lets the unrecognised-keys warning appear.
  write("output = \"json\"\ncolour = \"red\"\njournal_name = \"j\"\nverbose = true\nignore_rules = \"ZOP-PRE-001, ZOP-PRE-002\"\n");
  std::string warning;
  ToolConfig c = load_here({}, &warning);
  EXPECT_EQ(c.output, OutputFormat::Json);
  EXPECT_EQ(c.ignore_rules, (std::set<std::string>{"ZOP-PRE-001", "ZOP-PRE-002"}));
  // The warning names the unknown keys in sorted order, separated by commas, and ends with a
  // newline.
  EXPECT_EQ(warning, "warning: .zop-lint.toml has unrecognised keys: colour, journal_name\n");

  RawOverrides quiet;
  quiet.verbose = false;
  quiet.ignore_rules = std::vector<std::string>{"ZOP-CAP-002"};
  warning.clear();
  // The call's verbose = false wins over the file, silencing the warning, and its ignore_rules
  // replaces the file's list.
  c = load_here(quiet, &warning);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(c.ignore_rules, (std::set<std::string>{"ZOP-CAP-002"}));

  // The file is read afresh on every call.
  write("colour = 1\n");
  RawOverrides loud;
  loud.verbose = true;
  warning.clear();
  c = load_here(loud, &warning);
  // The new file no longer sets output, so the format returns to terminal.
  EXPECT_EQ(c.output, OutputFormat::Terminal);
  EXPECT_EQ(warning, "warning: .zop-lint.toml has unrecognised keys: colour\n");
}

TEST_F(ConfigDir, UnusableFilesAreIgnored) {
  RawOverrides loud;
  loud.verbose = true;
  // 16 bytes of setting plus kMaxConfigBytes of comment puts this file over the cap.
  const std::string big = "journal = \"big\"\n" + std::string(kMaxConfigBytes, '#');
  for (const std::string& text : {std::string("journal = \"x\"\nunknown = 1\nverbose = "), big,
                                  std::string("journal = \"\xfe\"\nunknown = 1")}) {
    write(text);
    std::string warning;
    // Each file is truncated, oversized or not UTF-8; none may set journal or warn about its
    // unknown key, even with verbose on.
    ToolConfig c = load_here(loud, &warning);
    EXPECT_EQ(c.journal, "zop");
    EXPECT_EQ(warning, "");
  }
  // A file just under the cap is still read.
  write("journal = \"edge\"\n" + std::string(kMaxConfigBytes - 17, '#'));
  EXPECT_EQ(load_here().journal, "edge");
}

TEST_F(ConfigDir, NonRegularFilesAreIgnored) {
  // A directory with the config file's name is skipped and defaults apply.
  fs::create_directory(dir_ / ".zop-lint.toml");
  EXPECT_EQ(load_here().journal, "zop");
  fs::remove(dir_ / ".zop-lint.toml");
  // A FIFO would block a plain open-and-read forever.
  ASSERT_EQ(mkfifo((dir_ / ".zop-lint.toml").c_str(), 0600), 0);
  // If load opened and read the FIFO, this test would hang instead of failing.
  EXPECT_EQ(load_here().journal, "zop");
  fs::remove(dir_ / ".zop-lint.toml");
  // A link to a real file is followed.
  std::ofstream(dir_ / "real.toml") << "journal = \"linked\"\n";
  // The real file lives beside the link and is found only through the link.
  fs::create_symlink(dir_ / "real.toml", dir_ / ".zop-lint.toml");
  EXPECT_EQ(load_here().journal, "linked");
}

TEST_F(ConfigDir, NeverReadsAParentDirectory) {
  write("journal = \"parent\"\n");
  fs::create_directory(dir_ / "child");
  // The child has no config file of its own, and the parent's file must not be used in its place.
  EXPECT_EQ(load((dir_ / "child").string(), {}).journal, "zop");
}
