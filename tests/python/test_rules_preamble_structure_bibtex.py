"""Preamble, structure and BibTeX rules as a caller sees them through render()."""
import json
import pathlib

import pytest

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
FAMILIES = ("ZOP-PRE-", "ZOP-STRUCT-", "ZOP-BIBTEX-")


def findings(files):
    report = json.loads(zoplint.render(files, output="json"))
    return [v for v in report["violations"] if v["rule_id"].startswith(FAMILIES)]


def sample(*names):
    return [(f"examples/{n}", (EXAMPLES / n).read_text(encoding="utf-8")) for n in names]


def test_bundled_article_is_clean_for_these_families():
    assert findings(sample("article.tex", "refs.bib")) == []


def test_flawed_sample_trips_every_rule():
    got = [
        (v["rule_id"], v["file"], v["line"], v["column"])
        for v in findings(sample("flawed.tex", "flawed-supplement.tex", "flawed.bib"))
    ]
    assert got == [
        ("ZOP-STRUCT-005", "examples/flawed-supplement.tex", 3, 23),
        ("ZOP-PRE-006", "examples/flawed-supplement.tex", 7, 1),
        ("ZOP-PRE-008", "examples/flawed-supplement.tex", 14, 1),
        ("ZOP-STRUCT-004", "examples/flawed-supplement.tex", 33, 1),
        ("ZOP-BIBTEX-002", "examples/flawed.bib", 31, None),
        ("ZOP-BIBTEX-005", "examples/flawed.bib", 38, None),
        ("ZOP-BIBTEX-003", "examples/flawed.bib", 46, None),
        ("ZOP-BIBTEX-001", "examples/flawed.bib", 51, None),
        ("ZOP-PRE-001", "examples/flawed.tex", 1, 1),
        ("ZOP-PRE-002", "examples/flawed.tex", 1, 1),
        ("ZOP-PRE-005", "examples/flawed.tex", 1, 1),
        ("ZOP-PRE-007", "examples/flawed.tex", 9, 1),
        ("ZOP-STRUCT-005", "examples/flawed.tex", 10, 4),
        ("ZOP-PRE-003", "examples/flawed.tex", 12, 1),
        ("ZOP-PRE-004", "examples/flawed.tex", 15, 1),
        ("ZOP-BIBTEX-004", "examples/flawed.tex", 23, 43),
        ("ZOP-STRUCT-001", "examples/flawed.tex", 36, 1),
        ("ZOP-STRUCT-002", "examples/flawed.tex", 41, 1),
        ("ZOP-STRUCT-006", "examples/flawed.tex", 48, 1),
        ("ZOP-STRUCT-003", "examples/flawed.tex", 50, 1),
    ]


@pytest.mark.parametrize(
    "key",
    ["plain", "it's", 'both \'"', "back\\slash", "caf\u00e9", "nb\u00a0sp", "zw\u200bsp", "tab\tin", "\x7f", "a\u2028b"],
)
def test_quoted_keys_follow_python_repr(key):
    bib = f"@misc{{{key}, title = {{A}}}}\n@misc{{{key}, title = {{B}}}}\n"
    (v,) = findings([("refs.bib", bib)])
    assert v["rule_id"] == "ZOP-BIBTEX-002"
    assert v["suggestion"] == f"Citation key {key!r} is used more than once; rename one (e.g., add a suffix 'a' / 'b')."


def test_unknown_class_options_are_listed_like_a_python_list():
    (v,) = findings([("p.tex", "\\documentclass[article, twocolumn,it's,twocolumn]{zop}\n\\Address{x}\\Abstract{y}"
                               "\\Keywords{z}")])
    options = ["twocolumn", "it's", "twocolumn"]
    assert v["suggestion"] == (
        f"Unknown zop class option(s): {options!r}. Allowed: article, codesnippet, bookreview, softwarereview "
        "(optionally with shortnames, nozop)."
    )


def test_long_author_list_is_reported_at_the_citation_or_at_the_entry():
    bib = "@misc{big, author = {A and B and C and D and E and F}}\n"
    tex = "\\documentclass[article]{zop}\nAs shown by \\citet{big}.\n"
    (v,) = [x for x in findings([("p.tex", tex), ("r.bib", bib)]) if x["rule_id"] == "ZOP-BIBTEX-004"]
    assert (v["file"], v["line"], v["column"]) == ("p.tex", 2, 13)
    (w,) = [x for x in findings([("r.bib", bib)]) if x["rule_id"] == "ZOP-BIBTEX-004"]
    assert (w["file"], w["line"], w["column"]) == ("r.bib", 1, None)
