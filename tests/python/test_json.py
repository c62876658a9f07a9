"""The JSON report: Python's own json.dumps layout, byte for byte."""
import json
import pathlib

import pytest

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture(autouse=True)
def _no_project_config(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


def python_dumps(text):
    return json.dumps(json.loads(text), indent=2, sort_keys=True, ensure_ascii=True) + "\n"


def example_sources():
    return [(str(p.name), p.read_text(encoding="utf-8")) for p in (EXAMPLES / "article.tex", EXAMPLES / "refs.bib")]


@pytest.mark.parametrize(
    "files",
    [
        [],
        [("paper.tex", "")],
        [("refs.bib", "@article{k, title={x}}")],
        [("notes.Rmd", "---\ntitle: x\n---\n\nSome *prose* with `code`.\n\n```{r}\n1 + 1\n")],
        [("s.Rnw", "<<>>=\nx <- 1\n@\n\\Sexpr{x}\n")],
        pytest.param(None, id="examples"),
    ],
)
def test_output_is_what_python_would_write(files):
    out = zoplint.render(example_sources() if files is None else files, output="json")
    assert out == python_dumps(out)
    assert out.endswith("}\n") and not out.endswith("\n\n")
    assert out.isascii()


HOSTILE = [
    'say "hi"',
    "back\\slash \\n not a newline",
    "\n\r\t\b\f",
    "".join(chr(c) for c in range(0x20)),
    "\x7f",
    "na\u00efve \u201cquote\u201d",
    "\U0001f600 and \U0010ffff",
    "/solidus/ <tag> &amp;",
    "\u2028\u2029\ufeff",
]


@pytest.mark.parametrize("text", HOSTILE)
def test_strings_are_escaped_like_python(text):
    # The journal identifier flows unchanged into the report.
    out = zoplint.render([], output="json", journal=text)
    assert out == python_dumps(out)
    assert json.loads(out)["journal_id"] == text
    assert '"journal_id": ' + json.dumps(text) + ",\n" in out


@pytest.mark.parametrize("text, seen", [("\ud800", "\ufffd"), ("a\udfffb", "a\ufffdb"), ("\ud83d\ude00", "\ufffd\ufffd"),
                                        # U+D55C is encoded as ED 95 9C, the lead byte of a surrogate's encoding
                                        ("\ud55c\ud800\ud55c\ud7ff", "\ud55c\ufffd\ud55c\ud7ff"), ("x\udbff", "x\ufffd")])
def test_lone_surrogates_arrive_as_replacement_characters(text, seen):
    out = zoplint.render([("p\udc80.tex", text)], output="json", journal=text)
    assert json.loads(out)["journal_id"] == seen
    assert out == python_dumps(out)


def test_hostile_paths_survive_into_findings():
    name = 'dir "x"\\\t\x7f\U0001f600.tex'
    out = zoplint.render([(name, "\\documentclass{article}\nSee Fig. 1.\n")], output="json")
    assert out == python_dumps(out)
    assert all(v["file"] == name for v in json.loads(out)["violations"])


def test_document_shape():
    out = zoplint.render([("paper.tex", "")], output="json")
    rep = json.loads(out)
    assert sorted(rep) == [
        "baseline", "categories", "compliance_percentage", "coverage", "journal_id",
        "rule_set", "skipped_rules", "tool_version", "violations",
    ]
    assert rep["tool_version"] == "1.2.0"
    assert rep["journal_id"] == "zop"
    assert rep["baseline"] is None
    assert '  "skipped_rules": [],\n' in out
    assert isinstance(rep["compliance_percentage"], float)
    assert rep["rule_set"] == {
        "fingerprint": "sha256:e9715b94cfb8d199fcce76c4fb17862a35ebcae4ada77c41cd3db08267aceab5",
        "guide_source": "zop.cls 3.3 (2021-05-23)",
        "recall": {
            "corpus_hash": "70951d5371df0734", "fn": 380, "min_plants": 10, "papers": 17,
            "percent": 81, "run_timestamp": "2026-09-09T19:13:46Z", "tp": 1587,
        },
        "version": "2026-09-07",
    }
    assert rep["coverage"]["counts"] == {"checked": 76, "not_checked": 5, "out_of_scope": 64, "partial": 4}
    assert [(i["status"], i["id"]) for i in rep["coverage"]["items"]] == [
        ("not_checked", "SG-010"), ("not_checked", "SG-024"), ("not_checked", "SG-041"),
        ("not_checked", "SG-043"), ("not_checked", "TEX-023"),
        ("partial", "SG-008"), ("partial", "SG-013"), ("partial", "SG-017"), ("partial", "SG-022"),
    ]
    tex023 = rep["coverage"]["items"][4]
    assert tex023["source"] == "article_tex" and tex023["section"] == "article.tex:291"
    assert tex023["reason"].startswith("implementable and no longer deferred (.Rnw shipped 2026-07)")
    assert tex023["reason"].endswith("Needs a provenance flag on the envelope")
    assert "\\u2014" in out  # the em dash of a directive note, escaped


def test_finding_objects_carry_catalogue_data():
    tex = "\\documentclass{article}\n\\begin{document}\nSee Fig. 2.\n\\end{document}\n"
    bib = "@article{x, title = {a lowercase title}}\n@article{x, year = 2000}\n"
    rep = json.loads(zoplint.render([("p.tex", tex), ("r.bib", bib), ("m.Rmd", "```{r}\nx\n")], output="json"))
    for v in rep["violations"]:
        assert sorted(v) == [
            "column", "confidence", "file", "fix", "guide_section", "guide_url", "line",
            "message", "rule_id", "severity", "suggestion",
        ]
        assert v["fix"] is None
        if v["rule_id"] == "ZOP-PARSE-000":
            assert (v["guide_section"], v["guide_url"], v["confidence"]) == ("", None, "high")
        else:
            assert v["guide_url"].startswith("https://")
            assert v["guide_section"].startswith("\u00a7")
            assert v["confidence"] in ("high", "medium")
