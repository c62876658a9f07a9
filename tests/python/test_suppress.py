"""Suppression comments ("% zop-lint: ignore ...") as a caller sees them."""

import json

import pytest

import zoplint


CLASS = "\\documentclass{article}"  # ZOP-PRE-001 on its line
PLAIN = "\\Plaintitle{\\textbf{T}}"  # ZOP-PRE-006 on its line


@pytest.fixture(autouse=True)
def no_project_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def run(files, **kw):
    return json.loads(zoplint.render(files, output="json", **kw))


def hits(rep):
    return sorted((v["file"], v["line"], v["rule_id"]) for v in rep["violations"]
                  if v["rule_id"] in ("ZOP-PRE-001", "ZOP-PRE-006", "ZOP-BIBTEX-003"))


@pytest.mark.parametrize(
    "lines, want",
    [
        # Control: both rules fire.
        ([CLASS, PLAIN], [(1, "ZOP-PRE-001"), (2, "ZOP-PRE-006")]),
        # A trailing directive silences its own line only.
        ([CLASS + " % zop-lint: ignore ZOP-PRE-001", PLAIN], [(2, "ZOP-PRE-006")]),
        ([CLASS + " % zop-lint: ignore ZOP-PRE-006", PLAIN], [(1, "ZOP-PRE-001"), (2, "ZOP-PRE-006")]),
        # A directive on a line of its own silences that line and the next.
        (["  %% ZOP-LINT: Ignore zop-pre-001, zop-pre-006", CLASS, PLAIN], [(3, "ZOP-PRE-006")]),
        (["% zop-lint: ignore", CLASS, PLAIN], [(3, "ZOP-PRE-006")]),
        (["% zop-lint: ignore this line", PLAIN, CLASS], [(3, "ZOP-PRE-001")]),
        # Not directives.
        (["\\% zop-lint: ignore", CLASS], [(2, "ZOP-PRE-001")]),
        (["% zop-lint: ignored", CLASS], [(2, "ZOP-PRE-001")]),
        (["% zop-lint: ignore-ZOP-PRE-006", CLASS], [(2, "ZOP-PRE-001")]),
    ],
)
def test_directives_in_latex(lines, want):
    rep = run([("paper.tex", "\n".join(lines) + "\n")])
    assert hits(rep) == [("paper.tex", line, rule) for line, rule in want]


BIB = "@article{k,\n  title = {X},\n}\n"  # ZOP-BIBTEX-003 on the entry's first line


def test_suppressed_rule_counts_as_passed():
    rep = run([("refs.bib", "% zop-lint: ignore ZOP-BIBTEX-003\n" + BIB)])
    assert hits(rep) == []
    assert {c["category_id"]: c["status"] for c in rep["categories"]}["bibtex"] == "PASS"


def test_directives_are_per_file():
    rep = run([("a.bib", "% zop-lint: ignore\n" + BIB), ("b.bib", "%\n" + BIB)])
    assert hits(rep) == [("b.bib", 2, "ZOP-BIBTEX-003")]


def test_directive_in_bib_file():
    bib = "@article{k,\n  title = {X},\n}\n"
    assert hits(run([("refs.bib", bib)])) == [("refs.bib", 1, "ZOP-BIBTEX-003")]
    silenced = "% zop-lint: ignore ZOP-BIBTEX-003\n" + bib
    assert hits(run([("refs.bib", silenced)])) == []


def test_hostile_comment_lines_give_a_result():
    text = ("%" * 100000 + " zop-lint\n") * 3 + ("a% zop-lint " * 20000) + "\n" + "\\%" * 50000
    zoplint.render([("paper.tex", text), ("refs.bib", text)], output="json")
