#!/bin/sh
# Runs every test: installs what the tests need, builds, runs the suite.
# SIGARBOR_SANITIZE=1 also runs the suite under AddressSanitizer + UBSan,
# SIGARBOR_FUZZ_SECONDS=N runs each fuzz target N seconds (both on in CI).
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
if [ "${SIGARBOR_SANITIZE:-0}" = 1 ]; then
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize -j "$jobs"
  # Leaks are errors; the suppressions name third-party libraries only.
  ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/reliability/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset sanitize -j "$jobs"
fi
if [ -n "${SIGARBOR_FUZZ_SECONDS:-}" ] && [ -x tests/fuzz/run.sh ]; then
  tests/fuzz/run.sh "$SIGARBOR_FUZZ_SECONDS"
fi
