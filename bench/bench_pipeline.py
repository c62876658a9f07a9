"""End-to-end benchmark of zoplint.render.

Measures `render` (JSON and terminal output) on the samples bundled in
examples/ and on large manuscripts made by repeating the sample material,
doubling the size at every step. Prints milliseconds per manuscript, MB/s and
the growth ratio of the time when the input doubles (about 2.0 for a linear
pipeline). When `chktex` is on PATH it is timed on the same .tex files.

The side-by-side table runs zoplint (JSON output) and chktex on the same
.tex file: generated manuscripts of 0.5, 1, 2 and 4 MB and node-dense texts
(one construct repeated) of 1, 2 and 4 MB. It prints throughput, the speed
relative to chktex, the growth per doubling and the peak memory of a render
in a fresh process (after one small warm-up call) relative to the input size.

Usage:
    python3 bench/bench_pipeline.py [--max-mb 4] [--repeat 3] [--only side-by-side]
    python3 bench/bench_pipeline.py --hostile [NAME ...]
The hostile mode times inputs built to expose costs that grow faster than the
input, each at two sizes, one fresh process per measurement: the time, its
growth when the input doubles, the findings and the peak memory the call adds.
It benchmarks whichever `zoplint` Python imports: the installed module, or a
build directory put first with PYTHONPATH=build/mod.
"""
import argparse
import json
import os
import pathlib
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import zoplint

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"
SOURCE_SUFFIXES = {".tex", ".ltx", ".bib", ".rnw", ".rmd"}
FORMATS = ("json", "terminal")

LABEL_RE = re.compile(r"(\\(?:label|ref|eqref|autoref|pageref|cref|Cref)\{)([^{}]*)\}")
BIB_KEY_RE = re.compile(r"(@\w+\s*\{\s*)([^,\s]+)")


def best_time(fn, repeat):
    """Smallest wall time of `repeat` calls, in seconds (the least disturbed run)."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def best_times(fn, repeat, children=False):
    """Smallest wall time and smallest CPU time of `repeat` calls, in seconds.
    CPU time is this process's (all its threads), or its children's when
    `children` is set; on a machine shared with other work it is the steadier
    of the two."""
    import resource
    who = resource.RUSAGE_CHILDREN if children else resource.RUSAGE_SELF

    def cpu():
        r = resource.getrusage(who)
        return r.ru_utime + r.ru_stime

    wall = busy = float("inf")
    for _ in range(repeat):
        start, c0 = time.perf_counter(), cpu()
        fn()
        wall = min(wall, time.perf_counter() - start)
        busy = min(busy, cpu() - c0)
    return wall, busy


def available_formats(files):
    out = []
    for fmt in FORMATS:
        try:
            zoplint.render(files, output=fmt)
        except NotImplementedError:
            print(f"  ({fmt} output not available in this build: skipped)")
            continue
        out.append(fmt)
    return out


def size_of(files):
    return sum(len(text.encode("utf-8")) for _, text in files)


def bundled_manuscripts():
    """Each .tex/.Rnw/.Rmd sample with every .bib sample beside it."""
    paths = sorted(p for p in EXAMPLES.iterdir() if p.suffix.lower() in SOURCE_SUFFIXES)
    bibs = [p for p in paths if p.suffix.lower() == ".bib"]
    docs = [p for p in paths if p.suffix.lower() != ".bib"]
    for doc in docs:
        yield doc.name, [(str(p.relative_to(ROOT)), p.read_text(encoding="utf-8")) for p in [doc] + bibs]


def document_body(tex):
    begin = tex.index("\\begin{document}") + len("\\begin{document}")
    return tex[:begin], tex[begin:tex.rindex("\\end{document}")], tex[tex.rindex("\\end{document}"):]


def large_manuscript(target_bytes):
    """The sample article's preamble, then the bodies of all bundled .tex
    samples (the clean article and the flawed ones, so findings are reported
    too) repeated in turn up to `target_bytes`, labels and references renamed
    per copy so that each copy stays self-consistent; plus the sample
    bibliography repeated under fresh keys (one copy per ten bodies)."""
    head, _, tail = document_body((EXAMPLES / "article.tex").read_text(encoding="utf-8"))
    bodies = []
    for p in sorted(EXAMPLES.glob("*.tex")):
        text = p.read_text(encoding="utf-8")
        if "\\begin{document}" in text and "\\end{document}" in text:
            bodies.append(document_body(text)[1])
    bib = (EXAMPLES / "refs.bib").read_text(encoding="utf-8")
    parts = [head]
    size = len(head) + len(tail)
    k = 0
    while size < target_bytes or k == 0:
        body = LABEL_RE.sub(lambda m, k=k: f"{m.group(1)}{m.group(2)}-{k}}}", bodies[k % len(bodies)])
        parts.append(body)
        size += len(body)
        k += 1
    parts.append(tail)
    bib_parts = [bib]
    for j in range(k // 10):
        bib_parts.append(BIB_KEY_RE.sub(lambda m, j=j: f"{m.group(1)}{m.group(2)}-{j}", bib))
    return [("large/paper.tex", "".join(parts)), ("large/refs.bib", "\n".join(bib_parts))]


def labelled_equations(n):
    """`n` labelled equations in one file and a reference to each in a second
    file of the same run: the labels and references are matched across files."""
    eqs = "".join(f"\\begin{{equation}}\\label{{eq:{i}}}\n  y_{{{i}}} = x\n\\end{{equation}}\n" for i in range(n))
    refs = "".join(f"Equation~\\ref{{eq:{i}}} holds.\n" for i in range(n))
    return [("xref/equations.tex", eqs), ("xref/text.tex", refs)]


def package_paragraphs(n):
    """`n` paragraphs, each naming a package (every third one inside \\emph,
    every other one cited), split over two files of one run: the first-mention
    rule judges each package against the paragraph around it."""
    def para(i):
        name = f"\\emph{{\\pkg{{pkg{i}}}}}" if i % 3 == 0 else f"\\pkg{{pkg{i}}}"
        cite = f" \\citep{{pkg{i}}}" if i % 2 else ""
        return f"We fit the model with {name}{cite}, see Section~2.\n\n"
    half = n // 2
    return [("pkg/a.tex", "".join(para(i) for i in range(half))),
            ("pkg/b.tex", "".join(para(i) for i in range(half, n)))]


def parenthesis_lines(mb):
    """One line of `mb` MB of "(", and one of "(\\cite{a}" repeated."""
    n = int(mb * 1e6)
    return [("parens/open.tex", "(" * n), ("parens/cite.tex", "(\\cite{a}" * (n // 9))]


NAME_SENTENCES = (
    "We use R and C++ with zoo, xts and ggplot2-based plots; see the sandwich estimator.\n",
    "Models written in FORTRAN, matlab and Python call summary() and return NULL or NA.\n",
    "In panels A, B and R the C index of Miller's R is shown; R-squared is high.\n",
    "\\section{Using \\pkg{mgcv} in \\proglang{R}} With \\texttt{knitr} and java we set na.rm = TRUE.\n\n",
)


def name_dense_manuscript(mb):
    """Prose naming languages and packages in nearly every sentence, with
    calls, sentinels, misspelt language names and titles with markup: every
    candidate of the markup and naming rules, `mb` MB of it."""
    unit = "".join(NAME_SENTENCES)
    return [("names/paper.tex", unit * max(1, int(mb * 1e6 / len(unit.encode()))))]


def time_chktex(tex_texts, repeat, cpu=False):
    """chktex on the same LaTeX texts (one file each), or None when absent;
    with `cpu`, the pair (wall, CPU) of best_times."""
    exe = shutil.which("chktex")
    if not exe:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, text in enumerate(tex_texts):
            p = pathlib.Path(tmp) / f"in{i}.tex"
            p.write_text(text, encoding="utf-8")
            paths.append(str(p))

        def run():
            for p in paths:
                subprocess.run([exe, "-q", p], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)

        return best_times(run, repeat, children=True) if cpu else best_time(run, repeat)


DENSE_UNITS = ("$a$ ", "\\input{x}\n", "\\textbf{a}\\emph{b} ")

# VmHWM, not ru_maxrss: the latter is inherited from the parent across fork
# and exec, so a child of a big process would report the parent's peak. As in
# the hostile mode, one small call comes first: the code pages, compiled
# patterns and threads a process sets up once (about 3 MB) are not the cost
# of the input, and would otherwise dominate the ratio of a small one.
MEMORY_PROBE = r"""
import sys, zoplint
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key):
            return int(line.split()[1]) * 1024
text = open(sys.argv[1], encoding="utf-8").read()
zoplint.render([("warm.tex", "\\documentclass{zop}\n\\begin{document}\nWarm up.\n\\end{document}\n")],
               output="json")
try:
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the peak restarts from what is resident now
    before = status("VmRSS:")
except OSError:
    before = status("VmHWM:")
zoplint.render([("paper.tex", text)], output="json")
print(status("VmHWM:") - before)
"""


def peak_memory(text):
    """Growth of the peak resident memory of a fresh process while it renders
    `text`, in bytes: what the render added on top of the interpreter, the
    input string and the set-up of a first small call."""
    with tempfile.TemporaryDirectory() as tmp:
        p = pathlib.Path(tmp) / "in.tex"
        p.write_text(text, encoding="utf-8")
        out = subprocess.run([sys.executable, "-c", MEMORY_PROBE, str(p)], capture_output=True, text=True,
                             env=dict(os.environ), check=False)
        try:
            return int(out.stdout.strip().splitlines()[-1])
        except (ValueError, IndexError):
            return None


def side_by_side(repeat):
    """zoplint and chktex on the same single .tex file, input by input."""
    rows = [(f"generated {mb:g} MB", large_manuscript(int(mb * 1e6))[0][1], "generated") for mb in (0.5, 1, 2, 4)]
    for unit in DENSE_UNITS:
        for mb in (1, 2, 4):
            rows.append((f"{unit.strip()!r:<22} {mb:g} MB", unit * int(mb * 1e6 / len(unit.encode())), unit))
    print("\nSide by side with chktex (one .tex file, zoplint JSON; speed and growth from CPU time):")
    print(f"  {'input':<30} {'MB':>5} {'zoplint ms':>10} {'cpu ms':>8} {'MB/s':>7} {'chktex ms':>9} {'cpu ms':>8}"
          f" {'speed':>6} {'per x2':>7} {'peak mem':>9}")
    previous = {}
    for name, text, family in rows:
        n = len(text.encode("utf-8"))
        files = [("paper.tex", text)]
        t, tc = best_times(lambda: zoplint.render(files, output="json"), repeat)
        c = time_chktex([text], repeat, cpu=True)
        growth = ""
        if family in previous:
            pt, pn = previous[family]
            growth = f"x{(tc / pt) / (n / pn) * 2:.2f}"
        previous[family] = (tc, n)
        mem = peak_memory(text)
        speed = f"{c[1] / tc:5.2f}x" if c else "-"
        cms = f"{c[0] * 1e3:9.1f} {c[1] * 1e3:8.1f}" if c else f"{'-':>9} {'-':>8}"
        memtxt = f"{mem / n:8.1f}x" if mem is not None else "-"
        print(f"  {name:<30} {n / 1e6:5.2f} {t * 1e3:10.1f} {tc * 1e3:8.1f} {n / 1e6 / tc:7.2f} {cms}"
              f" {speed:>6} {growth:>7} {memtxt:>9}")


def incomplete_bibliography(n, one_line):
    """n article entries that all lack the journal field."""
    sep = " " if one_line else "\n"
    return sep.join(f"@article{{k{i}, author = {{A. Author and B. Author}}, title = {{Title {i}}}, year = {{2020}}}}"
                    for i in range(n)) + "\n"


NOCITE_ALL = "\\documentclass{zop}\n\\begin{document}\nText.\n\\nocite{*}\n\\bibliography{refs}\n\\end{document}\n"


def in_document(body):
    return "\\documentclass{zop}\n\\begin{document}\n" + body + "\n\\end{document}\n"


def captioned_figures(n):
    """n labelled, referenced figures whose captions each give three findings
    (no final period, "e.g." without a comma, a bare language name), two of
    them with fixes."""
    return in_document("".join(
        f"\\begin{{figure}}\n\\includegraphics{{a}}\n\\caption{{A plot of data -- e.g. the mean of R}}\n"
        f"\\label{{fig:{i}}}\n\\end{{figure}}\nSee Figure~\\ref{{fig:{i}}}.\n" for i in range(n)))


def nested_braces(n):
    return in_document("{" * n + "Text." + "}" * n)


def nested_figures(n):
    return in_document("\\begin{figure}\n" * n + "\\caption{A plot.}\n" + "\\end{figure}\n" * n)


def itemize(n):
    return in_document("\\begin{itemize}\n" + "\\item An item.\n" * n + "\\end{itemize}")


# Prose with markup, math, a citation and two findings (a bare language name,
# "e.g." without a comma) every 100 bytes or so, never a line feed.
LINE_UNIT = "We fit $y_i = x_i + 1$ with \\emph{the} model in R, e.g. the mean \\cite{a}; see Section~2 (and above). "


def single_line(mb):
    return in_document(LINE_UNIT * int(mb * 1e6 / len(LINE_UNIT)))


# name -> (sizes, builder(size) -> files, output format). Each input is timed
# at both sizes; a linear pipeline grows about 2x from the first to the second.
HOSTILE = {
    "bib-lines": ((20000, 40000), lambda n: [("refs.bib", incomplete_bibliography(n, False))], "json"),
    "bib-one-line": ((20000, 40000), lambda n: [("refs.bib", incomplete_bibliography(n, True))], "json"),
    "bib-lines-nocite": ((20000, 40000), lambda n: [("paper.tex", NOCITE_ALL),
                                                    ("refs.bib", incomplete_bibliography(n, False))], "json"),
    "bib-one-line-nocite": ((20000, 40000), lambda n: [("paper.tex", NOCITE_ALL),
                                                       ("refs.bib", incomplete_bibliography(n, True))], "json"),
    **{f"figures-{fmt}": ((50000, 100000), lambda n: [("paper.tex", captioned_figures(n))], fmt)
       for fmt in ("json", "sarif", "html", "terminal")},
    "nested-braces": ((50000, 100000), lambda n: [("paper.tex", nested_braces(n))], "json"),
    "nested-figures": ((25000, 50000), lambda n: [("paper.tex", nested_figures(n))], "json"),
    "items": ((500000, 1000000), lambda n: [("paper.tex", itemize(n))], "json"),
    "single-line": ((10, 20), lambda mb: [("paper.tex", single_line(mb))], "json"),
}


def process_status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
    return None


def reset_peak():
    """Resets the process's peak resident memory (Linux) so that the peak
    measured next is the call's own, not that of building its input; returns
    False where that cannot be done."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def hostile_child(name, size, repeat):
    """One measurement in this (fresh) process; prints it as JSON."""
    import gc
    _, build, fmt = HOSTILE[name]
    files = build(size)
    # One small call first: the patterns, tables and threads set up once per
    # process are not the cost of this input.
    zoplint.render([("warm.tex", in_document("Warm up."))], output=fmt)
    gc.collect()
    exact = reset_peak() and process_status("VmHWM:") is not None
    before = process_status("VmRSS:") if exact else resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    wall, cpu = float("inf"), float("inf")
    for _ in range(max(repeat, 1)):
        start, start_cpu = time.perf_counter(), time.process_time()
        zoplint.render(files, output=fmt)
        wall, cpu = min(wall, time.perf_counter() - start), min(cpu, time.process_time() - start_cpu)
    after = process_status("VmHWM:") if exact else resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    findings = len(json.loads(zoplint.render(files, output="json"))["violations"])
    print(json.dumps({"seconds": wall, "cpu": cpu, "bytes": size_of(files), "findings": findings,
                      "peak": after - before}))


def hostile(names, repeat):
    print(f"zoplint {zoplint.__version__} from {zoplint.__file__}")
    print("\nHostile inputs (best of the runs; the growth is that of the CPU time, which a busy machine\n"
          "disturbs less than the wall time; peak is the memory the call adds, against a budget of\n"
          "10x the input plus 2 KB per finding; targets: growth at most x2.1, peak within the budget):")
    for name in names or HOSTILE:
        sizes, _, fmt = HOSTILE[name]
        previous = None
        for size in sizes:
            res = subprocess.run([sys.executable, __file__, "--hostile-child", name, str(size), "--repeat", str(repeat)],
                                 capture_output=True, text=True, check=True, env=os.environ)
            r = json.loads(res.stdout.strip().splitlines()[-1])
            growth = r["cpu"] / previous if previous else None
            previous = r["cpu"]
            budget = 10 * r["bytes"] + 2048 * r["findings"]
            verdict = "ok" if r["peak"] <= budget and (growth is None or growth <= 2.1) else "MISS"
            growth_text = f"x{growth:.2f}" if growth is not None else ""
            print(f"  {name:<20} {size:>8} {fmt:<8} {r['bytes'] / 1e6:6.2f} MB {r['seconds'] * 1e3:9.1f} ms wall "
                  f"{r['cpu'] * 1e3:9.1f} ms cpu {growth_text:>6}  {r['findings']:>7} findings  "
                  f"peak +{r['peak'] / 1e6:7.1f} MB of {budget / 1e6:7.1f}  {verdict}", flush=True)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--max-mb", type=float, default=4.0, help="size of the largest generated manuscript")
    ap.add_argument("--repeat", type=int, default=3, help="runs per measurement; the best one counts")
    ap.add_argument("--only", choices=["side-by-side"], help="run just this table")
    ap.add_argument("--hostile", nargs="*", metavar="NAME", choices=list(HOSTILE),
                    help="time the hostile inputs (all, or the ones named) instead")
    ap.add_argument("--hostile-child", nargs=2, metavar=("NAME", "SIZE"), help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.hostile_child:
        return hostile_child(args.hostile_child[0], int(args.hostile_child[1]), args.repeat) or 0
    if args.hostile is not None:
        return hostile(args.hostile, args.repeat)

    print(f"zoplint {zoplint.__version__} from {zoplint.__file__}")
    if args.only == "side-by-side":
        side_by_side(args.repeat)
        return 0
    print("\nBundled samples:")
    for name, files in bundled_manuscripts():
        print(f" {name} ({size_of(files) / 1e3:.1f} kB with {len(files) - 1} bibliography file(s))")
        for fmt in available_formats(files):
            t = best_time(lambda: zoplint.render(files, output=fmt), max(args.repeat, 10))
            print(f"  {fmt:<9} {t * 1e3:9.2f} ms   {size_of(files) / 1e6 / t:7.2f} MB/s")

    print("\nGenerated manuscripts (sample material repeated):")
    sizes = []
    mb = args.max_mb
    while mb >= 0.25 and len(sizes) < 4:
        sizes.append(mb)
        mb /= 2
    sizes.reverse()
    formats = available_formats(large_manuscript(10000))
    previous = {}
    chktex_rows = []
    for mb in sizes:
        files = large_manuscript(int(mb * 1e6))
        n = size_of(files)
        for fmt in formats:
            t = best_time(lambda: zoplint.render(files, output=fmt), args.repeat)
            growth = f"x{t / previous[fmt]:.2f} for x{n / previous[fmt + 'n']:.2f} input" if fmt in previous else ""
            previous[fmt], previous[fmt + "n"] = t, n
            print(f"  {n / 1e6:5.2f} MB  {fmt:<9} {t * 1e3:9.1f} ms   {n / 1e6 / t:7.2f} MB/s   {growth}")
        tex_only = [text for path, text in files if path.endswith(".tex")]
        c = time_chktex(tex_only, args.repeat)
        if c is not None:
            t = best_time(lambda: zoplint.render(files[:1], output="json"), args.repeat)
            chktex_rows.append((len(tex_only[0]) / 1e6, t, c))

    def series(title, sizes, build, unit=None):
        """JSON renders of `build(size)` for sizes doubling at each step, with
        the time's growth per step; `unit` names what the size counts."""
        print(f"\n{title}:")
        previous = None
        for size in sizes:
            files = build(size)
            t = best_time(lambda: zoplint.render(files, output="json"), args.repeat)
            growth = f"x{t / previous:.2f} for x2 {unit or 'input'}" if previous else ""
            previous = t
            count = f"{size:6d} {unit}  " if unit else ""
            print(f"  {count}{size_of(files) / 1e6:5.2f} MB  {t * 1e3:9.1f} ms   {growth}")

    series("Labelled equations referenced from a second file", (5000, 10000, 20000), labelled_equations, "equations")
    series("Paragraphs each naming a package, over two files", (5000, 10000, 20000), package_paragraphs, "paragraphs")
    series("One long line of parentheses (and of parenthesised citations)", (0.25, 0.5, 1.0), parenthesis_lines)
    series("Prose full of language and package names", (1.0, 2.0, 4.0), name_dense_manuscript)

    if chktex_rows:
        print("\nAgainst chktex on the same .tex file (zoplint JSON, .tex only):")
        for mb, t, c in chktex_rows:
            print(f"  {mb:5.2f} MB  zoplint {t * 1e3:9.1f} ms   chktex {c * 1e3:9.1f} ms   ratio {t / c:6.2f}")
    else:
        print("\n(chktex not on PATH: no comparison)")
    side_by_side(args.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
