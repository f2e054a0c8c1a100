#!/usr/bin/env bash
# Builds the Linux tree with gcc's coverage instrumentation, runs every
# Linux test, and reports line and branch coverage of runtime/, control/,
# dialog/, proppage/ and platform/sqlite/:
#   build/coverage/report/index.html   per file and per line
#   build/coverage/report/lines.txt    line coverage per file
#   build/coverage/report/branches.txt branch coverage per file
# There is no target figure: the report shows what no test reaches.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build=build/coverage
report=$build/report

scripts/install-deps.sh

cmake --preset coverage >/dev/null
cmake --build --preset coverage -j"$jobs"
find "$build" -name '*.gcda' -delete

tests_rc=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" || tests_rc=$?

rm -rf "$report"
mkdir -p "$report"
# Branches that only exceptions take, and those the compiler proves
# unreachable, are left out: they are the compiler's, not the program's.
filters=(--filter 'runtime/' --filter 'control/' --filter 'dialog/' --filter 'proppage/'
  --filter 'platform/sqlite/')
# CMake's compiler checks are built with the same flags but never run.
skip=(--exclude-directories "$build/CMakeFiles/[0-9]")
gcovr --root . --object-directory "$build" -j"$jobs" "${filters[@]}" "${skip[@]}" \
  --exclude-unreachable-branches --exclude-throw-branches \
  --html-details "$report/index.html" --txt "$report/lines.txt"
gcovr --root . --object-directory "$build" -j"$jobs" "${filters[@]}" "${skip[@]}" \
  --exclude-unreachable-branches --exclude-throw-branches \
  --branches --txt "$report/branches.txt"
cat "$report/lines.txt" "$report/branches.txt"
echo "coverage report: $report/index.html"
exit "$tests_rc"
