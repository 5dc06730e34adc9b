#!/bin/sh
# Runs every fuzz target for SECONDS seconds (wall clock) and prints, per
# target, the inputs executed, the time taken, the coverage reached (libFuzzer's
# cov: code edges, ft: features) and the crashes found.
# Usage: tests/fuzz/run.sh SECONDS [TARGET...]
# Builds the fuzz preset (clang 14, libFuzzer + ASan + UBSan) first. Seeds
# come from tests/fuzz/corpus/<target>/; the growing corpus, logs and any
# crashing input live under build/fuzz/. Exits 1 when any target crashed.
set -e
cd "$(dirname "$0")/../.."
seconds=${1:?usage: tests/fuzz/run.sh SECONDS [TARGET...]}
shift
targets=${*:-"fuzz_native_reader fuzz_grass_reader fuzz_envi_reader fuzz_script_parser fuzz_commands"}
root=$PWD
build=$root/build/fuzz
jobs=$(nproc 2>/dev/null || echo 2)

[ -f "$build/build.ninja" ] || cmake --preset fuzz >/dev/null
# shellcheck disable=SC2086
cmake --build --preset fuzz -j "$jobs" --target $targets

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$root/tests/reliability/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: fresh working corpus from the seeds (new inputs stay out of the
# source tree), then libFuzzer with a per-input time and memory bound.
run_target() {
  name=$1
  work=$build/fuzz-work/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$root/tests/fuzz/corpus/$name"/* "$work/corpus/" 2>/dev/null || true
  dict=""
  [ -f "$root/tests/fuzz/$name.dict" ] && dict="-dict=$root/tests/fuzz/$name.dict"
  start=$(date +%s)
  status=0
  # shellcheck disable=SC2086
  "$build/bin/$name" "$work/corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$work/artifacts/" $dict \
    >"$work/log" 2>&1 || status=$?
  end=$(date +%s)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) .*/\1/p' "$work/log" | tail -n 1)
  ft=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) .*/\2/p' "$work/log" | tail -n 1)
  crashes=$(find "$work/artifacts" -type f | wc -l)
  [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1
  echo "$name ${runs:-0} $((end - start)) ${cov:-0} ${ft:-0} $crashes $status" >"$work/result"
}

running=0
for name in $targets; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

failed=0
printf '%-20s %12s %8s %8s %8s %8s\n' target executions seconds cov ft crashes
for name in $targets; do
  work=$build/fuzz-work/$name
  read -r n runs took cov ft crashes status <"$work/result"
  printf '%-20s %12s %8s %8s %8s %8s\n' "$n" "$runs" "$took" "$cov" "$ft" "$crashes"
  if [ "$crashes" -ne 0 ]; then
    failed=1
    echo "--- $name failed (exit $status); inputs in $work/artifacts/, log $work/log:" >&2
    grep -E 'ERROR|SUMMARY|fuzz contract|runtime error|Test unit written' "$work/log" | head -n 20 >&2 || true
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found crashes" >&2
  exit 1
fi
echo "fuzzing: no crash in $(echo "$targets" | wc -w) targets, $seconds s each"
