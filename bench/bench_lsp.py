"""Latency and memory of `zop-lint server` while an author types.

Opens a generated manuscript of about 140 KB in the language server, then
sends edits one at a time (a character typed, then taken back) and times each
from the `didChange` to the `publishDiagnostics` of that version. The server
runs with --debounce 0, so the figure is the server's own work (framing,
applying the change, linting, converting positions), not the quiet time it
waits for in normal use. Prints the median, 95th percentile and maximum, and
the server's resident memory after the first edits and after all of them.

Usage:
    python3 bench/bench_lsp.py [--edits 1000] [--kb 140]
The command is $ZOP_LINT, the zop-lint beside the imported zoplint module, or
the one on PATH.
"""
import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench_pipeline import large_manuscript  # noqa: E402

import zoplint  # noqa: E402


def find_command():
    if os.environ.get("ZOP_LINT"):
        return os.environ["ZOP_LINT"]
    beside = pathlib.Path(zoplint.__file__).resolve().parent / "zop-lint"
    if beside.is_file():
        return str(beside)
    found = shutil.which("zop-lint")
    if not found:
        sys.exit("zop-lint not found")
    return found


class Connection:
    def __init__(self, cmd, cwd):
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=cwd)

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.proc.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise EOFError("server closed its output")
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        return json.loads(self.proc.stdout.read(length))

    def wait_for(self, predicate):
        while True:
            m = self.receive()
            if predicate(m):
                return m

    def rss_kb(self):
        for line in pathlib.Path(f"/proc/{self.proc.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--edits", type=int, default=1000)
    ap.add_argument("--kb", type=int, default=140)
    args = ap.parse_args()

    files = dict(large_manuscript(args.kb * 1000))
    text = files["large/paper.tex"]
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "paper.tex"
        path.write_text(text, encoding="utf-8")
        # The bibliography beside it is linted with every change, as in an editor.
        (pathlib.Path(tmp) / "refs.bib").write_text(files["large/refs.bib"], encoding="utf-8")
        uri = path.as_uri()
        conn = Connection([find_command(), "server", "--debounce", "0"], tmp)
        conn.send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                   "params": {"processId": None, "rootUri": pathlib.Path(tmp).as_uri(), "capabilities": {}}})
        conn.wait_for(lambda m: m.get("id") == 1)
        conn.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        start = time.perf_counter()
        conn.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                   "params": {"textDocument": {"uri": uri, "languageId": "latex", "version": 1, "text": text}}})
        first = conn.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics")
        open_ms = (time.perf_counter() - start) * 1000
        line = text.count("\n") // 2
        times, rss_early = [], 0
        for version in range(2, args.edits + 2):
            typing = version % 2 == 0
            change = {"range": {"start": {"line": line, "character": 0},
                                "end": {"line": line, "character": 0 if typing else 1}},
                      "text": "x" if typing else ""}
            start = time.perf_counter()
            conn.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                       "params": {"textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
            conn.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                          and m["params"].get("version") == version)
            times.append((time.perf_counter() - start) * 1000)
            if version == 11:
                rss_early = conn.rss_kb()
        rss_late = conn.rss_kb()
        conn.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
        conn.wait_for(lambda m: m.get("id") == 2)
        conn.send({"jsonrpc": "2.0", "method": "exit"})
        conn.proc.wait(timeout=10)

    times.sort()
    print(f"manuscript: {len(text.encode('utf-8')) / 1000:.0f} KB, "
          f"{len(first['params']['diagnostics'])} diagnostics; open -> diagnostics {open_ms:.1f} ms")
    print(f"didChange -> publishDiagnostics over {len(times)} edits (no debounce): "
          f"median {statistics.median(times):.2f} ms, p95 {times[int(len(times) * 0.95) - 1]:.2f} ms, "
          f"max {times[-1]:.2f} ms (target: 10 ms)")
    print(f"server memory: {rss_early / 1024:.1f} MB after 10 edits, {rss_late / 1024:.1f} MB after {len(times)}")


if __name__ == "__main__":
    main()
