"""Mathematical-notation, house-style and abbreviation rules as a caller sees them through render()."""
import json
import pathlib

import pytest

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
FAMILIES = ("ZOP-OPER-", "ZOP-HOUSE-", "ZOP-ABBR-")


def violations(files):
    report = json.loads(zoplint.render(files, output="json"))
    return [v for v in report["violations"] if v["rule_id"].startswith(FAMILIES)]


def findings(files):
    return [(v["rule_id"], v["file"], v["line"], v["column"]) for v in violations(files)]


def sample(*names):
    return [(f"examples/{n}", (EXAMPLES / n).read_text(encoding="utf-8")) for n in names]


def test_bundled_article_is_clean():
    assert findings(sample("article.tex", "refs.bib")) == []


def test_flawed_sample_trips_every_rule():
    f = "examples/flawed-notation.tex"
    assert findings(sample("flawed-notation.tex", "flawed.bib")) == [
        ("ZOP-HOUSE-003", f, 3, 1),
        ("ZOP-HOUSE-003", f, 4, 1),
        ("ZOP-OPER-004", f, 5, 1),
        ("ZOP-ABBR-001", f, 32, 21),
        ("ZOP-HOUSE-001", f, 32, 51),
        ("ZOP-HOUSE-001", f, 33, 25),
        ("ZOP-OPER-001", f, 34, 1),
        ("ZOP-OPER-002", f, 38, 40),
        ("ZOP-OPER-003", f, 40, 1),
        ("ZOP-OPER-004", f, 44, 7),
        ("ZOP-OPER-004", f, 44, 40),
        ("ZOP-OPER-004", f, 45, 2),
        ("ZOP-OPER-004", f, 45, 49),
        ("ZOP-HOUSE-002", "examples/flawed.bib", 58, None),
    ]


RNW = ("\\documentclass[article]{zop}\n\\usepackage{graphicx}\n\\begin{document}\n"
       "<<fit, echo=TRUE>>=\nfit <- lm(y ~ x)\n@\n"
       "The p-value of the U.S.A. data, e.g. here, uses $X^T X$ and $Var(x)$.\nText\n\n"
       "\\begin{equation}\nx = 1\n\\end{equation}\n\\end{document}\n")

RMD = ("---\ntitle: Smoothing\noutput: pdf_document\n---\n\n"
       "```{r}\nplot(1:3)\n```\n\n"
       "The p-value of the U.S.A. data,\ne.g. here, uses $X^T X$ and $Var(x)$.\n")


def test_sweave_findings_land_on_the_authors_lines():
    f = "paper.Rnw"
    assert findings([(f, RNW)]) == [
        ("ZOP-HOUSE-003", f, 2, 1),
        ("ZOP-OPER-001", f, 7, 5),
        ("ZOP-ABBR-001", f, 7, 20),
        ("ZOP-HOUSE-001", f, 7, 33),
        ("ZOP-OPER-002", f, 7, 51),
        ("ZOP-OPER-004", f, 7, 62),
        ("ZOP-OPER-003", f, 10, 1),
    ]


def test_markdown_findings_land_on_the_authors_lines():
    f = "paper.Rmd"
    assert findings([(f, RMD)]) == [
        ("ZOP-OPER-001", f, 10, 5),
        ("ZOP-ABBR-001", f, 10, 20),
        ("ZOP-HOUSE-001", f, 11, 1),
        ("ZOP-OPER-002", f, 11, 19),
        ("ZOP-OPER-004", f, 11, 30),
    ]


def test_prob_in_one_document_changes_the_verdict_in_another():
    main = ("main.tex", "$P(X) + P(X | Y)$\n")
    assert [c for (_, _, _, c) in findings([main])] == [2, 9]
    assert [c for (_, _, _, c) in findings([main, ("notes.Rmd", "---\ntitle: x\n---\n\nUse $\\Prob(A)$.\n")])] == [9]


EQ = "\\begin{equation}x\\end{equation}"


@pytest.mark.parametrize(
    "text, want",
    [
        # A megabyte of "e.g." in one line; the commas keep the report small.
        ("e.g., " * 170000 + "e.g. x", {"ZOP-HOUSE-001": 1}),
        ("A." * 500000, {"ZOP-ABBR-001": 1}),
        ("Smith J.R. (2010) " * 60000, {}),
        (EQ + "\n" * 100000 + EQ, {}),
        # The last gap is one empty line: a break after the second display and before the third.
        (EQ + "\n \t" * 100000 + EQ + "\n\n" + EQ, {"ZOP-OPER-003": 2}),
        ("\\Prob $" + "P(" * 100000 + ")" * 100000 + "$", {}),
        ("$" + " " * 1000000 + "X^T " * 1000 + "$", {"ZOP-OPER-002": 1000}),
    ],
    ids=["eg-line", "capitals-run", "initials", "blank-lines", "blank-lines-with-blanks", "nested-brackets",
         "carets-after-blanks"],
)
def test_hostile_inputs(text, want):
    got = {}
    for v in violations([("h.tex", text)]):
        got[v["rule_id"]] = got.get(v["rule_id"], 0) + 1
    assert got == want
