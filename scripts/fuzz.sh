#!/usr/bin/env bash
# Builds the libFuzzer targets (Clang, ASan, UBSan) and runs each for
# SECONDS (default 20), as many at once as there are cores. Each target
# starts from its seed inputs in fuzz/corpus/<target> and keeps what it
# finds under build/fuzz-run/<target>; an input that breaks a target is
# saved there as crash-*, leak-*, timeout-* or oom-*, and the run fails.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
jobs=${PIK_FUZZ_JOBS:-$(nproc)}
build=build/fuzz
runs=build/fuzz-run
# Per input: a slow one is a finding, and so is one that needs this much memory.
per_input_timeout=25
rss_limit_mb=2048

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')
fi

run_one() {
  local t=$1 dir=$runs/$1
  mkdir -p "$dir/corpus" "fuzz/corpus/$t"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*
  local rc=0
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout="$per_input_timeout" \
    -rss_limit_mb="$rss_limit_mb" -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/corpus" "fuzz/corpus/$t" >"$dir/log" 2>&1 || rc=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$dir/log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "$t: ${execs:-0} executions in ${seconds} s, nothing found"
  else
    echo "$t: FAILED after ${execs:-?} executions (exit $rc); see $dir/log"
    grep -E "property broken|ERROR: |runtime error|SUMMARY" "$dir/log" | head -5 | sed 's/^/  /'
    ls "$dir" | grep -E '^(crash|leak|timeout|oom)-' | sed "s|^|  input: $dir/|"
    return 1
  fi
}
export -f run_one
export build runs seconds per_input_timeout rss_limit_mb

failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || failed=1
passed=0 broken=0
for t in "${targets[@]}"; do
  if grep -q '^Done [0-9]* runs' "$runs/$t/log" 2>/dev/null; then passed=$((passed + 1)); else broken=$((broken + 1)); fi
done
echo "fuzz: $passed passed, $broken failed"
[ "$failed" -eq 0 ] && [ "$broken" -eq 0 ]
