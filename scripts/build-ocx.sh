#!/usr/bin/env bash
# Builds PIK.ocx for 32-bit and 64-bit Windows from this tree with MinGW-w64.
# The type library is put in order by a small program run under Wine, in a
# Wine prefix of the build's own.
#   scripts/build-ocx.sh     ->  build/win32-i686/library/PIK.ocx
#                                build/win32-x86_64/library/PIK.ocx
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wine-prefix}
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# Warnings are errors here as in every CI build.
for preset in mingw32 mingw64; do
  cmake --preset "$preset" -DPIK_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
done
wineserver -k 2>/dev/null || true
ls -l build/win32-*/library/PIK.ocx
