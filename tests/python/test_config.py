"""The configuration layers as a caller sees them: built-in defaults, then
`.zop-lint.toml` in the current working directory, then the call's arguments."""

import json
import os

import pytest

import zoplint


WARNING = "warning: .zop-lint.toml has unrecognised keys: "

# \documentclass{article} yields ZOP-PRE-001 on line 2; the Sinput body has a
# 61-, an 81- and a 101-character line (lines 4, 5 and 6). REFS yields
# ZOP-BIBTEX-003 on line 1 (an article without author, journal and year).
PAPER = (
    "% a paper\n"
    "\\documentclass{article}\n"
    "\\begin{Sinput}\n"
    + "a" * 61 + "\n"
    + "b" * 81 + "   \n"
    + "c" * 101 + "\n"
    "\\end{Sinput}\n"
)
REFS = "@article{k,\n  title = {X},\n}\n"


@pytest.fixture
def project(tmp_path, monkeypatch):
    """A working directory; returns a writer for its configuration file."""
    monkeypatch.chdir(tmp_path)

    def write(text):
        data = text.encode("utf-8") if isinstance(text, str) else text
        (tmp_path / ".zop-lint.toml").write_bytes(data)

    return write


def render(files=(("paper.tex", PAPER),), **kw):
    kw.setdefault("output", "json")
    return zoplint.render(list(files), **kw)


def report(files=(("paper.tex", PAPER),), **kw):
    return json.loads(render(files, **kw))


def bib_report(**kw):
    return report([("refs.bib", REFS)], **kw)


def findings(rep, rule):
    return [(v["line"], v["severity"], v["suggestion"]) for v in rep["violations"] if v["rule_id"] == rule]


def width_lines(rep):
    return [line for line, _, _ in findings(rep, "ZOP-WIDTH-001")]


# --- layering and fallbacks -------------------------------------------------


def test_without_file_the_journal_is_the_default(project):
    assert report()["journal_id"] == "zop"
    assert report(journal="x")["journal_id"] == "x"


def test_without_file_or_overrides_the_defaults_hold(project):
    rep = report()
    assert rep["journal_id"] == "zop"
    assert width_lines(rep) == [5, 6]  # default code width 80
    assert rep["skipped_rules"] == []
    assert findings(rep, "ZOP-PRE-001")[0][1] == "error"


def test_call_overrides_file_field_by_field(project):
    project('journal = "jss"\ncode_width = 100\n')
    assert report()["journal_id"] == "jss"
    rep = bib_report(journal="other", ignore_rules="ZOP-BIBTEX-003")
    assert rep["journal_id"] == "other"
    assert findings(rep, "ZOP-BIBTEX-003") == []


def test_file_width_survives_call_overrides(project):
    project('journal = "jss"\ncode_width = 100\n')
    assert width_lines(report(journal="other")) == [6]


@pytest.mark.parametrize(
    "file_value, call_value, is_json",
    [
        ('"json"', None, True),
        ('"json"', "xml", False),  # a present but unknown word resets to terminal
        ('"JSON"', None, False),
        ("1", None, False),  # wrong type: absent, the default (terminal) stays
        ('"sarif"', "json", True),
    ],
)
def test_output_word(project, file_value, call_value, is_json):
    project(f"output = {file_value}\n")
    text = zoplint.render([("paper.tex", PAPER)], output=call_value)
    assert text.startswith("{\n") == is_json
    if is_json:
        json.loads(text)


@pytest.mark.parametrize(
    "file_value, call_value, skips_medium",
    [
        ('"high"', None, True),
        ('"high"', "HIGH", True),  # an unknown word leaves the file's value
        ('"high"', "low", False),
        ('"HIGH"', None, False),
        (None, "high", True),
    ],
)
def test_min_confidence(project, file_value, call_value, skips_medium):
    if file_value:
        project(f"min_confidence = {file_value}\n")
    skipped = report(min_confidence=call_value)["skipped_rules"]
    want = [
        {"rule_id": r, "reason": "confidence medium below min_confidence=high"}
        for r in ("ZOP-CAP-002", "ZOP-CITE-002", "ZOP-MARKUP-001")
    ]
    assert sorted(skipped, key=lambda s: s["rule_id"]) == (want if skips_medium else [])


@pytest.mark.parametrize(
    "file_value, call_value, reported",
    [
        ('"ZOP-BIBTEX-003, ZOP-PRE-002"', None, False),
        ('"ZOP-BIBTEX-003, ZOP-PRE-002"', "ZOP-CAP-002", True),  # replaced, not merged
        ('"ZOP-BIBTEX-003, ZOP-PRE-002"', "", True),  # an empty call list still replaces
        ('["ZOP-BIBTEX-003", 3, " "]', None, False),
        ('[" ZOP-BIBTEX-003 "]', None, False),
        ('"zop-bibtex-003"', None, True),  # identifiers are exact
        ("5", None, True),  # any other type: an empty list
    ],
)
def test_ignore_rules(project, file_value, call_value, reported):
    project(f"ignore_rules = {file_value}\n")
    rep = bib_report(ignore_rules=call_value)
    assert bool(findings(rep, "ZOP-BIBTEX-003")) == reported


@pytest.mark.parametrize(
    "table, severity",
    [
        ('"zop-bibtex-003" = " Info "', "info"),
        ('" ZOP-BIBTEX-003" = "WARNING"', "warning"),
        ('"ZOP-BIBTEX-003" = "fatal"', "error"),
        ('"ZOP-BIBTEX-003" = 2', "error"),
        ('"ZOP-BIBTEX-002" = "info"', "error"),
    ],
)
def test_severity_overrides(project, table, severity):
    project(f"[severity_overrides]\n{table}\n")
    rep = bib_report()
    assert [s for _, s, _ in findings(rep, "ZOP-BIBTEX-003")] == [severity]
    # A category fails on any finding, whatever its severity.
    assert {c["category_id"]: c["status"] for c in rep["categories"]}["bibtex"] == "FAIL"


@pytest.mark.parametrize(
    "value, lines, width",
    [
        ("60", [4, 5, 6], 60),
        ("100", [6], 100),
        ('"100"', [5, 6], 80),  # wrong type: ignored
        ("100.0", [5, 6], 80),
        ("-5", [4, 5, 6], 0),  # a negative width counts as 0
        ("4294967296", [], 4294967295),  # clamped to the unsigned 32-bit range
    ],
)
def test_code_width(project, value, lines, width):
    project(f"code_width = {value}\n")
    found = findings(report(), "ZOP-WIDTH-001")
    assert [line for line, _, _ in found] == lines
    for _, _, suggestion in found:
        assert suggestion == f"Wrap or reflow the code line to fit in {width} columns."


# --- the unrecognised-keys warning -----------------------------------------


@pytest.mark.parametrize(
    "text, call_verbose, warned",
    [
        ('colour = "red"\njournal_name = "x"\nverbose = true\n', None, "colour, journal_name"),
        ('colour = "red"\njournal_name = "x"\n', None, None),
        ('colour = "red"\njournal_name = "x"\nverbose = true\n', False, None),
        ('colour = "red"\njournal_name = "x"\n', True, "colour, journal_name"),
        ('verbose = "true"\nzeta = 1\n', None, None),  # a string is not a boolean
        # Sorted by bytes; nested tables are unrecognised keys too, the
        # severity_overrides table and wrongly typed known keys are not.
        ('verbose = true\nb = 1\nZ = 2\ncode_width = "x"\n[a]\nk = 1\n[severity_overrides]\n', None, "Z, a, b"),
        ("verbose = true\njournal = \"zop\"\n", None, None),
    ],
)
def test_unrecognised_keys_warning(project, capsys, text, call_verbose, warned):
    project(text)
    render(verbose=call_verbose)
    err = capsys.readouterr().err
    assert err == ("" if warned is None else WARNING + warned + "\n")


def test_file_is_read_afresh_on_every_call(project, capsys):
    project("verbose = true\nfirst = 1\n")
    render()
    project("verbose = true\nsecond = 1\n")
    render()
    os.remove(".zop-lint.toml")
    render()
    assert capsys.readouterr().err == WARNING + "first\n" + WARNING + "second\n"


def test_parent_directory_is_never_read(project, tmp_path, monkeypatch, capsys):
    project("verbose = true\nunknown = 1\n")
    child = tmp_path / "child"
    child.mkdir()
    monkeypatch.chdir(child)
    render()
    assert capsys.readouterr().err == ""


# --- files that are not usable configuration --------------------------------

# Read as TOML, this prefix would print a warning; every case below must be
# ignored as a whole, silently.
LOUD = "verbose = true\nunknown = 1\n"
MiB = 1 << 20


@pytest.mark.parametrize(
    "data",
    [
        pytest.param(LOUD + "journal = ", id="not TOML"),
        pytest.param(LOUD + "#" * (MiB + 1), id="huge"),
        pytest.param(LOUD.encode() + b"\x00\x01\x02\xff\xfe", id="binary"),
        pytest.param(LOUD.encode() + b'journal = "\xe9t\xe9"\n', id="latin-1"),
        pytest.param(LOUD.encode() + b'journal = "\xed\xa0\x80"\n', id="encoded surrogate"),
        pytest.param(LOUD + "x = " + "[" * 100000 + "]" * 100000 + "\n", id="deep arrays"),
        pytest.param(LOUD + "x = " + "{a = " * 100000 + "1" + "}" * 100000 + "\n", id="deep inline tables"),
        pytest.param(LOUD + "a." * 200000 + "a = 1\n", id="deep dotted key"),
        pytest.param(LOUD + "[" + "a." * 200000 + "a]\n", id="deep table header"),
        pytest.param(LOUD + "x = " + "[" * 100000, id="unclosed brackets"),
    ],
)
def test_unusable_file_is_ignored(project, capsys, data):
    project(data)
    render()
    assert capsys.readouterr().err == ""


def test_usable_file_just_under_the_size_cap_is_read(project, capsys):
    project(LOUD + "#" * (MiB - len(LOUD) - 1) + "\n")
    render()
    assert capsys.readouterr().err == WARNING + "unknown\n"


def test_directory_named_like_the_file_is_ignored(project, tmp_path, capsys):
    (tmp_path / ".zop-lint.toml").mkdir()
    (tmp_path / ".zop-lint.toml" / ".zop-lint.toml").write_text(LOUD)
    render()
    assert capsys.readouterr().err == ""


def test_structure_inside_strings_is_not_nesting(project, capsys):
    project(LOUD + 'journal = "' + "[{." * 10000 + '"\n' + "# " + "[" * 10000 + "\n")
    render()
    assert capsys.readouterr().err == WARNING + "unknown\n"


def test_deep_but_real_nesting_is_read(project):
    project('journal = "nested"\nx = [[[[[[[[1]]]]]]]]\na.b.c.d.e.f = {g = {h = 1}}\n')
    assert report()["journal_id"] == "nested"
