"""Lint the bundled sample manuscript and print the report.

Usage: python3 examples/lint_sample.py [--output json|sarif|html|terminal] [--mode reviewer] [FILE ...]
Without files it lints examples/article.tex and examples/refs.bib.
"""
import argparse
import pathlib
import sys

import zoplint

HERE = pathlib.Path(__file__).resolve().parent


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("files", nargs="*")
    ap.add_argument("--output", default=None)
    ap.add_argument("--mode", default=None)
    args = ap.parse_args()
    paths = [pathlib.Path(f) for f in args.files] or [HERE / "article.tex", HERE / "refs.bib"]
    files = [(str(p), p.read_text(encoding="utf-8")) for p in paths]
    sys.stdout.write(zoplint.render(files, output=args.output, mode=args.mode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
