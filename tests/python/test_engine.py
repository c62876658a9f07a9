"""Which rules run, which are skipped and why, as a caller sees it in the JSON report."""
import json

import pytest

import zoplint

FORMAT_MISMATCH = "format mismatch (rule formats=['rnw', 'tex']; inputs={})"

# Every LaTeX-shaped rule in run order: category by category, identifier within one.
LATEX_RULES_IN_ORDER = [
    "ZOP-PRE-001", "ZOP-PRE-002", "ZOP-PRE-003", "ZOP-PRE-004",
    "ZOP-PRE-005", "ZOP-PRE-006", "ZOP-PRE-007", "ZOP-PRE-008",
    "ZOP-STRUCT-001", "ZOP-STRUCT-002", "ZOP-STRUCT-003",
    "ZOP-STRUCT-004", "ZOP-STRUCT-005", "ZOP-STRUCT-006",
    "ZOP-MARKUP-001", "ZOP-MARKUP-002", "ZOP-MARKUP-003", "ZOP-MARKUP-004",
    "ZOP-CITE-003", "ZOP-CITE-004",
    "ZOP-NAME-001",
    "ZOP-CAP-002", "ZOP-CAP-004",
    "ZOP-TYPO-001", "ZOP-TYPO-002", "ZOP-TYPO-003", "ZOP-TYPO-004",
    "ZOP-ABBR-001",
    "ZOP-CODE-001", "ZOP-CODE-002", "ZOP-CODE-003",
    "ZOP-WIDTH-001",
    "ZOP-OPER-001", "ZOP-OPER-002", "ZOP-OPER-003",
    "ZOP-XREF-001", "ZOP-XREF-002", "ZOP-XREF-003", "ZOP-XREF-006", "ZOP-XREF-007",
    "ZOP-HOUSE-001", "ZOP-HOUSE-003",
]
NEEDS_LATEX = ["ZOP-PRE-00%d" % i for i in range(1, 9)] + ["ZOP-OPER-003"]
CATEGORY_IDS = [
    "preamble", "structure", "markup", "citations", "references", "bibtex", "naming",
    "capitalization", "typography", "abbreviations", "code_style", "code_width",
    "operators", "crossrefs", "house_style", "project",
]


@pytest.fixture(autouse=True)
def _no_project_config(tmp_path, monkeypatch):
    # The run reads .zop-lint.toml from the working directory; keep it empty.
    monkeypatch.chdir(tmp_path)


def report(files, **kwargs):
    return json.loads(zoplint.render(files, output="json", **kwargs))


def rows(rep):
    return {c["category_id"]: c for c in rep["categories"]}


def test_no_input_skips_every_latex_rule_and_nothing_else():
    rep = report([])
    assert rep["skipped_rules"] == [
        {"rule_id": rid, "reason": FORMAT_MISMATCH.format("[]")} for rid in LATEX_RULES_IN_ORDER
    ]
    assert [c["category_id"] for c in rep["categories"]] == CATEGORY_IDS
    assert all(c["status"] == "SKIPPED" and c["rules_applied"] == 0 for c in rep["categories"])
    assert rep["compliance_percentage"] is None
    assert rep["violations"] == []


@pytest.mark.parametrize(
    "files, inputs",
    [
        ([("refs.bib", "")], "['bib']"),
        ([("notes.Rmd", "")], "['rmd']"),
        ([("a.bib", ""), ("b.Rmd", ""), ("c.bib", "")], "['bib', 'rmd']"),
    ],
)
def test_without_latex_source_only_the_nine_latex_only_rules_are_skipped(files, inputs):
    rep = report(files)
    assert rep["skipped_rules"] == [
        {"rule_id": rid, "reason": FORMAT_MISMATCH.format(inputs)} for rid in NEEDS_LATEX
    ]
    by_id = rows(rep)
    assert by_id["preamble"]["status"] == "SKIPPED"
    # The structure and width rules only read LaTeX sources; with none they
    # count as applied and passed without running.
    assert (by_id["structure"]["rules_applied"], by_id["structure"]["rules_passed"]) == (6, 6)
    assert (by_id["code_width"]["rules_applied"], by_id["code_width"]["rules_passed"]) == (1, 1)
    assert by_id["operators"]["rules_applied"] == 3  # two LaTeX rules and one document-wide
    assert by_id["project"]["rules_applied"] == 2
    assert rep["compliance_percentage"] is not None


def test_min_confidence_high_skips_the_three_medium_rules():
    rep = report([("paper.tex", "")], min_confidence="high")
    assert rep["skipped_rules"] == [
        {"rule_id": rid, "reason": "confidence medium below min_confidence=high"}
        for rid in ["ZOP-MARKUP-001", "ZOP-CITE-002", "ZOP-CAP-002"]
    ]
    assert rows(rep)["markup"]["rules_applied"] == 3


@pytest.mark.parametrize("level", ["medium", "low", "nonsense", None])
def test_lower_thresholds_skip_nothing_with_a_latex_input(level):
    assert report([("paper.tex", "")], min_confidence=level)["skipped_rules"] == []


@pytest.mark.parametrize(
    "ignore, preamble_applied, capitalization_applied",
    [
        (" ZOP-PRE-001 , ,ZOP-CAP-002 ", 7, 2),
        ("zop-pre-001", 8, 3),  # identifiers are compared exactly
        ("", 8, 3),
        (",".join("ZOP-PRE-00%d" % i for i in range(1, 9)), 0, 3),
    ],
)
def test_ignored_rules_are_neither_run_nor_listed(ignore, preamble_applied, capitalization_applied):
    rep = report([("paper.tex", "")], ignore_rules=ignore)
    assert rep["skipped_rules"] == []
    by_id = rows(rep)
    assert by_id["preamble"]["rules_applied"] == preamble_applied
    assert by_id["capitalization"]["rules_applied"] == capitalization_applied
    if preamble_applied == 0:
        assert by_id["preamble"]["status"] == "SKIPPED"
    ignored = {p.strip() for p in ignore.split(",")}
    assert not ignored & {v["rule_id"] for v in rep["violations"]}


def test_ignored_rules_are_not_listed_even_when_they_could_not_run():
    rep = report([], ignore_rules="ZOP-PRE-001,ZOP-XREF-007")
    ids = [s["rule_id"] for s in rep["skipped_rules"]]
    assert ids == [r for r in LATEX_RULES_IN_ORDER if r not in ("ZOP-PRE-001", "ZOP-XREF-007")]


def test_ignoring_the_project_rules_leaves_their_category_skipped():
    rep = report([("paper.tex", "")], ignore_rules="ZOP-PROJECT-001, ZOP-PROJECT-002")
    assert rows(rep)["project"]["status"] == "SKIPPED"
    rep = report([("paper.tex", "")], ignore_rules="ZOP-PROJECT-002")
    assert (rows(rep)["project"]["rules_applied"], rows(rep)["project"]["status"]) == (1, "PASS")


def test_report_findings_match_the_category_rows_and_are_sorted():
    tex = "\\documentclass{article}\n\\begin{document}\nSee Fig. 2 and (\\ref{eq}).\n\\end{document}\n"
    bib = "@article{x, title = {a lowercase title}}\n@article{x, year = 2000}\n"
    rep = report([("b.tex", tex), ("a.bib", bib), ("m.Rmd", "```{r}\nx\n")])
    key = lambda v: (v["file"].encode(), v["line"], v["column"] is not None, v["column"] or 0, v["rule_id"].encode())
    assert rep["violations"] == sorted(rep["violations"], key=key)
    failing = {c["category_id"] for c in rep["categories"] if c["status"] == "FAIL"}
    assert failing == {_category_of(v) for v in rep["violations"]}
    counted = [c for c in rep["categories"] if c["status"] != "SKIPPED" and c["category_id"] != "parse"]
    passing = sum(c["status"] == "PASS" for c in counted)
    assert rep["compliance_percentage"] == float("%.1f" % (100.0 * passing / len(counted)))


def _category_of(v):
    if v["rule_id"] == "ZOP-PARSE-000":
        return "parse"
    prefix = v["rule_id"].split("-")[1]
    return {
        "PRE": "preamble", "STRUCT": "structure", "MARKUP": "markup", "CITE": "citations",
        "REFS": "references", "BIBTEX": "bibtex", "NAME": "naming", "CAP": "capitalization",
        "TYPO": "typography", "ABBR": "abbreviations", "CODE": "code_style", "WIDTH": "code_width",
        "OPER": "operators", "XREF": "crossrefs", "HOUSE": "house_style", "PROJECT": "project",
    }[prefix]


def test_recall_states_per_category():
    by_id = rows(report([]))
    expected = {
        "preamble": ("limited", None), "structure": ("measured", 86), "markup": ("measured", 63),
        "citations": ("measured", 93), "references": ("measured", 79), "bibtex": ("measured", 88),
        "naming": ("measured", 92), "capitalization": ("measured", 80), "typography": ("measured", 91),
        "abbreviations": ("limited", None), "code_style": ("measured", 92), "code_width": ("measured", 68),
        "operators": ("measured", 68), "crossrefs": ("measured", 100), "house_style": ("measured", 63),
        "project": ("unmeasured", None),
    }
    assert {k: (v["recall"]["state"], v["recall"]["percent"]) for k, v in by_id.items()} == expected
    assert (by_id["preamble"]["recall"]["tp"], by_id["preamble"]["recall"]["fn"]) == (8, 0)
