#!/usr/bin/env bash
# Runs every test and quality gate, each stage even when an earlier one failed,
# and fails when any of them fails:
#   1. the C++ unit tests (GoogleTest via CTest) and the Python tests (pytest)
#      against the installed module;
#   2. the same C++ tests and Python tests against a build with
#      AddressSanitizer and UndefinedBehaviorSanitizer (build/asan), where any
#      sanitizer report is fatal;
#   3. the libFuzzer targets for a bounded time each (scripts/fuzz.sh).
# ZOP_SKIP_SANITIZE=1 / ZOP_SKIP_FUZZ=1 leave out stages 2 / 3 for a quick local run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

FAILED=()
stage() {
  local name="$1"
  shift
  printf '\n=== %s ===\n' "$name"
  local start=$SECONDS
  # A background subshell, not `if ( ... )`: inside a tested condition bash
  # ignores `set -e`, and a failing build would go unnoticed.
  ( "$@" ) &
  if wait "$!"; then
    printf '=== %s: ok (%ss) ===\n' "$name" "$((SECONDS - start))"
  else
    printf '=== %s: FAILED (%ss) ===\n' "$name" "$((SECONDS - start))"
    FAILED+=("$name")
  fi
}

cpp_tests() {
  cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZOP_BUILD_TESTS=ON -DZOP_BUILD_MODULE=OFF >/dev/null
  cmake --build build/tests -j2
  ctest --test-dir build/tests --output-on-failure -j2
}

python_tests() {
  # Run pytest from outside the source tree so `import zoplint` is the installed module.
  cd /
  python3 -m pytest -q "$ROOT/tests/python" -p no:cacheprovider --rootdir "$ROOT"
}

# Sanitizer builds use several times the stack of a normal build (red zones
# around every local), so the parser's nesting bound, sized for normal frames,
# gets the room a normal build has at the default 8 MB.
raise_stack() { ulimit -s 65536 2>/dev/null || ulimit -s unlimited; }

export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
SAN_CPP_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"

# One sanitized build serves both the C++ tests and the module.
sanitized_cpp_tests() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOP_SANITIZE=ON \
    -DZOP_BUILD_TESTS=ON -DZOP_BUILD_MODULE=ON >/dev/null
  ASAN_OPTIONS="$SAN_CPP_OPTIONS" cmake --build build/asan -j2
  raise_stack
  ASAN_OPTIONS="$SAN_CPP_OPTIONS" ctest --test-dir build/asan --output-on-failure -j2
}

sanitized_python_tests() {
  # The interpreter itself is not instrumented, so the ASan runtime must be
  # loaded first, and libstdc++ with it: the runtime intercepts C++ throws and
  # must find the real handler at start-up, before the module brings libstdc++
  # in. CPython leaves memory behind at exit by design, hence no leak check
  # here. PYTHONMALLOC=malloc routes object allocations through ASan too.
  cmake --build build/asan -j2 --target zoplint zop-lint
  local module
  module="$(ls "$ROOT"/build/asan/zoplint*.so)"
  cd /
  raise_stack
  export PYTHONPATH="$ROOT/build/asan" PYTHONMALLOC=malloc
  export LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)"
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  # The command's tests run the sanitized zop-lint too.
  export ZOP_LINT="$ROOT/build/asan/zop-lint"
  python3 -c "import sys, zoplint; sys.exit(0 if zoplint.__file__ == '$module' else 'wrong module: ' + zoplint.__file__)"
  # --capture=sys keeps file descriptor 2 the real stderr, so a sanitizer
  # report survives the abort it causes.
  python3 -m pytest -q "$ROOT/tests/python" -p no:cacheprovider --rootdir "$ROOT" --capture=sys
}

stage "C++ unit tests" cpp_tests
stage "Python tests (installed module)" python_tests
if [ "${ZOP_SKIP_SANITIZE:-0}" != 1 ]; then
  stage "C++ unit tests (ASan + UBSan)" sanitized_cpp_tests
  stage "Python tests (ASan + UBSan module)" sanitized_python_tests
fi
if [ "${ZOP_SKIP_FUZZ:-0}" != 1 ]; then
  stage "Fuzzing" bash scripts/fuzz.sh
fi

if [ "${#FAILED[@]}" -gt 0 ]; then
  printf '\nFAILED: %s\n' "${FAILED[@]}"
  exit 1
fi
printf '\nAll stages passed.\n'
