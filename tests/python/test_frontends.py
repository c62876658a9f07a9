"""What the front ends show through the JSON report: parse findings and their
row, R Markdown line mapping, Sweave line keeping, BibTeX records, intake."""

import json

import pytest

import zoplint

PARSE = "ZOP-PARSE-000"
# The line-mapping tests observe prose through ZOP-TYPO-003.
needs_typo = pytest.mark.xfail(strict=False, reason="typography rules not landed")
YAML_WARNING = "Malformed YAML frontmatter (ignored): "


def report(files):
    return json.loads(zoplint.render(files, output="json"))


def findings(rep, rule_id=None):
    return [
        (v["file"], v["line"], v["column"], v["severity"], v["message"])
        for v in rep["violations"]
        if rule_id is None or v["rule_id"] == rule_id
    ]


def parse_row(rep):
    rows = [c for c in rep["categories"] if c["category_id"] == "parse"]
    return rows[0] if rows else None


# A paragraph whose second line holds a footnote inside a table: one
# ZOP-TYPO-003 finding at the backslash of \footnote.
TABLE_FOOTNOTE = "Some prose.\n  \\begin{table}\\footnote{a}\\end{table}"
FOOTNOTE_COLUMN = 3 + len("\\begin{table}")


# ---- parse findings and their row -------------------------------------------


@pytest.mark.parametrize(
    "text, expected",
    [
        ("---\ntitle: x\n---\n\nText.\n", []),
        ("---\ndate: !r Sys.Date()\n---\nText.\n", []),
        ("---\ntitle: x\n\nText.\n", [(1, "error", "Unterminated YAML frontmatter.")]),
        ("A.\n\nB.\n\n\n\n```{r}\nx <- 1\n", [(7, "error", "Unterminated fenced code block.")]),
        ("```\nx\n```\n\n~~~\n```{r}\n", [(6, "error", "Unterminated fenced code block.")]),
        ("Text.\r```\rx\r", [(2, "error", "Unterminated fenced code block.")]),
        ("a\u2028b\u2029```\n", [(3, "error", "Unterminated fenced code block.")]),
    ],
)
def test_structural_parse_findings(text, expected):
    rep = report([("m.Rmd", text)])
    got = [(line, sev, msg) for (_, line, col, sev, msg) in findings(rep, PARSE)]
    assert got == expected
    assert all(col is None for (_, _, col, _, _) in findings(rep, PARSE))


BROKEN_HEADER = "---\ntitle: [unclosed\n---\n\n" + TABLE_FOOTNOTE + "\n"


def test_malformed_yaml_warning():
    rep = report([("paper.Rmd", BROKEN_HEADER)])
    parse = [v for v in rep["violations"] if v["rule_id"] == PARSE]
    assert len(parse) == 1
    v = parse[0]
    assert (v["file"], v["line"], v["column"], v["severity"]) == ("paper.Rmd", 1, None, "warning")
    assert v["message"].startswith(YAML_WARNING)
    assert len(v["message"]) > len(YAML_WARNING)
    assert (v["suggestion"], v["fix"], v["guide_section"], v["guide_url"], v["confidence"]) == (
        None, None, "", None, "high")


@needs_typo
def test_prose_after_malformed_yaml_is_still_checked():
    rep = report([("paper.Rmd", BROKEN_HEADER)])
    assert [(f, line, col) for (f, line, col, _, _) in findings(rep, "ZOP-TYPO-003")] == [
        ("paper.Rmd", 6, FOOTNOTE_COLUMN)]


@pytest.mark.parametrize(
    "header",
    [
        "title: [a, b",
        "title: {a: b",
        "\tkey: value",
        "a: 1\n b: 2",
        "a: *undefined",
        "a: \"open",
        "x: " + "[" * 100000,
    ],
)
def test_malformed_yaml_headers(header):
    rep = report([("m.Rmd", "---\n" + header + "\n---\nText.\n")])
    got = findings(rep, PARSE)
    assert [(line, sev) for (_, line, _, sev, _) in got] == [(1, "warning")]
    assert got[0][4].startswith(YAML_WARNING)


@pytest.mark.parametrize(
    "header",
    ["title: x\nauthor:\n  - A\n  - B", "a: &x 1\nb: *x", "date: !r Sys.Date()", "# comment", "   "],
)
def test_valid_yaml_headers(header):
    assert findings(report([("m.Rmd", "---\n" + header + "\n---\nText.\n")]), PARSE) == []


def test_parse_row():
    rep = report([("m.Rmd", "---\ntitle: x\n")])
    row = parse_row(rep)
    assert row == {
        "category_id": "parse",
        "title": "Parse errors",
        "status": "FAIL",
        "rules_applied": 0,
        "rules_passed": 0,
        "recall": {"state": "unmeasured", "tp": 0, "fn": 0, "percent": None},
    }
    assert rep["categories"][-1] == row
    assert [c["category_id"] for c in rep["categories"]].count("parse") == 1


def test_no_parse_row_without_parse_findings():
    rep = report([("m.Rmd", "Text.\n"), ("p.tex", "x"), ("r.bib", "@misc{k}"), ("s.Rnw", "<<>>=\nx\n")])
    assert parse_row(rep) is None


def test_parse_findings_of_several_files_in_report_order():
    rep = report([("b.Rmd", "```\n"), ("a.Rmd", "---\nx: [\n---\n\n```\n")])
    assert [(f, line, sev) for (f, line, _, sev, _) in findings(rep, PARSE)] == [
        ("a.Rmd", 1, "warning"), ("a.Rmd", 5, "error"), ("b.Rmd", 1, "error")]


# ---- R Markdown line mapping ------------------------------------------------


@needs_typo
@pytest.mark.parametrize(
    "before, first_line",
    [
        ("", 1),
        ("---\ntitle: x\n---\n\n", 5),
        ("Intro.\n\n```{r}\nx <- 1\n```\n\n", 7),
        ("# Heading\n", 2),
        ("Para one.\n\n\n", 4),
        ("a\r\nb\r\n\r\n", 4),
        ("a\rb\r\r", 4),
        ("x\x0by\x0c\x1c\x85\u2028\n", 7),
    ],
)
def test_rmd_findings_map_to_file_lines(before, first_line):
    rep = report([("doc.Rmd", before + TABLE_FOOTNOTE + "\n")])
    got = [(line, col) for (_, line, col, _, _) in findings(rep, "ZOP-TYPO-003")]
    assert got == [(first_line + 1, FOOTNOTE_COLUMN)]


@pytest.mark.parametrize(
    "masked",
    [
        "`\\begin{table}\\footnote{a}\\end{table}`",
        "<!-- \\begin{table}\\footnote{a}\\end{table} -->",
        "**\\begin{table}\\footnote{a}\\end{table}**",
        "`r \\begin{table}\\footnote{a}\\end{table}`",
    ],
)
def test_rmd_blanked_spans_are_not_checked(masked):
    rep = report([("doc.Rmd", "Text " + masked + " end.\n")])
    assert findings(rep, "ZOP-TYPO-003") == []


def test_rmd_code_chunks_and_headings_are_not_prose():
    text = "```{r}\n" + TABLE_FOOTNOTE + "\n```\n# \\begin{table}\\footnote{a}\\end{table}\n"
    assert findings(report([("doc.Rmd", text)]), "ZOP-TYPO-003") == []


# ---- Sweave -----------------------------------------------------------------


@needs_typo
def test_rnw_lines_are_kept():
    text = (
        "\\documentclass{article}\n"
        "<<setup, echo=FALSE>>=\n\\begin{table}\\footnote{no}\\end{table}\n@\n"
        "<<show>>=\nx <- \"\\\\begin{table}\\\\footnote{no}\\\\end{table}\"\n@\n"
        "Value \\Sexpr{mean(x)}.\n"
        "\\begin{table}\\footnote{a}\\end{table}\n"
    )
    rep = report([("paper.Rnw", text)])
    assert [(f, line, col) for (f, line, col, _, _) in findings(rep, "ZOP-TYPO-003")] == [("paper.Rnw", 9, 14)]


# ---- BibTeX -----------------------------------------------------------------

BIB = """@string{jn = "Journal"}
@article{a, author = {X}, title = {T}, journal = jn, year = 2020}
@article{a, author = {Y}, title = {U}, journal = jn, year = 2021}
@misc{b, title = {A}, TITLE = {B}, Year = 1, year = 2}
@comment{@article{c}}
@article(d, author = "A \\"B\\"", title = "T")
@misc{, note = {n}}
@book{e, title = {T}
"""


def test_bib_records_reach_the_rules():
    rep = report([("refs.bib", BIB)])
    got = sorted((v["rule_id"], v["line"], v["column"], v["suggestion"])
                 for v in rep["violations"] if v["rule_id"].startswith("ZOP-BIBTEX-00")
                 and v["rule_id"] != "ZOP-BIBTEX-004")
    assert got == [
        ("ZOP-BIBTEX-001", 7, None, "Give this entry a non-empty citation key."),
        ("ZOP-BIBTEX-002", 3, None,
         "Citation key 'a' is used more than once; rename one (e.g., add a suffix 'a' / 'b')."),
        ("ZOP-BIBTEX-003", 6, None, "Entry type 'article' is missing required field(s): journal / year."),
        ("ZOP-BIBTEX-005", 4, None,
         "Remove the duplicate field(s) title, year in entry 'b'; BibTeX keeps only the first occurrence "
         "and silently drops the rest."),
    ]


@pytest.mark.parametrize(
    "text",
    ["@" * 100000, "@{" * 50000, "@a(k,t={)" * 10000, "{" * 100000, "\x00@misc{\x00}", "@misc{k, t = \"\\\"}"],
)
def test_bib_hostile_input(text):
    rep = report([("refs.bib", text)])
    assert parse_row(rep) is None


# ---- hostile R Markdown and Sweave ---------------------------------------------


@pytest.mark.parametrize(
    "text",
    [
        "`" * 100000,
        "*" * 100000,
        "*a " * 50000,
        "<!--" * 50000,
        "<http://" * 20000,
        "](x" * 50000,
        "\x00" * 1000,
        "\r" * 100000,
        "---\n" + "x: " + "{" * 100000 + "\n---\n",
    ],
)
def test_rmd_hostile_input(text):
    report([("h.Rmd", text)])


@pytest.mark.parametrize("text", ["<<>>=\n" * 100000, "\\Sexpr{" * 50000, "<<>>=\r" * 1000, "\x00<<>>=\n\x00\n@\n"])
def test_rnw_hostile_input(text):
    report([("h.Rnw", text)])


# ---- intake -----------------------------------------------------------------


def test_byte_order_mark_is_dropped():
    rep = report([("p.tex", "\ufeff\\documentclass{article}\n")])
    cols = [(line, col) for (_, line, col, _, _) in findings(rep, "ZOP-PRE-001")]
    assert cols == [(1, 1)]


def test_byte_order_mark_elsewhere_stays():
    rep = report([("p.tex", "\n\ufeff\\documentclass{article}\n")])
    cols = [(line, col) for (_, line, col, _, _) in findings(rep, "ZOP-PRE-001")]
    assert cols == [(2, 2)]


def test_rmd_only_run_kinds():
    rep = report([("b.rMd", "Text.\n")])
    reasons = {s["reason"] for s in rep["skipped_rules"]}
    assert reasons == {"format mismatch (rule formats=['rnw', 'tex']; inputs=['rmd'])"}


@pytest.mark.parametrize(
    "path, name",
    [("notes.md", "notes.md"), ("a/b/c.Rmdx", "c.Rmdx"), ("x.bib ", "x.bib "), ("C:\\dir\\a.txt", "C:\\dir\\a.txt")],
)
def test_unsupported_extension_rejects_whole_call(path, name):
    with pytest.raises(ValueError) as e:
        zoplint.render([("m.Rmd", "```\n"), (path, "")], output="json")
    assert str(e.value) == (
        f"unsupported file extension: '{name}'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd (case-insensitive)."
    )
