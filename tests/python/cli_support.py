"""Finding and running the `zop-lint` command under test.

ZOP_LINT names the executable explicitly (a sanitizer build, say); otherwise
the one built beside the imported module (a development build directory on
PYTHONPATH holds both), otherwise the one on PATH (`pip install .`).
"""
import os
import pathlib
import shutil
import subprocess

import pytest

import zoplint

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"


def find_command():
    explicit = os.environ.get("ZOP_LINT")
    if explicit:
        return explicit
    beside = pathlib.Path(zoplint.__file__).resolve().parent / "zop-lint"
    if beside.is_file() and os.access(beside, os.X_OK):
        return str(beside)
    found = shutil.which("zop-lint")
    if found:
        return found
    pytest.fail("zop-lint not found: install it (pip install .) or set ZOP_LINT to the executable")


def run_cli(*args, cwd, stdin=None, env=None):
    """Runs the command; returns (exit status, stdout, stderr) as text."""
    proc = subprocess.run(
        [find_command(), *map(str, args)],
        cwd=cwd,
        input=stdin.encode("utf-8") if isinstance(stdin, str) else stdin,
        capture_output=True,
        env=env,
        timeout=120,
    )
    return proc.returncode, proc.stdout.decode("utf-8"), proc.stderr.decode("utf-8")


def write_tree(base, files):
    """Writes {relative path: text or bytes} under base."""
    for rel, content in files.items():
        p = pathlib.Path(base) / rel
        p.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            p.write_bytes(content)
        else:
            p.write_text(content, encoding="utf-8")
