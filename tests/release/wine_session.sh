# Sourced by tests/release/run.sh: a Wine session of the test's own (a
# fresh 64-bit prefix that runs 32-bit programs too, a private X server,
# a persistent Wine server whose process id is ours), the tally of cases,
# and registry snapshots.
#
# Needs WORK (a folder of the test's own) set before it is sourced.

PASSED=0
FAILED=0
ok() { PASSED=$((PASSED + 1)); echo "ok $*"; }
notok() { FAILED=$((FAILED + 1)); echo "not ok $*"; }
# check <label> <condition command...>
check() {
  local label=$1; shift
  if "$@"; then ok "$label"; else notok "$label"; fi
}
# same <label> <expected text> <actual text>: equal, or a diff of both
same() {
  if [ "$2" = "$3" ]; then
    ok "$1"
  else
    notok "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20 | sed 's/^/    /'
  fi
}
session_finish() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" = 0 ]
  exit $?
}

WINE32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
[ -x "$WINE32" ] || WINE32=wine
[ -x "$WINE64" ] || WINE64=wine64
wine_for() { if [ "$1" = 32 ]; then echo "$WINE32"; else echo "$WINE64"; fi; }

SESSION_XVFB=""
SESSION_SERVER=""
session_stop() {
  if [ -n "$SESSION_SERVER" ]; then
    # The prefix's own programs (services, explorer) end with the server.
    wineserver -k >/dev/null 2>&1 || kill "$SESSION_SERVER" 2>/dev/null || true
    wait "$SESSION_SERVER" 2>/dev/null || true
    SESSION_SERVER=""
  fi
  if [ -n "$SESSION_XVFB" ]; then
    kill "$SESSION_XVFB" 2>/dev/null || true
    wait "$SESSION_XVFB" 2>/dev/null || true
    SESSION_XVFB=""
  fi
}

# session_start: returns non-zero when the prefix cannot be made.
session_start() {
  export WINEPREFIX=$WORK/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  local n
  for n in $(seq 141 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
  SESSION_XVFB=$!
  export DISPLAY=":$n"
  wineserver -f -p &
  SESSION_SERVER=$!
  sleep 0.5
  wineboot -i >/dev/null 2>&1 || return 1
  # Without a window manager every dialog close would stall.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  C=$WINEPREFIX/drive_c
}

# The keys a registration of the library may touch, below HKCR: every
# GUID of pik.idl as a class, an interface and a type library, and the two
# ProgIDs. Set by snapshot_keys from the IDL.
SNAPSHOT_KEYS=()
snapshot_keys() {
  local g
  SNAPSHOT_KEYS=(prjjPIK.PIK prjjPIK.PropPik)
  for g in $(grep -o 'uuid([0-9A-Fa-f-]*)' "$1" | sed 's/uuid(\(.*\))/\1/' | tr a-f A-F); do
    SNAPSHOT_KEYS+=("CLSID\\{$g}" "Interface\\{$g}" "TypeLib\\{$g}")
  done
}

# Every key and value of SNAPSHOT_KEYS as a 32-bit and as a 64-bit program
# sees them (its own view, with the keys both views share), as text; one
# batch file a bitness, so that the queries run in one Wine program.
snapshot() {
  local bat=$C/pik-snapshot.bat out=$C/pik-snapshot.txt bits k
  {
    echo '@echo off'
    for k in "${SNAPSHOT_KEYS[@]}"; do
      echo "echo == $k"
      echo "reg query \"HKCR\\$k\" /s 2>nul"
    done
  } | sed 's/$/\r/' >"$bat"
  for bits in 32 64; do
    rm -f "$out"
    "$(wine_for "$bits")" cmd /c 'C:\pik-snapshot.bat' >"$out" 2>/dev/null
    # Keys that do not exist leave only their heading (and reg's complaint).
    tr -d '\r' <"$out" | sed -e '/^$/d' -e '/^reg: /d' |
      awk -v bits="$bits" '/^== /{ head = $0; next } { if (head) { print bits " " head; head = "" } print }'
  done
}
