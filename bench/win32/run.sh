#!/usr/bin/env bash
# Runs the Windows benchmark under Wine in the prefix that tests/win32/run.sh
# left behind (registered PIK.ocx, the test database and recordset):
#   bench/win32/run.sh [build folder] [repetitions]
# Also times 32,767 rows: exactly 32,768 rows end the fill with the overflow
# message box, which the headless host answers at no cost.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-win32}
WORK=$ROOT/.ci/work/win32
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all ODBCINI=$WORK/odbc.ini
for n in $(seq 141 190); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then D=$n; break; fi
done
Xvfb ":$D" -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=":$D"
wineserver -f -p &
SERVER=$!
trap 'wineserver -k >/dev/null 2>&1 || kill $SERVER 2>/dev/null || true; wait $SERVER 2>/dev/null || true; kill $XVFB 2>/dev/null || true' EXIT
sleep 0.5
for bits in 32 64; do
  arch=$([ $bits = 32 ] && echo i686 || echo x86_64)
  wine=$([ $bits = 32 ] && echo /usr/lib/wine/wine || echo /usr/lib/wine/wine64)
  cp "$BUILD/$arch/bench/win32/cycle_bench.exe" "$WINEPREFIX/drive_c/tests$bits/"
  echo "$bits-bit: $("$wine" "C:\\tests$bits\\cycle_bench.exe" pik "${2:-5}" | tr -d '\r')"
  echo "$bits-bit: $("$wine" "C:\\tests$bits\\cycle_bench.exe" pik "${2:-5}" big32767 | tr -d '\r')"
done
