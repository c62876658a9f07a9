"""Reference rules as a caller sees them through render()."""
import json
import pathlib

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def sample(*names):
    return [(f"examples/{n}", (EXAMPLES / n).read_text(encoding="utf-8")) for n in names]


def violations(files):
    return json.loads(zoplint.render(files, output="json"))["violations"]


def test_bundled_article_gives_no_finding():
    assert violations(sample("article.tex", "refs.bib")) == []


def test_flawed_sample_trips_every_reference_rule():
    got = [(v["rule_id"], v["line"], v["suggestion"], v["fix"])
           for v in violations(sample("flawed.tex", "flawed-supplement.tex", "flawed.bib"))
           if v["rule_id"].startswith("ZOP-REFS-")]
    # The last three entries of the sample exist for these rules; Chen:2022
    # carries both a title and a note finding of ZOP-REFS-004.
    assert [g for g in got if g[1] >= 75] == [
        ("ZOP-REFS-003", 75, "Add a doi field to entry 'Chen:2022' if one is available.", None),
        ("ZOP-REFS-004", 75, "Wrap 'R' in \\proglang{R} in the title of entry 'Chen:2022'.", None),
        ("ZOP-REFS-004", 75, "Wrap 'Julia' in \\proglang{Julia} in the note field of entry 'Chen:2022'.", None),
        ("ZOP-REFS-005", 75, "Expand the journal name (e.g., 'J. Zoplin Meth.' \u2192 'Journal of Zoplin Methods').",
         None),
        ("ZOP-REFS-006", 75, "Capitalize the first word of the title.", None),
        ("ZOP-REFS-006", 83, "Capitalize the first word after ':' in the title.", None),
        ("ZOP-REFS-007", 83, "Capitalize the principal words of the journal title in entry 'Holm:2020'.", None),
        ("ZOP-REFS-001", 91, "Add a year field to entry 'Iyer:data'.", None),
        ("ZOP-REFS-006", 91, "Capitalize the principal words in the title (found lowercase: 'sensor', 'stations').",
         None),
    ]


def test_only_cited_entries_are_checked():
    bib = "@misc{cited, title = {T}}\n@misc{other, title = {T}}\n"
    found = [(v["rule_id"], v["line"]) for v in violations([("p.tex", "\\cite{CITED}\n"), ("r.bib", bib)])
             if v["rule_id"].startswith("ZOP-REFS-")]
    assert found == [("ZOP-REFS-001", 1)]
