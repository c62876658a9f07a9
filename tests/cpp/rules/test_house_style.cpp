// House-style rules ZOP-HOUSE-001 ... ZOP-HOUSE-003.
#include "rule_case.hpp"
#include "rules/rules.hpp"

using namespace zop;
using namespace zop::testing;

namespace {

std::string comma(const std::string& word) { return "Add a comma after '" + word + "': '" + word + ",'."; }

WantFix comma_at(size_t stop) { return WantFix{stop, stop + 1, ".,", "insert comma after e.g. / i.e."}; }

std::string edition(const std::string& quoted) {
  return "Replace edition " + quoted + " with an ordinal form (e.g., '2nd', '3rd').";
}

WantFix ordinal(size_t start, size_t end, const std::string& o) {
  return WantFix{start, end, o, "use '" + o + "' for edition shorthand"};
}

std::string redundant(const std::string& pkg) {
  return "Remove \\usepackage{" + pkg + "} \u2014 zop.cls already loads it.";
}

WantFix delete_line(size_t start, size_t end, const std::string& pkg) {
  return WantFix{start, end, "", "delete redundant \\usepackage{" + pkg + "}"};
}

std::string pass_options(const std::string& opts, const std::string& pkg) {
  return "Move the options to \\PassOptionsToPackage{" + opts + "}{" + pkg + "} before \\documentclass \u2014 zop.cls "
         "already loads " + pkg + " (re-loading it with options is an option clash).";
}

}  // namespace

TEST(HouseStyleRules, CommaAfterEgAndIe) {
  const auto* R = "ZOP-HOUSE-001";
  const auto F = check_house_001;
  run_tex_cases({
      {R, F, "see e.g. the manual", {{1, 5, comma("e.g."), comma_at(7)}}},
      {R, F, "see e.g., the manual", {}},
      {R, F, "that is,\ni.e. more", {{2, 1, comma("i.e."), comma_at(12)}}},
      // A tie or control space is a node of its own: the match ends its text.
      {R, F, "see e.g.~the manual", {{1, 5, comma("e.g."), comma_at(7)}}},
      {R, F, "see e.g.\\ the manual", {{1, 5, comma("e.g."), comma_at(7)}}},
      {R, F, "e.g.e.g.,", {{1, 1, comma("e.g."), comma_at(3)}}},
      // Case matters; the match starts at a word boundary.
      {R, F, "E.g. this, I.e. that", {}},
      {R, F, "thee.g. this", {}},
      // Only prose is judged.
      {R, F, "\\code{i.e.} $i.e.$ \\section{e.g. this}", {}},
      {R, F, "\\emph{e.g. this}", {{1, 7, comma("e.g."), comma_at(9)}}},
      // Columns and positions are code points.
      {R, F, "\u00e9t\u00e9 e.g. x", {{1, 5, comma("e.g."), comma_at(7)}}},
  });
}

TEST(HouseStyleRules, EditionOrdinalsInCitedEntries) {
  const auto* R = "ZOP-HOUSE-002";
  const auto F = check_house_002;
  const std::vector<std::string> cites_a = {"\\citet{a}"};
  run_bib_cases({
      {R, F, "@book{a,\n  edition = {Second},\n}\n", cites_a, {{1, std::nullopt, edition("'Second'"), ordinal(22, 28, "2nd")}}},
      {R, F, "@book{a, edition = \"3E\"}", cites_a, {{1, std::nullopt, edition("'3E'"), ordinal(20, 22, "3rd")}}},
      {R, F, "@book{a, Edition = { 4th Edition }}", cites_a,
       {{1, std::nullopt, edition("'4th Edition'"), ordinal(21, 32, "4th")}}},
      {R, F, "@book{a, edition = {2ND edition}}", cites_a,
       {{1, std::nullopt, edition("'2ND edition'"), ordinal(20, 31, "2nd")}}},
      {R, F, "@book{a, edition = {2nd\n   edition}}", cites_a,
       {{1, std::nullopt, edition("'2nd\\n   edition'"), ordinal(20, 34, "2nd")}}},
      {R, F, "@book{a, edition = {10e}}", cites_a, {{1, std::nullopt, edition("'10e'"), ordinal(20, 23, "10th")}}},
      // Unicode case folding lets a long s through the pattern; the table still answers.
      {R, F, "@book{a, edition = {\u017Fecond}}", cites_a,
       {{1, std::nullopt, edition("'\u017Fecond'"), ordinal(20, 26, "2nd")}}},
      // A value the .bib text does not hold as written gets no fix.
      {R, F, "@book{a, edition = \"Sec\" # \"ond\"}", cites_a, {{1, std::nullopt, edition("'Second'")}}},
      // Ordinals already, or forms the rule leaves alone.
      {R, F, "@book{a, edition = {2}}", cites_a, {}},
      {R, F, "@book{a, edition = {2nd}}", cites_a, {}},
      {R, F, "@book{a, edition = {Second revised}}", cites_a, {}},
      {R, F, "@book{a, edition = {2nd ed.}}", cites_a, {}},
      {R, F, "@book{a, title = {Second}}", cites_a, {}},
      // Only cited entries count, unless there is no LaTeX source at all.
      {R, F, "@book{a, edition = {second}}\n@book{b, edition = {third}}\n", {"\\cite{B}"},
       {{2, std::nullopt, edition("'third'"), ordinal(49, 54, "3rd")}}},
      {R, F, "@book{a, edition = {second}}", {"no citations"}, {}},
      {R, F, "@book{a, edition = {second}}", {}, {{1, std::nullopt, edition("'second'"), ordinal(20, 26, "2nd")}}},
      {R, F, "@book{a, edition = {second}}", {"\\nocite{*}"},
       {{1, std::nullopt, edition("'second'"), ordinal(20, 26, "2nd")}}},
  });
}

TEST(HouseStyleRules, PackagesTheClassLoads) {
  const auto* R = "ZOP-HOUSE-003";
  const auto F = check_house_003;
  run_tex_cases({
      // Alone on its line: the fix deletes the line with its line feed.
      {R, F, "\\usepackage{hyperref}\n\\usepackage{amsmath}\n", {{1, 1, redundant("hyperref"), delete_line(0, 22, "hyperref")}}},
      {R, F, "x\n  \\usepackage{graphicx} \t\ny", {{2, 3, redundant("graphicx"), delete_line(2, 28, "graphicx")}}},
      {R, F, "x\n\\usepackage{ae}", {{2, 1, redundant("ae"), delete_line(2, 17, "ae")}}},
      {R, F, "\\usepackage[]{fancyvrb}\n", {{1, 1, redundant("fancyvrb"), delete_line(0, 24, "fancyvrb")}}},
      {R, F, "\\usepackage{ hyperref }\n", {{1, 1, redundant("hyperref"), delete_line(0, 24, "hyperref")}}},
      // Sharing the line with anything else: no fix.
      {R, F, "\\usepackage{hyperref}\\usepackage{amsmath}", {{1, 1, redundant("hyperref")}}},
      {R, F, "x \\usepackage{hyperref}\n", {{1, 3, redundant("hyperref")}}},
      {R, F, "\\usepackage{xcolor}\\usepackage{xcolor}\n", {{1, 1, redundant("xcolor")}, {1, 20, redundant("xcolor")}}},
      // With options: move them, no fix.
      {R, F, "\\usepackage[dvipsnames]{xcolor}\n", {{1, 1, pass_options("dvipsnames", "xcolor")}}},
      {R, F, "\\usepackage[colorlinks, hidelinks]{hyperref}", {{1, 1, pass_options("colorlinks, hidelinks", "hyperref")}}},
      // Other packages, lists, or no package at all.
      {R, F, "\\usepackage{amsmath}\n\\usepackage{graphicx,xcolor}\n\\usepackage{Hyperref}\n\\usepackage", {}},
  });
}
