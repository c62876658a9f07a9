#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) into build/fuzz and runs
# each one for a bounded time, starting from the seed corpus in fuzz/corpus/.
# Fails on any crash, sanitizer report, leak, time-out, memory blow-up or
# broken invariant; the offending input is kept in fuzz/artifacts/.
#
#   FUZZ_TIME=60   seconds per target      FUZZ_JOBS=2  targets run side by side
#   FUZZ_TARGETS="fuzz_tex fuzz_bib"       only these targets
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_TIME="${FUZZ_TIME:-60}"
FUZZ_JOBS="${FUZZ_JOBS:-2}"
BUILD=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZOP_BUILD_FUZZ=ON -DZOP_SANITIZE=ON -DZOP_BUILD_MODULE=OFF -DZOP_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2

if [ -z "${FUZZ_TARGETS:-}" ]; then
  FUZZ_TARGETS="$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')"
fi

mkdir -p fuzz/artifacts "$BUILD/logs"
python3 fuzz/make_large_seeds.py "$BUILD/seeds/fuzz_pipeline"
# ASan frames are several times larger than normal ones; give the parser's
# nesting bound the room it has in a normal build.
ulimit -s 65536 2>/dev/null || ulimit -s unlimited
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run_one() {
  local t="$1"
  local work="$BUILD/corpus/$t"
  # The working corpus grows while fuzzing; the seeds in the tree stay as they are.
  mkdir -p "$work"
  # Short inputs keep the pace up (the sanitizers and the coverage hooks make
  # every run some fifty times slower than a normal build). The pipeline
  # target also takes large structured seeds (a 10 000-entry bibliography, a
  # manuscript of 10 000 figures), generated here, so that costs growing with
  # the size of the input show within the time-out; it runs an input of that
  # size once, as one kind of source (see fuzz/fuzz_pipeline.cpp).
  local max_len=8192
  local seeds=()
  if [ "$t" = fuzz_pipeline ]; then
    max_len=2097152
    seeds=("$BUILD/seeds/$t")
  fi
  "$BUILD/$t" "$work" "fuzz/corpus/$t" "${seeds[@]}" \
    -max_total_time="$FUZZ_TIME" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="fuzz/artifacts/$t-" >"$BUILD/logs/$t.log" 2>&1
}
export -f run_one
export BUILD FUZZ_TIME

failed=0
printf '%s\n' $FUZZ_TARGETS | xargs -P "$FUZZ_JOBS" -I{} bash -c 'run_one {}' || failed=1

for t in $FUZZ_TARGETS; do
  log="$BUILD/logs/$t.log"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)"
  if grep -qE '==[0-9]+== ?ERROR|ERROR: libFuzzer|runtime error:|invariant broken|Test unit written to .*/[a-z_]+-(crash|leak|timeout|oom)-' "$log" \
     || [ -z "$execs" ]; then
    echo "fuzz: $t FAILED"
    tail -n 60 "$log"
    failed=1
  else
    echo "fuzz: $t ok, ${execs} executions, ${cov:-cov: ?} in ${FUZZ_TIME}s"
  fi
done
exit "$failed"
