"""render lets go of the interpreter lock while it works, so manuscripts can
be linted from several Python threads at once with the same results."""
import pathlib
import threading

import zoplint

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"


def manuscript(*names):
    return [(name, (EXAMPLES / name).read_text(encoding="utf-8")) for name in names]


def test_two_threads_give_the_same_bytes_as_one():
    jobs = [manuscript("flawed.tex", "flawed.bib"), manuscript("article.tex", "flawed-xref.tex", "refs.bib")]
    expected = [zoplint.render(files, output=fmt) for files in jobs for fmt in ("json", "terminal")]
    results = {}

    def lint(slot, files):
        out = []
        for _ in range(5):
            out.append([zoplint.render(files, output=fmt) for fmt in ("json", "terminal")])
        results[slot] = out

    threads = [threading.Thread(target=lint, args=(i, files)) for i, files in enumerate(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(len(jobs)):
        for run in results[i]:
            assert run == expected[2 * i:2 * i + 2]


def test_other_threads_run_while_render_works():
    # A thread that only counts must make progress during a long render.
    files = [("big.tex", "$a$ \\textbf{b} " * 40000)]
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = len(ticks)
        zoplint.render(files, output="json")
        during = len(ticks) - before
    finally:
        stop.set()
        counter.join()
    assert during > 1000

