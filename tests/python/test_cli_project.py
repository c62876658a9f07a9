"""Multi-file manuscripts, batch runs and the baseline of the `zop-lint` command."""
import json
import os

import pytest

import zoplint
from cli_support import EXAMPLES, run_cli, write_tree

ARTICLE = (EXAMPLES / "article.tex").read_text(encoding="utf-8")
REFS = (EXAMPLES / "refs.bib").read_text(encoding="utf-8")


def project(report):
    return [(v["file"], v["line"], v["rule_id"], v["suggestion"]) for v in report["violations"]
            if v["rule_id"].startswith("ZOP-PROJECT")]


def lint_json(*args, cwd, env=None):
    status, out, err = run_cli("--format", "json", *args, cwd=cwd, env=env)
    return status, (json.loads(out) if out else None), err


def test_references_are_followed_and_every_file_joins_once(tmp_path):
    body = ARTICLE.replace("\\bibliography{refs}", "\\bibliography{refs, more}")
    body = body.replace("\\section{", "\\input{sec/a}\n\\include{sec/b.tex}\n% \\input{commented}\n\\section{", 1)
    write_tree(tmp_path, {
        "main.tex": body, "refs.bib": REFS, "more.bib": "@misc{extra, title = {Extra}, year = {2020}}\n",
        "sec/a.tex": "Section a.\n\\input sec/c\n", "sec/b.tex": "Section b.\n\\input{sec/c}\n", "sec/c.tex": "c\n",
    })
    status, report, err = lint_json("main.tex", cwd=tmp_path)
    assert project(report) == [] and err == ""
    files = ["main.tex", "sec/a.tex", "sec/c.tex", "sec/b.tex", "refs.bib", "more.bib"]
    expected = zoplint.render([(f, (tmp_path / f).read_text()) for f in files], output="json")
    assert json.dumps(report) == json.dumps(json.loads(expected))
    # --no-follow lints the root alone.
    alone = lint_json("--no-follow", "main.tex", cwd=tmp_path)[1]
    assert alone == json.loads(zoplint.render([("main.tex", body)], output="json"))


def test_cycle_and_missing_targets_are_project_findings(tmp_path):
    write_tree(tmp_path, {
        "main.tex": "Text.\n\\input{a}\n\\input{missing/part}\n\\bibliography{nobib}\n",
        "a.tex": "A.\n\\input{b}\n", "b.tex": "B.\n\\input{a}\n\\input{b}\n",
    })
    status, report, _ = lint_json("main.tex", cwd=tmp_path)
    found = project(report)
    assert [(f, line, rule) for f, line, rule, _ in found] == [
        ("b.tex", 2, "ZOP-PROJECT-001"), ("b.tex", 3, "ZOP-PROJECT-001"),
        ("main.tex", 3, "ZOP-PROJECT-002"), ("main.tex", 4, "ZOP-PROJECT-002"),
    ]
    assert "a.tex -> b.tex -> a.tex" in found[0][3]
    assert "missing/part.tex" in found[2][3] and "nobib.bib" in found[3][3]
    cat = next(c for c in report["categories"] if c["category_id"] == "project")
    assert cat["status"] == "FAIL" and cat["rules_applied"] == 2 and cat["rules_passed"] == 0
    assert status == 1
    # Project findings go through the ignore list and suppression comments like any other.
    report = lint_json("--ignore", "zop-project-002", "main.tex", cwd=tmp_path)[1]
    assert {r for _, _, r, _ in project(report)} == {"ZOP-PROJECT-001"}
    write_tree(tmp_path, {"main.tex": "Text.\n\\input{missing} % zop-lint: ignore ZOP-PROJECT-002\n"})
    assert project(lint_json("main.tex", cwd=tmp_path)[1]) == []


def test_texinputs_and_bibinputs(tmp_path):
    write_tree(tmp_path, {"ms/main.tex": "Text.\n\\input{shared}\n\\bibliography{lib}\n",
                          "styles/shared.tex": "Shared.\n", "bibs/lib.bib": REFS})
    base = dict(os.environ)
    status, report, _ = lint_json("ms/main.tex", cwd=tmp_path, env=base)
    assert len(project(report)) == 2
    env = dict(base, TEXINPUTS=f"{tmp_path}/styles:", BIBINPUTS="bibs")
    status, report, _ = lint_json("ms/main.tex", cwd=tmp_path, env=env)
    assert project(report) == []


def test_references_outside_the_root_tree(tmp_path):
    write_tree(tmp_path, {"ms/main.tex": f"Text.\n\\input{{../secret}}\n\\input{{{tmp_path}/secret}}\n",
                          "secret.tex": "Secret.\n"})
    (tmp_path / "ms" / "link.tex").symlink_to(tmp_path / "secret.tex")
    with open(tmp_path / "ms" / "main.tex", "a") as f:
        f.write("\\input{link}\n")
    report = lint_json("ms/main.tex", cwd=tmp_path)[1]
    found = project(report)
    assert [line for _, line, _, _ in found] == [2, 3, 4]
    assert all("outside the manuscript's directory" in s and "--allow-outside-root" in s for *_, s in found)
    assert project(lint_json("--allow-outside-root", "ms/main.tex", cwd=tmp_path)[1]) == []


def test_deep_chain_and_symlink_loop(tmp_path):
    n = 1000
    write_tree(tmp_path, {f"c{i}.tex": f"Part {i}.\n\\input{{c{i + 1}}}\n" for i in range(n)})
    write_tree(tmp_path, {f"c{n}.tex": "End.\n\\input{c0}\n"})
    report = lint_json("c0.tex", cwd=tmp_path)[1]
    assert [(f, r) for f, _, r, _ in project(report)] == [(f"c{n}.tex", "ZOP-PROJECT-001")]
    os.symlink("loop_b.tex", tmp_path / "loop_a.tex")
    os.symlink("loop_a.tex", tmp_path / "loop_b.tex")
    write_tree(tmp_path, {"m.tex": "M.\n\\input{loop_a}\n"})
    status, report, _ = lint_json("m.tex", cwd=tmp_path)
    assert [r for _, _, r, _ in project(report)] == ["ZOP-PROJECT-001"]


def test_batch_lints_each_manuscript_of_a_directory(tmp_path):
    write_tree(tmp_path, {
        "in/one/main.tex": ARTICLE, "in/one/refs.bib": REFS,
        "in/two/paper.tex": "Two.\n\\input{body}\n", "in/two/body.tex": "Body.\n",
        "in/broken/x.tex": b"\\documentclass{zop}\n\xe9\n",
    })
    status, out, err = run_cli("batch", "in", "--output-dir", "out", "--format", "json", "--jobs", "2", cwd=tmp_path)
    assert status == 2  # the broken manuscript
    summary = json.loads((tmp_path / "out" / "summary.json").read_text())
    rows = {m["manuscript"]: m for m in summary["manuscripts"]}
    assert sorted(rows) == ["in/broken/x.tex", "in/one/main.tex", "in/two/paper.tex"]
    assert rows["in/broken/x.tex"]["report"] is None and "not valid UTF-8" in rows["in/broken/x.tex"]["problems"][0]
    one = json.loads((tmp_path / "out" / rows["in/one/main.tex"]["report"]).read_text())
    files = [("in/one/main.tex", ARTICLE), ("in/one/refs.bib", REFS)]
    assert one == json.loads(zoplint.render(files, output="json"))
    assert rows["in/two/paper.tex"]["report"] == "two__paper.tex.json"
    assert "in/two/paper.tex" in out and "in/broken/x.tex" in out


def test_baseline_round_trip(tmp_path):
    flawed = (EXAMPLES / "flawed.tex").read_text(encoding="utf-8")
    write_tree(tmp_path, {"p.tex": flawed, "q.tex": flawed})
    status, _, err = run_cli("--update-baseline", "--baseline", "base.json", "p.tex", "q.tex", cwd=tmp_path)
    assert status == 0 and "findings written to base.json" in err
    stored = json.loads((tmp_path / "base.json").read_text())
    assert stored["version"] == 1 and stored["ruleset_version"] == zoplint.version()["rulesetVersion"]
    total = len(stored["findings"])
    status, report, _ = lint_json("--baseline", "base.json", "p.tex", "q.tex", cwd=tmp_path)
    assert status == 0 and report["violations"] == []
    assert report["baseline"] == {"path": "base.json", "ruleset_version": stored["ruleset_version"],
                                  "matched": total, "stale": 0, "unevaluated": 0}
    # Lines inserted below the preamble keep every finding matched.
    lines = flawed.split("\n")
    at = next(i for i, l in enumerate(lines) if l.startswith("\\begin{document}")) + 1
    write_tree(tmp_path, {"p.tex": "\n".join(lines[:at] + ["Inserted.", "", "More."] + lines[at:])})
    report = lint_json("--baseline", "base.json", "p.tex", "q.tex", cwd=tmp_path)[1]
    assert report["violations"] == [] and report["baseline"]["matched"] == total
    # A fixed finding is stale; the entries of a file not in the run are unevaluated.
    struct = [f for f in stored["findings"] if f["file"] == "p.tex" and f["rule_id"] == "ZOP-STRUCT-005"]
    assert struct
    fixed = (tmp_path / "p.tex").read_text().replace("\\and", "\\And")
    write_tree(tmp_path, {"p.tex": fixed})
    base = lint_json("--baseline", "base.json", "p.tex", cwd=tmp_path)[1]["baseline"]
    per_file = total // 2
    assert base["stale"] == len(struct) and base["unevaluated"] == per_file
    assert base["matched"] == per_file - len(struct)
    # The terminal report says so.
    out = run_cli("--baseline", "base.json", "p.tex", cwd=tmp_path)[1]
    assert f"Baseline: {per_file - len(struct)} findings hidden by base.json ({len(struct)} stale, {per_file} unevaluated)" in out


@pytest.mark.parametrize("text, reason", [
    ("[]", "the top level is not a JSON object"),
    ('{"version": 2, "findings": []}', "format version 2"),
    ('{"version": 1}', 'no "findings" array'),
    ('{"version": 1, "findings": [{"file": "p.tex"}]}', 'findings[0] has no string "rule_id"'),
    ('{"version": 1, "findings": [', "not a baseline file"),
])
def test_invalid_baseline(tmp_path, text, reason):
    write_tree(tmp_path, {"p.tex": ARTICLE, "base.json": text})
    status, out, err = run_cli("--baseline", "base.json", "p.tex", cwd=tmp_path)
    assert status == 2 and out == "" and reason in err and err.startswith("zop-lint: error: base.json:")
    status, _, err = run_cli("--baseline", "absent.json", "p.tex", cwd=tmp_path)
    assert status == 2 and "cannot read the baseline" in err
