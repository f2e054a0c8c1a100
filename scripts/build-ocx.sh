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
for arch in i686 x86_64; do
  cmake -S . -B "build/win32-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$arch-w64-mingw32.cmake" >/dev/null
  cmake --build "build/win32-$arch" -j"$(nproc)" --target pik_ocx
done
wineserver -k 2>/dev/null || true
ls -l build/win32-*/library/PIK.ocx
