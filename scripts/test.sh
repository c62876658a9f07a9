#!/usr/bin/env bash
# Runs every test: the C++ unit tests (GoogleTest via CTest) and the Python
# tests (pytest) against the installed module. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZOP_BUILD_TESTS=ON -DZOP_BUILD_MODULE=OFF >/dev/null
cmake --build build/tests
ctest --test-dir build/tests --output-on-failure -j2

# Run pytest from outside the source tree so `import zoplint` is the installed module.
python3 -m pytest -q "$PWD/tests/python" -p no:cacheprovider --rootdir "$PWD"
