"""Citation and capitalisation rules as a caller sees them through render()."""
import json
import pathlib

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def findings(files):
    report = json.loads(zoplint.render(files, output="json"))
    return [(v["rule_id"], v["file"], v["line"], v["column"])
            for v in report["violations"] if v["rule_id"].startswith(("ZOP-CITE-", "ZOP-CAP-"))]


def sample(*names):
    return [(f"examples/{n}", (EXAMPLES / n).read_text(encoding="utf-8")) for n in names]


def test_bundled_article_is_clean():
    assert findings(sample("article.tex", "refs.bib")) == []


def test_flawed_sample_trips_every_rule():
    f = "examples/flawed-citations.tex"
    assert findings(sample("flawed-citations.tex", "refs.bib")) == [
        ("ZOP-CAP-001", f, 6, 1),
        ("ZOP-CAP-004", f, 14, 1),
        ("ZOP-CITE-004", f, 28, 40),
        ("ZOP-CAP-002", f, 31, 1),
        ("ZOP-CITE-003", f, 33, 28),
        ("ZOP-CITE-003", f, 34, 6),
        ("ZOP-CITE-004", f, 35, 9),
        ("ZOP-CITE-002", f, 43, 1),
    ]


def test_first_mention_is_first_across_the_documents_of_a_run():
    cited = "We use \\pkg{xts} \\citep{xts}.\n"
    uncited = "Again \\pkg{xts}.\n"
    assert findings([("a.tex", cited), ("b.tex", uncited)]) == []
    assert findings([("a.tex", uncited), ("b.tex", cited)]) == [("ZOP-CITE-002", "a.tex", 1, 7)]
    # LaTeX inputs come before R Markdown segments, whatever the order of the list.
    rmd = "---\ntitle: x\n---\n\nAgain \\pkg{xts}.\n"
    assert findings([("notes.Rmd", rmd), ("main.tex", cited)]) == []
    assert findings([("notes.Rmd", "---\ntitle: x\n---\n\n" + cited), ("main.tex", uncited)]) == [
        ("ZOP-CITE-002", "main.tex", 1, 7)]


def test_title_may_start_with_a_package_named_anywhere_in_the_run():
    title = "\\title{tsbox: Tools for Time Series}\n"
    assert findings([("main.tex", title)]) == [("ZOP-CAP-001", "main.tex", 1, 1)]
    assert findings([("main.tex", title), ("software.tex", "We use \\pkg{tsbox} \\citep{tsbox}.")]) == []


def test_markdown_findings_land_on_the_authors_lines():
    rmd = ("---\ntitle: Seasonal adjustment\noutput: pdf_document\n---\n\n"
           "We use \\pkg{zoo} [@zoo].\n\n"
           "```{r}\nlibrary(xts)\n```\n\n"
           "Then \\pkg{mgcv}, written by Wood (2017), and\n\\pkg{xts} with a mail to maintainer@xts.org.\n\n"
           "See (Wood, 2017) and (\\cite{wood}).\n")
    assert findings([("paper.Rmd", rmd)]) == [
        ("ZOP-CITE-004", "paper.Rmd", 15, 5),
        ("ZOP-CITE-003", "paper.Rmd", 15, 23),
    ]
    # Without the written-out citation both packages of that paragraph are
    # uncited: an @ inside an e-mail address cites nothing.
    assert findings([("paper.Rmd", rmd.replace("Wood (2017)", "Simon Wood"))])[:2] == [
        ("ZOP-CITE-002", "paper.Rmd", 12, 6),
        ("ZOP-CITE-002", "paper.Rmd", 13, 1),
    ]


def test_sweave_findings_land_on_the_authors_lines():
    rnw = ("\\documentclass[article]{zop}\n\\begin{document}\n"
           "<<fit, echo=TRUE>>=\nfit <- lm(y ~ x)  # (Smith, 2020)\n@\n"
           "We use \\pkg{zoo}.\n\\section{Fitting Linear Models}\n"
           "\\Keywords{Time Series}\n\\end{document}\n")
    assert findings([("paper.Rnw", rnw)]) == [
        ("ZOP-CITE-002", "paper.Rnw", 6, 8),
        ("ZOP-CAP-002", "paper.Rnw", 7, 1),
        ("ZOP-CAP-004", "paper.Rnw", 8, 1),
    ]
