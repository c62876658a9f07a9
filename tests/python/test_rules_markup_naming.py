"""Markup and naming rules as a caller sees them through render()."""
import json
import pathlib

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
FAMILIES = ("ZOP-MARKUP-", "ZOP-NAME-")


def findings(files):
    report = json.loads(zoplint.render(files, output="json"))
    return [(v["rule_id"], v["file"], v["line"], v["column"])
            for v in report["violations"] if v["rule_id"].startswith(FAMILIES)]


def sample(*names):
    return [(f"examples/{n}", (EXAMPLES / n).read_text(encoding="utf-8")) for n in names]


def test_bundled_article_is_clean():
    assert findings(sample("article.tex", "refs.bib")) == []


def test_flawed_sample_trips_every_rule():
    f = "examples/flawed-markup.tex"
    assert findings(sample("flawed-markup.tex", "flawed.bib")) == [
        ("ZOP-MARKUP-002", f, 6, 1),
        ("ZOP-MARKUP-004", f, 26, 1),
        ("ZOP-MARKUP-001", f, 28, 32),
        ("ZOP-MARKUP-002", f, 28, 47),
        ("ZOP-MARKUP-001", f, 29, 17),
        ("ZOP-NAME-001", f, 30, 1),
        ("ZOP-MARKUP-003", f, 31, 23),
        ("ZOP-MARKUP-003", f, 31, 59),
        ("ZOP-MARKUP-003", f, 32, 38),
        ("ZOP-MARKUP-003", f, 32, 64),
        ("ZOP-NAME-002", "examples/flawed.bib", 67, None),
    ]


def test_confidence_of_each_rule():
    report = json.loads(zoplint.render(sample("flawed-markup.tex", "flawed.bib"), output="json"))
    confidence = {v["rule_id"]: v["confidence"] for v in report["violations"] if v["rule_id"].startswith(FAMILIES)}
    assert confidence == {
        "ZOP-MARKUP-001": "medium", "ZOP-MARKUP-002": "high", "ZOP-MARKUP-003": "high",
        "ZOP-MARKUP-004": "high", "ZOP-NAME-001": "high", "ZOP-NAME-002": "high",
    }


def test_sweave_and_r_markdown_prose_report_at_the_authors_lines():
    rnw = "<<fit>>=\nx <- summary(NULL)\n@\nWe fit it in R with zoo.\n"
    rmd = "---\ntitle: \"A\"\n---\n\n```{r}\nNULL\n```\n\nWritten in R, once in FORTRAN.\n"
    assert findings([("paper.Rnw", rnw)]) == [
        ("ZOP-MARKUP-001", "paper.Rnw", 4, 14),
        ("ZOP-MARKUP-002", "paper.Rnw", 4, 21),
    ]
    assert findings([("paper.Rmd", rmd)]) == [
        ("ZOP-MARKUP-001", "paper.Rmd", 9, 12),
        ("ZOP-NAME-001", "paper.Rmd", 9, 23),
    ]
