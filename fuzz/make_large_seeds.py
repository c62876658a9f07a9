"""Writes the large structured seeds of the pipeline fuzz target into a
directory: generated at fuzz time, so the repository stays small.

    python3 fuzz/make_large_seeds.py OUT_DIR

Each seed's first byte chooses, for inputs this large, the one kind of source
it is read as (bits 3-4 of the first byte: .tex, .bib, .Rnw, .Rmd) and the
renderer run besides JSON (bits 1-2: SARIF, terminal, coloured terminal, HTML).
"""
import pathlib
import sys


def incomplete_bibliography(n):
    # "\n" first: read as .bib, rendered as terminal text.
    return "\n" + "\n".join(
        f"@article{{k{i}, author = {{A. Author and B. Author}}, title = {{Title {i}}}, year = {{2020}}}}"
        for i in range(n)) + "\n"


def one_line_bibliography(n):
    # "H" first (text before the first entry is ignored): read as .bib, rendered as SARIF.
    return "Hostile bibliography: " + " ".join(
        f"@book{{b{i}, title = {{A Title {i}}}, publisher = {{P}}}}" for i in range(n)) + "\n"


def captioned_figures(n):
    # " " first: read as .tex, rendered as SARIF; every caption gives findings, two with fixes.
    return " \\documentclass{zop}\n\\begin{document}\n" + \
        "\\begin{figure}\\caption{A plot in R}\\end{figure}\n" * n + "\\end{document}\n"


SEEDS = {
    "large_incomplete_bib": lambda: incomplete_bibliography(10000),
    "large_one_line_bib": lambda: one_line_bibliography(10000),
    "large_figures_tex": lambda: captioned_figures(10000),
}


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, build in SEEDS.items():
        (out / name).write_text(build(), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
