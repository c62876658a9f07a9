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
