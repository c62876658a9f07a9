"""Cross-reference rules as a caller sees them through render()."""
import json
import pathlib

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def findings(files):
    report = json.loads(zoplint.render(files, output="json"))
    return [(v["rule_id"], v["file"], v["line"], v["column"])
            for v in report["violations"] if v["rule_id"].startswith("ZOP-XREF-")]


def sample(*names):
    return [(f"examples/{n}", (EXAMPLES / n).read_text(encoding="utf-8")) for n in names]


def test_bundled_article_is_clean():
    assert findings(sample("article.tex", "refs.bib")) == []


def test_flawed_sample_trips_every_rule():
    f = "examples/flawed-xref.tex"
    assert findings(sample("flawed-xref.tex")) == [
        ("ZOP-XREF-001", f, 28, 32),
        ("ZOP-XREF-003", f, 28, 46),
        ("ZOP-XREF-002", f, 29, 33),
        ("ZOP-XREF-002", f, 30, 5),
        ("ZOP-XREF-007", f, 30, 27),
        ("ZOP-XREF-004", f, 36, 1),
        ("ZOP-XREF-004", f, 41, 1),
        ("ZOP-XREF-005", f, 52, 1),
        ("ZOP-XREF-006", f, 62, 1),
        ("ZOP-XREF-005", f, 66, 1),
    ]


def test_labels_are_referenced_across_the_documents_of_a_run():
    main = "\\begin{equation}\\label{eq:a} x \\end{equation}\n" \
           "\\begin{figure}\\caption{A.}\\label{fig:a}\\end{figure}\n"
    assert findings([("main.tex", main)]) == [("ZOP-XREF-004", "main.tex", 1, 1), ("ZOP-XREF-005", "main.tex", 2, 1)]
    assert findings([("main.tex", main), ("appendix.tex", "Equation~\\ref{eq:a}, Figure~\\ref{fig:a}.")]) == []
    rmd = "---\ntitle: x\n---\n\nAs Equation~\\ref{eq:a} and Figure~\\ref{fig:a} show.\n"
    assert findings([("main.tex", main), ("notes.Rmd", rmd)]) == []


def test_sweave_findings_land_on_the_authors_lines():
    rnw = ("\\documentclass[article]{zop}\n\\begin{document}\n"
           "<<fit, echo=TRUE>>=\nfit <- lm(y ~ x)\n# see Figure 3\n@\n"
           "The fit is shown in Figure 2 and Fig.~\\ref{fig:a}.\n\\end{document}\n")
    assert findings([("paper.Rnw", rnw)]) == [
        ("ZOP-XREF-001", "paper.Rnw", 7, 21),
        ("ZOP-XREF-007", "paper.Rnw", 7, 39),
    ]


def test_markdown_findings_land_on_the_authors_lines():
    rmd = ("---\ntitle: Smoothing\noutput: pdf_document\n---\n\n"
           "```{r}\nplot(1:3)\n```\n\n"
           "See Subsection 2.1 and Table 4\nfor details.\n\n"
           "Minimise (\\ref{eq:loss}) first.\n")
    assert findings([("paper.Rmd", rmd)]) == [
        ("ZOP-XREF-003", "paper.Rmd", 10, 5),
        ("ZOP-XREF-001", "paper.Rmd", 10, 24),
        ("ZOP-XREF-002", "paper.Rmd", 13, 11),
    ]
