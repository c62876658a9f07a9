"""The `zop-lint` command, driven as a subprocess."""
import json
import re
import shutil

import pytest

import zoplint
from cli_support import EXAMPLES, run_cli, write_tree

CLEAN_TEX = "\\documentclass[article]{zop}\n\\begin{document}\nPlain text.\n\\end{document}\n"


@pytest.fixture
def samples(tmp_path, monkeypatch):
    """The bundled samples copied into an empty working directory (no configuration file)."""
    for name in ("article.tex", "refs.bib", "flawed.tex", "flawed-supplement.tex", "flawed.bib"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    monkeypatch.chdir(tmp_path)
    return tmp_path


def module_render(paths, cwd, **kw):
    return zoplint.render([(p, (cwd / p).read_text(encoding="utf-8")) for p in paths], **kw)


FORMATS = [("json", "json"), ("sarif", "sarif"), ("html", "html"), ("terminal", None)]


@pytest.mark.parametrize("fmt, output", FORMATS)
@pytest.mark.parametrize("extra", [[], ["--reviewer"], ["--ignore", "ZOP-CODE-003,ZOP-PRE-001", "--min-confidence", "high"]])
def test_report_equals_module(samples, fmt, output, extra):
    paths = ["flawed.tex", "flawed-supplement.tex", "flawed.bib"]
    status, out, _ = run_cli("--no-follow", "--format", fmt, *extra, *paths, cwd=samples)
    kw = {"output": output}
    if "--reviewer" in extra:
        kw["mode"] = "reviewer"
    if "--ignore" in extra:
        kw.update(ignore_rules="ZOP-CODE-003,ZOP-PRE-001", min_confidence="high")
    assert out == module_render(paths, samples, **kw)
    assert status == 1


def test_exit_statuses(samples):
    assert run_cli("article.tex", "refs.bib", cwd=samples)[0] == 0
    assert run_cli("flawed.tex", cwd=samples)[0] == 1
    assert run_cli("--exit-zero", "flawed.tex", cwd=samples)[0] == 0
    # One warning (British spelling of the acknowledgments heading) and the thresholds around it.
    text = (samples / "article.tex").read_text(encoding="utf-8").replace("{Acknowledgments}", "{Acknowledgements}")
    write_tree(samples, {"warn.tex": text})
    report = json.loads(run_cli("--format", "json", "warn.tex", "refs.bib", cwd=samples)[1])
    assert [(v["rule_id"], v["severity"]) for v in report["violations"]] == [("ZOP-STRUCT-002", "warning")]
    assert run_cli("warn.tex", "refs.bib", cwd=samples)[0] == 1
    assert run_cli("--fail-on", "error", "warn.tex", "refs.bib", cwd=samples)[0] == 0
    write_tree(samples, {"info.toml": '[severity_overrides]\nZOP-STRUCT-002 = "info"\n'})
    assert run_cli("--config", "info.toml", "warn.tex", "refs.bib", cwd=samples)[0] == 0
    assert run_cli("--config", "info.toml", "--fail-on", "info", "warn.tex", "refs.bib", cwd=samples)[0] == 1


@pytest.mark.parametrize(
    "args, expected",
    [
        (["--format", "jsn", "x.tex"], "invalid value 'jsn' for --format (valid: terminal, json, sarif, html, github)"),
        (["--min-confidence", "HIGH", "x.tex"], "(valid: low, medium, high)"),
        (["--fail-on", "fatal", "x.tex"], "(valid: error, warning, info)"),
        (["--ignore", "ZOP-XREF-02", "x.tex"], "'ZOP-XREF-02' names no rule (did you mean 'ZOP-XREF-002'?)"),
        (["--ignore", "ZOP-CODES", "x.tex"], "'ZOP-CODES' names no rule"),
        (["--formt", "json", "x.tex"], "unknown option '--formt' (did you mean '--format'?)"),
        (["--format"], "option --format needs a value"),
        ([], None),
        (["check"], "no PATH given"),
        (["coverage", "--format", "html"], "coverage prints terminal or json"),
        (["rule"], "rule needs exactly one rule ID"),
        (["rules", "--reviewer"], "option --reviewer does not apply to 'zop-lint rules'"),
    ],
)
def test_usage_errors(tmp_path, args, expected):
    write_tree(tmp_path, {"x.tex": CLEAN_TEX})
    status, out, err = run_cli(*args, cwd=tmp_path)
    if expected is None:  # no arguments at all: the help, successfully
        assert status == 0 and "Usage:" in out
        return
    assert status == 2
    assert expected in err
    assert "Traceback" not in err and out == ""


def test_ignore_accepts_any_case_and_families(samples):
    paths = ["flawed.tex", "flawed.bib"]
    out = run_cli("--no-follow", "--format", "json", "--ignore", " zop-code , ZOP-pre-001", *paths, cwd=samples)[1]
    code_ids = ",".join(f"ZOP-CODE-00{i}" for i in (1, 2, 3))
    assert out == module_render(paths, samples, output="json", ignore_rules=code_ids + ",ZOP-PRE-001")


def test_directory_is_searched_recursively_in_sorted_order(tmp_path, monkeypatch):
    flawed = (EXAMPLES / "flawed.tex").read_text(encoding="utf-8")
    bib = (EXAMPLES / "flawed.bib").read_text(encoding="utf-8")
    write_tree(tmp_path, {
        "ms/b.tex": flawed, "ms/A.tex": flawed, "ms/sub/refs.bib": bib, "ms/notes.txt": "x",
        "ms/.git/hidden.tex": flawed, "ms/build/out.tex": flawed, "ms/.draft.tex": flawed,
    })
    monkeypatch.chdir(tmp_path)
    status, out, _ = run_cli("--no-follow", "--format", "json", "ms", cwd=tmp_path)
    assert status == 1
    assert out == module_render(["ms/A.tex", "ms/b.tex", "ms/sub/refs.bib"], tmp_path, output="json")
    # "./ms/" names the same files, shown as given.
    out2 = run_cli("--no-follow", "--format", "json", "ms/", cwd=tmp_path)[1]
    assert out2 == out


def test_standard_input(samples):
    text = (samples / "flawed.tex").read_text(encoding="utf-8")
    status, out, _ = run_cli("--format", "json", "--no-follow", "--stdin-filename", "paper.tex", "-", cwd=samples,
                             stdin=text)
    assert status == 1
    assert out == zoplint.render([("paper.tex", text)], output="json")
    bib = (samples / "flawed.bib").read_text(encoding="utf-8")
    out = run_cli("--format", "json", "--stdin-filename", "refs.BIB", "-", cwd=samples, stdin=bib)[1]
    assert out == zoplint.render([("refs.BIB", bib)], output="json")
    status, _, err = run_cli("--stdin-filename", "notes.txt", "-", cwd=samples, stdin="x")
    assert status == 2 and "unsupported file extension: 'notes.txt'" in err


def test_bad_inputs_are_named_and_the_rest_still_reported(samples):
    (samples / "empty").mkdir()
    write_tree(samples, {"old.bib": "@book{k,\n  title = {Caf\xe9},\n  note = {\xe0 la}\n}\n".encode("latin-1"),
                         "notes.txt": "x"})
    with open(samples / "huge.tex", "wb") as f:  # sparse: refused from its size, never read
        f.truncate(2**31)
    status, out, err = run_cli("--format", "json", "--no-follow", "flawed.tex", "missing.tex", "empty",
                               "old.bib", "notes.txt", "huge.tex", cwd=samples)
    assert status == 2
    assert out == module_render(["flawed.tex"], samples, output="json")
    lines = err.splitlines()
    assert "zop-lint: error: missing.tex: No such file or directory" in lines
    assert "zop-lint: error: empty: no .tex, .ltx, .Rnw, .Rmd or .bib file in this directory" in lines
    assert any(l.startswith("zop-lint: error: old.bib: not valid UTF-8") and "line 2 (byte offset 23)" in l
               and "iconv -f LATIN1 -t UTF-8" in l for l in lines)
    assert any("unsupported file extension: 'notes.txt'" in l for l in lines)
    assert "zop-lint: error: huge.tex: text too long (2147483648 bytes; at most 2147483647)" in lines
    assert "Traceback" not in err
    # --exit-zero does not hide an unreadable input; nothing readable at all is still exit 2.
    assert run_cli("--exit-zero", "flawed.tex", "missing.tex", cwd=samples)[0] == 2
    status, out, _ = run_cli("missing.tex", cwd=samples)
    assert status == 2 and out == ""


def test_output_file_is_written_whole(samples):
    status, out, _ = run_cli("--format", "json", "--no-follow", "-o", "report.json", "flawed.tex", cwd=samples)
    assert status == 1 and out == ""
    assert (samples / "report.json").read_text() == module_render(["flawed.tex"], samples, output="json")
    assert not [p for p in samples.iterdir() if p.name.startswith(".report.json")]
    status, _, err = run_cli("-o", "no/such/dir/r.txt", "flawed.tex", cwd=samples)
    assert status == 2 and "no/such/dir/r.txt: cannot write the report" in err


def test_github_annotations(samples):
    out = run_cli("--format", "github", "--no-follow", "flawed.tex", "flawed.bib", cwd=samples)[1]
    report = json.loads(module_render(["flawed.tex", "flawed.bib"], samples, output="json"))
    lines = out.splitlines()
    assert len(lines) == len(report["violations"])
    pattern = re.compile(r"^::(error|warning|notice) file=([^,:]+),line=(\d+)(?:,col=(\d+))?,title=(ZOP-[A-Z]+-\d{3})::(.+)$")
    level = {"error": "error", "warning": "warning", "info": "notice"}
    for line, v in zip(lines, report["violations"]):
        m = pattern.match(line)
        assert m, line
        assert m.group(1) == level[v["severity"]] and m.group(2) == v["file"] and int(m.group(3)) == v["line"]
        assert m.group(4) == (str(v["column"]) if v["column"] is not None else None)
        assert m.group(5) == v["rule_id"]
        assert "\n" not in m.group(6) and m.group(6).startswith(v["message"].replace("%", "%25"))


def test_statistics(samples):
    out = run_cli("--statistics", "--no-follow", "flawed.tex", "flawed.bib", cwd=samples)[1]
    report = json.loads(module_render(["flawed.tex", "flawed.bib"], samples, output="json"))
    rows = [line.split(None, 2) for line in out.splitlines()]
    counts = [int(r[0]) for r in rows]
    assert counts == sorted(counts, reverse=True)
    assert sum(counts) == len(report["violations"])
    assert {r[1] for r in rows} == {v["rule_id"] for v in report["violations"]}


def test_configuration_errors_and_warnings(samples):
    write_tree(samples, {".zop-lint.toml": 'journal = "zop"\nfail_on = \n'})
    status, out, err = run_cli("flawed.tex", cwd=samples)
    assert status == 2 and out == ""
    assert re.search(r"zop-lint: error: \.zop-lint\.toml:2:\d+: ", err)
    write_tree(samples, {"other.toml": 'colour = "never"\nfail_on = "fatal"\nignore_rules = ["ZOP-PRE-01"]\n'
                                       '[severity_overrides]\nzop-cite-999 = "info"\n'})
    status, out, err = run_cli("--config", "other.toml", "--format", "json", "flawed.tex", cwd=samples)
    assert status == 1
    assert "zop-lint: warning: other.toml has unrecognised keys: colour" in err
    assert "'fail_on' = 'fatal' is not one of error, warning, info" in err
    assert "ignore_rules names unknown rule 'ZOP-PRE-01' (did you mean 'ZOP-PRE-001'?)" in err
    assert "severity_overrides names unknown rule 'ZOP-CITE-999'" in err
    status, _, err = run_cli("--config", "absent.toml", "flawed.tex", cwd=samples)
    assert status == 2 and "absent.toml: cannot read the configuration file" in err


def test_configuration_file_is_read_from_the_working_directory(samples):
    write_tree(samples, {".zop-lint.toml": 'output = "json"\nfail_on = "error"\nignore_rules = "ZOP-PRE-001"\n'})
    status, out, err = run_cli("flawed-supplement.tex", cwd=samples)
    assert out == module_render(["flawed-supplement.tex"], samples)  # the module reads the same file
    assert json.loads(out)["journal_id"] == "zop" and err == ""
    severities = {v["severity"] for v in json.loads(out)["violations"]}
    assert status == (1 if "error" in severities else 0)


def test_coverage(tmp_path):
    status, out, _ = run_cli("coverage", cwd=tmp_path)
    assert status == 0
    ids = re.findall(r"^│ ((?:CLS|TEX|SG|AI)-\d{3})", out, re.M)
    assert len(ids) == 149 and ids[0] == "CLS-001" and ids[-1] == "AI-024"
    assert out.rstrip().endswith("76 checked, 4 partial, 5 not checked, 64 out of scope")
    doc = json.loads(run_cli("coverage", "--format", "json", cwd=tmp_path)[1])
    assert doc["counts"] == {"checked": 76, "partial": 4, "not_checked": 5, "out_of_scope": 64}
    assert len(doc["directives"]) == 149
    by_id = {d["id"]: d for d in doc["directives"]}
    assert by_id["AI-023"]["rules"] == ["ZOP-PROJECT-001"] and by_id["AI-023"]["provision"] is None
    assert by_id["SG-024"]["status"] == "not_checked" and by_id["SG-024"]["note"].startswith("follow-up")


def test_rule_and_rules(tmp_path):
    status, out, _ = run_cli("rule", "zop-xref-002", cwd=tmp_path)
    assert status == 0
    assert out.startswith("ZOP-XREF-002: Equation references prefer Equation~\\ref{...}")
    for part in ("crossrefs (Cross-references)", "info", "high", "§4.5 Cross-references",
                 "#miscellaneous", "#cross-references", "both \\eqref and (\\ref) render"):
        assert part in out
    status, _, err = run_cli("rule", "zop-xref-02", cwd=tmp_path)
    assert status == 2 and "did you mean 'ZOP-XREF-002'" in err
    out = run_cli("rules", cwd=tmp_path)[1]
    assert len(out.splitlines()) == 62
    assert re.match(r"ZOP-ABBR-001 +warning +high +Abbreviations are in uppercase", out)


def test_version_and_help(tmp_path):
    v = zoplint.version()
    out = run_cli("--version", cwd=tmp_path)[1]
    assert out == f"zop-lint {v['tool']} (engine {v['engine']}, rule set {v['rulesetVersion']}, guide {v['guideSource']})\n"
    for cmd in ([], ["check"], ["batch"], ["coverage"], ["rule"], ["rules"]):
        status, out, _ = run_cli(*cmd, "--help", cwd=tmp_path)
        assert status == 0 and "Usage:" in out and "Examples:" in out
