"""`zop-lint --diff` and `--fix`, driven as a subprocess."""
import os
import stat

from cli_support import run_cli, write_tree

BOM = "\ufeff"
TEX = "\\documentclass[article]{zop}\n\\section*{Acknowledgements}\nSee Fig.~\\ref{f}, e.g. here.\n"
RNW = BOM + "<<a, echo=TRUE>>=\r\nx <- 'ü'\r\n@\r\nGröße \\section*{Acknowledgements}\r\n"
RMD = "Intro – ä.\r\n\r\n```{r}\r\nz\r\n```\r\n\r\nLater \\eqref{eq:model} text.\r\n"
FIXED = {
    "paper.tex": TEX.replace("Acknowledgements", "Acknowledgments").replace("Fig.~", "Figure~").replace("e.g.", "e.g.,"),
    "chunks.Rnw": RNW.replace("Acknowledgements", "Acknowledgments"),
    "notes.Rmd": RMD.replace("\\eqref{eq:model}", "Equation~\\ref{eq:model}"),
}


def write_inputs(tmp_path):
    write_tree(tmp_path, {"paper.tex": TEX.encode(), "chunks.Rnw": RNW.encode(), "notes.Rmd": RMD.encode()})
    os.chmod(tmp_path / "chunks.Rnw", 0o640)


def test_diff_shows_the_fixes_and_changes_nothing(tmp_path):
    write_inputs(tmp_path)
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    status, out, _ = run_cli("--diff", "paper.tex", "chunks.Rnw", "notes.Rmd", cwd=tmp_path)
    assert status == run_cli("paper.tex", "chunks.Rnw", "notes.Rmd", cwd=tmp_path)[0] == 1
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before
    assert out.startswith("--- a/paper.tex\n+++ b/paper.tex\n@@ -1,3 +1,3 @@\n")
    assert "-Größe \\section*{Acknowledgements}\r\n+Größe \\section*{Acknowledgments}\r\n" in out
    assert "--- a/notes.Rmd\n+++ b/notes.Rmd\n" in out
    write_tree(tmp_path, {"clean.tex": "Plain text.\n"})
    assert run_cli("--diff", "--no-follow", "clean.tex", cwd=tmp_path)[1] == ""


def test_fix_rewrites_keeping_bom_line_breaks_and_mode_then_reports_what_remains(tmp_path):
    write_inputs(tmp_path)
    status, out, err = run_cli("--fix", "--format", "json", "paper.tex", "chunks.Rnw", "notes.Rmd", cwd=tmp_path)
    for name, text in FIXED.items():
        assert (tmp_path / name).read_bytes() == text.encode(), name
    assert stat.S_IMODE(os.stat(tmp_path / "chunks.Rnw").st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["chunks.Rnw", "notes.Rmd", "paper.tex"]
    assert err.endswith("zop-lint: 5 fixes applied to 3 files, 0 skipped\n")
    # The report is that of a plain run over the fixed files, with its exit status.
    assert (status, out) == run_cli("--format", "json", "paper.tex", "chunks.Rnw", "notes.Rmd", cwd=tmp_path)[:2]
    again = run_cli("--fix", "paper.tex", "chunks.Rnw", "notes.Rmd", cwd=tmp_path)
    assert again[2].endswith("zop-lint: 0 fixes applied to 0 files, 0 skipped\n")
    for name, text in FIXED.items():
        assert (tmp_path / name).read_bytes() == text.encode(), name


def test_fix_keeps_suppressed_findings_and_refuses_standard_input(tmp_path):
    text = "\\section*{Acknowledgements} % zop-lint: ignore ZOP-STRUCT-002\n"
    write_tree(tmp_path, {"s.tex": text})
    run_cli("--fix", "s.tex", cwd=tmp_path)
    assert (tmp_path / "s.tex").read_text() == text
    status, _, err = run_cli("--fix", "--stdin-filename", "s.tex", "-", cwd=tmp_path, stdin=text)
    assert status == 2 and "--fix cannot write back standard input; use --diff" in err
