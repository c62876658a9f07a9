#!/usr/bin/env bash
# Runs every test and quality gate; fails when any of them fails:
#   1. the C++ unit tests (GoogleTest via CTest) and the Python tests (pytest)
#      against the installed module;
#   2. the same C++ tests and Python tests again against a build with
#      AddressSanitizer and UndefinedBehaviorSanitizer (build/asan), where any
#      sanitizer report is fatal;
#   3. the libFuzzer targets for a bounded time each (scripts/fuzz.sh).
# ZOP_SKIP_SANITIZE=1 / ZOP_SKIP_FUZZ=1 leave out steps 2 / 3 for a quick local run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

step() { printf '\n=== %s ===\n' "$*"; }

step "C++ unit tests"
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZOP_BUILD_TESTS=ON -DZOP_BUILD_MODULE=OFF >/dev/null
cmake --build build/tests -j2
ctest --test-dir build/tests --output-on-failure -j2

# Run pytest from outside the source tree so `import zoplint` is the installed module.
step "Python tests (installed module)"
python3 -m pytest -q "$ROOT/tests/python" -p no:cacheprovider --rootdir "$ROOT"

if [ "${ZOP_SKIP_SANITIZE:-0}" != 1 ]; then
  # One sanitized build serves both the C++ tests and the module.
  step "C++ unit tests (ASan + UBSan)"
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOP_SANITIZE=ON \
    -DZOP_BUILD_TESTS=ON -DZOP_BUILD_MODULE=ON >/dev/null
  export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1" \
    cmake --build build/asan -j2
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1" \
    ctest --test-dir build/asan --output-on-failure -j2

  step "Python tests (ASan + UBSan module)"
  # The interpreter itself is not instrumented, so the ASan runtime must be
  # loaded first; CPython leaves memory behind at exit by design, hence no leak
  # check here. PYTHONMALLOC=malloc routes object allocations through ASan too.
  module="$(ls build/asan/zoplint*.so)"
  # libstdc++ is preloaded too: the ASan runtime intercepts C++ throws and must
  # find the real handler at start-up, before the module brings libstdc++ in.
  asan_rt="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)"
  (
    cd /
    export PYTHONPATH="$ROOT/build/asan" PYTHONMALLOC=malloc LD_PRELOAD="$asan_rt"
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    python3 -c "import sys, zoplint; sys.exit(0 if zoplint.__file__ == '$ROOT/$module' else 'wrong module: ' + zoplint.__file__)"
    # --capture=sys keeps file descriptor 2 the real stderr, so a sanitizer
    # report survives the abort it causes.
    python3 -m pytest -q "$ROOT/tests/python" -p no:cacheprovider --rootdir "$ROOT" --capture=sys
  )
fi

if [ "${ZOP_SKIP_FUZZ:-0}" != 1 ]; then
  step "Fuzzing"
  bash scripts/fuzz.sh
fi
