"""Whole-process benchmark of the `zop-lint` command against chktex.

Times complete processes (start-up, reading, linting, report, exit), as an
editor hook or a CI step sees them:
  - the bundled sample manuscript (examples/article.tex with its refs.bib);
  - a generated manuscript of about 140 kB;
  - a directory of 40 generated manuscripts linted in one call, against chktex
    given the same .tex files in one call;
  - `zop-lint batch` over that directory with 1 and 2 jobs.
Each figure is the median of --runs runs, in milliseconds, as wall time and
as CPU time (user + system) of the process; "speed-up" is chktex's time over
zop-lint's (2.0 means zop-lint takes half the time).

Usage:
    python3 bench/bench_cli.py [--runs 20] [--zop-lint PATH]
The command is taken from --zop-lint, else $ZOP_LINT, else PATH.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from bench_pipeline import EXAMPLES, large_manuscript  # noqa: E402  (the shared manuscript generator)


def measure(cmd, runs, cwd=None):
    """Median wall and median CPU (user + system) milliseconds of `runs` runs.
    CPU time is what the process itself costs; on a busy machine wall time
    also counts the waiting for a processor."""
    wall, cpu = [], []
    for _ in range(runs + 1):  # the first run warms the page cache and is dropped
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(proc.pid, 0)
        wall.append(time.perf_counter() - start)
        cpu.append(usage.ru_utime + usage.ru_stime)
    return statistics.median(wall[1:]) * 1e3, statistics.median(cpu[1:]) * 1e3


def write_manuscripts(base, count):
    """`count` manuscripts of 20 to 60 kB, each a paper.tex with its refs.bib."""
    texs = []
    for i in range(count):
        files = large_manuscript(20000 + 1000 * i)
        d = base / f"ms{i:02d}"
        d.mkdir(parents=True)
        for path, text in files:
            (d / pathlib.Path(path).name).write_text(text, encoding="utf-8")
        texs.append(str(d / "paper.tex"))
    return texs


def row(label, ours, theirs=None):
    text = f"  {label:<32} zop-lint {ours[0]:8.1f} ms wall {ours[1]:8.1f} ms cpu"
    if theirs is not None:
        text += (f"   chktex {theirs[0]:8.1f} ms wall {theirs[1]:8.1f} ms cpu"
                 f"   speed-up {theirs[0] / ours[0]:5.2f} wall {theirs[1] / max(ours[1], 1e-3):5.2f} cpu")
    print(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--zop-lint", default=os.environ.get("ZOP_LINT") or shutil.which("zop-lint"))
    args = ap.parse_args()
    if not args.zop_lint:
        sys.exit("zop-lint not found: pip install . or pass --zop-lint PATH")
    zl = args.zop_lint
    chk = shutil.which("chktex")
    print(subprocess.run([zl, "--version"], capture_output=True, text=True).stdout.strip(), f"({zl})")
    if not chk:
        print("(chktex not on PATH: zop-lint times only)")

    def chktex(files, cwd=None):
        return measure([chk, "-q", *files], args.runs, cwd) if chk else None

    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        print("\nOne manuscript (whole process, terminal report):")
        sample = [str(EXAMPLES / "article.tex"), str(EXAMPLES / "refs.bib")]
        row("bundled sample (article + refs)", measure([zl, "--exit-zero", *sample], args.runs), chktex(sample[:1]))
        big = tmp / "big"
        big.mkdir()
        for path, text in large_manuscript(140000):
            (big / pathlib.Path(path).name).write_text(text, encoding="utf-8")
        size = (big / "paper.tex").stat().st_size
        files = [str(big / "paper.tex"), str(big / "refs.bib")]
        row(f"generated {size / 1e3:.0f} kB manuscript", measure([zl, "--exit-zero", *files], args.runs),
            chktex(files[:1]))

        print("\n40 manuscripts (20 to 60 kB each):")
        corpus = tmp / "corpus"
        texs = write_manuscripts(corpus, 40)
        dir_runs = max(3, args.runs // 4)
        row("zop-lint DIR (one run)", measure([zl, "--exit-zero", str(corpus)], dir_runs),
            measure([chk, "-q", *texs], dir_runs) if chk else None)
        out = tmp / "reports"
        batch_cmd = [zl, "batch", str(corpus), "--output-dir", str(out), "--format", "json", "--exit-zero"]
        if subprocess.run(batch_cmd, capture_output=True).returncode != 0:
            print("  (zop-lint batch not available in this build)")
            return 0
        batch = {}
        for jobs in (1, 2):
            batch[jobs] = measure(batch_cmd + ["--jobs", str(jobs)], dir_runs)
            row(f"zop-lint batch --jobs {jobs}", batch[jobs])
        print(f"  batch speed-up from 1 to 2 jobs: {batch[1][0] / batch[2][0]:.2f} wall"
              f" (on {os.cpu_count()} processors)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
