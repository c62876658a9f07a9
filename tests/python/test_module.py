import inspect

import pytest

import zoplint


def test_module_surface():
    assert zoplint.__version__ == "1.2.0"
    assert str(inspect.signature(zoplint.render)) == (
        "(files, journal=None, mode=None, output=None, ignore_rules=None, "
        "min_confidence=None, fail_on=None, source_root=None, verbose=None)"
    )
    assert str(inspect.signature(zoplint.version)) == "()"


@pytest.mark.parametrize(
    "path, name",
    [("", ""), ("a.r", "a.r"), ("tex", "tex"), ("dir/sub/notes.txt", "notes.txt"),
     ("dir\\notes.txt", "dir\\notes.txt"), ("paper.tex.bak", "paper.tex.bak")],
)
def test_unsupported_extension(path, name):
    with pytest.raises(ValueError) as e:
        zoplint.render([("ok.tex", ""), (path, "")], output="json")
    assert str(e.value) == (
        f"unsupported file extension: '{name}'. Supported: .tex, .ltx, .bib, .Rnw, .Rmd (case-insensitive)."
    )


@pytest.mark.parametrize("path", ["Paper.TeX", "x.LTX", "refs.BIB", "a.RNW", "b.rMd", ".tex"])
def test_accepted_extensions(path):
    assert zoplint.render([(path, "")], output="json").endswith("\n")


def test_lone_surrogates_never_crash():
    for text in ["\udc80", "a\ud800b", "\udfff" * 100]:
        zoplint.render([("p\udc80.tex", text), ("r.bib", text), ("m.Rmd", text)], output="json")


@pytest.mark.parametrize(
    "args, kwargs, names",
    [
        ((), {}, "files"),
        (([],), {"jounal": "x"}, "jounal"),
        (([],), {"files": []}, "files"),
        (([], None, None, None, None, None, None, None, None, None), {}, "render"),
        (("paper.tex",), {}, "files"),
        ((b"paper.tex",), {}, "files"),
        ((42,), {}, "files"),
        (((x for x in []),), {}, "files"),
        (({"a.tex": ""},), {}, "files"),
        (([["a.tex", ""]],), {}, "files"),
        (([("a.tex",)],), {}, "files"),
        (([("a.tex", "", "")],), {}, "files"),
        (([("a.tex", b"")],), {}, "files"),
        (([(1, "")],), {}, "files"),
        (([],), {"journal": 1}, "journal"),
        (([],), {"mode": b"reviewer"}, "mode"),
        (([],), {"output": ["json"]}, "output"),
        (([],), {"ignore_rules": ["ZOP-PRE-001"]}, "ignore_rules"),
        (([],), {"min_confidence": 2}, "min_confidence"),
        (([],), {"fail_on": 0}, "fail_on"),
        (([],), {"source_root": pytest}, "source_root"),
        (([],), {"verbose": "yes"}, "verbose"),
        (([],), {"verbose": 1}, "verbose"),
    ],
)
def test_malformed_calls_raise_type_error_naming_the_argument(args, kwargs, names):
    with pytest.raises(TypeError) as e:
        zoplint.render(*args, **kwargs)
    assert names in str(e.value)


def test_files_may_be_any_sequence_of_pairs():
    as_list = zoplint.render([("a.tex", "x"), ("b.bib", "")], output="json")
    assert zoplint.render((("a.tex", "x"), ("b.bib", "")), output="json") == as_list
    assert zoplint.render(files=[("a.tex", "x"), ("b.bib", "")], output="json") == as_list
    assert zoplint.render([("a.tex", "x"), ("b.bib", "")], None, None, "json") == as_list


def test_unsupported_extension_wins_over_valid_sources():
    with pytest.raises(ValueError, match="'b.txt'"):
        zoplint.render([("a.tex", ""), ("b.txt", "")], output="json")


def test_fail_on_does_not_change_the_result():
    files = [("a.tex", "\\documentclass{article}\n")]
    assert zoplint.render(files, output="json", fail_on="error") == zoplint.render(files, output="json")


def test_docstrings_start_with_the_text_signature():
    # The interpreter splits "name(...)\n--\n\n" off the docstring into __text_signature__.
    assert zoplint.render.__text_signature__ == (
        "(files, journal=None, mode=None, output=None, ignore_rules=None, "
        "min_confidence=None, fail_on=None, source_root=None, verbose=None)"
    )
    assert zoplint.version.__text_signature__ == "()"
    for needle in [".tex", ".ltx", ".rnw", ".bib", ".rmd", ".zop-lint.toml", "ToolConfig::default()"]:
        assert needle in zoplint.render.__doc__
    assert "rule set" in zoplint.version.__doc__


def test_version_dict():
    a, b = zoplint.version(), zoplint.version()
    assert a == b and a is not b
    assert list(a) == ["tool", "engine", "rulesetVersion", "guideSource"]
    assert a["tool"] == "1.2.0"
    assert a["rulesetVersion"] == "2026-09-07"
    assert a["guideSource"] == "zop.cls 3.3 (2021-05-23)"
    prefix, word = a["engine"].split("/")
    assert prefix == "zoplint-core" and word.isalpha() and word.islower()
    with pytest.raises(TypeError):
        zoplint.version(1)
