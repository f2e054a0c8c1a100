#!/usr/bin/env bash
# Installs what is missing, checks the house style, builds, and runs every
# test: the Linux tests in a normal build (with clang-tidy over its sources)
# and again under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short run of every fuzz target, then the Windows component library's
# tests under Wine, then the Windows release (build/release-windows) and its
# tests under Wine. The Linux and sanitizer builds treat warnings as errors
# (scripts/build-ocx.sh does too for PIK.ocx; the Wine tests not yet).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

# Each ctest run starts its own PostgreSQL test server as a fixture
# (cmake/PikTestServer.cmake) and stops it at its end; a server test
# without it fails. An opt-out to skip them would hide them here.
if [ "${PIK_PG_SKIP:-0}" = 1 ]; then
  echo "scripts/test.sh: PIK_PG_SKIP=1 would skip the server tests; unset it" >&2
  exit 2
fi

echo "== House style: clang-format"
scripts/format.sh --check

# Warnings are errors in every CI build. ctest runs, besides the tests: the
# layer checks (tests/layers), each fuzz target on its seeds, the Debian
# packages and examples/ built against the installed package
# (tests/package), the documents' snippets against the examples.
echo "== Linux build and tests"
cmake --preset release -DPIK_WERROR=ON
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

echo "== clang-tidy on the Linux sources"
scripts/tidy.sh build/release

echo "== Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize -DPIK_WERROR=ON
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs"

echo "== Fuzz targets, a short run each"
scripts/fuzz.sh "${PIK_FUZZ_SECONDS:-20}"

if [ "${PIK_NO_WINDOWS:-0}" != "1" ] && [ -f tests/win32/run.sh ]; then
  echo "== Windows library under Wine"
  bash tests/win32/run.sh
  echo "== Windows release: made, then installed and tested under Wine"
  scripts/release-windows.sh
  bash tests/release/run.sh
fi
