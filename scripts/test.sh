#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux tests in a
# normal build and again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Windows component library's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

echo "== Linux build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

echo "== Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DPIK_SANITIZE=ON -DPIK_BENCH=OFF
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

if [ "${PIK_NO_WINDOWS:-0}" != "1" ] && [ -f tests/win32/run.sh ]; then
  echo "== Windows library under Wine"
  bash tests/win32/run.sh
fi
