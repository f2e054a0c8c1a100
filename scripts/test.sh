#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux tests in a
# normal build and again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short run of every fuzz target, then the Windows component
# library's tests under Wine, then the Windows release (build/release-windows)
# and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

echo "== PostgreSQL test server (127.0.0.1, a free port, a folder of its own)"
pg_dir=$(mktemp -d /tmp/pik-pg.XXXXXX)
stop_pg_server() {
  bash tests/odbc/pg_server.sh stop "$pg_dir" || true
  rm -rf "$pg_dir"
}
trap stop_pg_server EXIT
trap 'exit 130' INT TERM HUP  # through the EXIT trap
bash tests/odbc/pg_server.sh start "$pg_dir" tests/odbc/pg_data.sql
set -a
. "$pg_dir/env"
set +a
export PIK_PG_REQUIRED=1  # the server tests fail instead of skipping without it

echo "== Linux build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

echo "== Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DPIK_SANITIZE=ON -DPIK_BENCH=OFF
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== Fuzz targets, a short run each"
scripts/fuzz.sh "${PIK_FUZZ_SECONDS:-20}"

if [ "${PIK_NO_WINDOWS:-0}" != "1" ] && [ -f tests/win32/run.sh ]; then
  echo "== Windows library under Wine"
  bash tests/win32/run.sh
  echo "== Windows release: made, then installed and tested under Wine"
  scripts/release-windows.sh
  bash tests/release/run.sh
fi
