#!/usr/bin/env bash
# Builds PIK.ocx for 32-bit and 64-bit Windows and tests it under Wine in a
# fresh prefix: registration key by key in both registry views, the type
# library and resources, script and C++ clients, and whole pick cycles with
# the real dialog under a private X server, and the control in containers
# (one of the tests' own and the platform's ATL).
#
#   tests/win32/run.sh [build folder]        (default: <repo>/build-win32)
#
# Ends with a line "N passed, M failed"; the exit status is 0 only when
# nothing failed.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-win32}
WORK=$ROOT/.ci/work/win32
HERE=$ROOT/tests/win32
mkdir -p "$BUILD" "$WORK"
BUILD=$(cd "$BUILD" && pwd)

PASSED=0
FAILED=0
ok() { PASSED=$((PASSED + 1)); echo "ok $*"; }
notok() { FAILED=$((FAILED + 1)); echo "not ok $*"; }

XVFB_PID=""
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    # Ends the prefix's own programs (services, explorer) with the server;
    # a server killed alone would leave them behind.
    wineserver -k >/dev/null 2>&1 || kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

finish() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" = 0 ]
  exit $?
}

# ---------------------------------------------------------------- Wine prefix
export WINEPREFIX=$WORK/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
rm -rf "$WINEPREFIX"

# A display number nobody uses.
for n in $(seq 90 140); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then DISPLAY_NUM=$n; break; fi
done
Xvfb ":$DISPLAY_NUM" -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUM"

mkdir -p "$WINEPREFIX"
# In the foreground, so that its process id is ours to stop; persistent, so
# that it does not start again for every program.
wineserver -f -p &
SERVER_PID=$!
sleep 0.5
if ! wineboot -i >/dev/null 2>&1; then
  notok "wine prefix: wineboot"
  finish
fi
# Without a window manager every dialog close would stall.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# Fallback fonts linked to the list's font, as Windows links its own: CJK
# (Droid Sans Fallback), Arabic, Hebrew and the emoji of the first plane
# (DejaVu Sans), from Debian's packages, copied into the prefix's fonts
# folder.
FALLBACK_FONTS=(/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
LIST_FONT=Arial
# One font a line of the value, as Windows keeps it: reg's own separator.
FONT_LINK='DejaVuSans.ttf,DejaVu Sans|DroidSansFallbackFull.ttf,Droid Sans Fallback'
fonts_ok=1
for f in "${FALLBACK_FONTS[@]}"; do
  cp "$f" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || fonts_ok=0
done
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$LIST_FONT" \
  /t REG_MULTI_SZ /s '|' /d "$FONT_LINK" /f >/dev/null 2>&1 || fonts_ok=0
if [ "$fonts_ok" = 1 ]; then ok "[setup] fallback fonts linked to $LIST_FONT"; else notok "[setup] fallback fonts linked to $LIST_FONT"; fi

WINE32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
[ -x "$WINE32" ] || WINE32=wine
[ -x "$WINE64" ] || WINE64=wine64

# ---------------------------------------------------------------------- build
build_ok=1
for arch in i686 x86_64; do
  if ! cmake -S "$ROOT" -B "$BUILD/$arch" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/$arch-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release >"$WORK/cmake-$arch.log" 2>&1 ||
     ! cmake --build "$BUILD/$arch" >"$WORK/build-$arch.log" 2>&1; then
    notok "build $arch (see $WORK/build-$arch.log)"
    tail -20 "$WORK/build-$arch.log"
    build_ok=0
  else
    ok "build $arch"
  fi
done
[ "$build_ok" = 1 ] || finish

C="$WINEPREFIX/drive_c"
mkdir -p "$C/pik32" "$C/pik64" "$C/tests32" "$C/tests64"
cp "$BUILD/i686/library/PIK.ocx" "$C/pik32/"
cp "$BUILD/x86_64/library/PIK.ocx" "$C/pik64/"
for f in "$BUILD"/i686/tests/win32/*.exe "$BUILD"/i686/tests/win32/*.dll; do [ -e "$f" ] && cp "$f" "$C/tests32/"; done
for f in "$BUILD"/x86_64/tests/win32/*.exe "$BUILD"/x86_64/tests/win32/*.dll; do [ -e "$f" ] && cp "$f" "$C/tests64/"; done
cp "$HERE"/*.vbs "$C/tests32/" 2>/dev/null || true

wine_for() { if [ "$1" = 32 ]; then echo "$WINE32"; else echo "$WINE64"; fi; }

# Runs a test program and counts its "ok" / "not ok" lines.
run_cases() {
  local label=$1; shift
  local out
  out=$(timeout 300 "$@" 2>"$WORK/stderr.log" | tr -d '\r')
  local rc=$?
  local n_ok n_bad
  n_ok=$(printf '%s\n' "$out" | grep -c '^ok ' || true)
  n_bad=$(printf '%s\n' "$out" | grep -c '^not ok ' || true)
  printf '%s\n' "$out" | grep -E '^(ok|not ok) ' | sed "s/^\(not ok\|ok\) /\1 [$label] /"
  PASSED=$((PASSED + n_ok))
  FAILED=$((FAILED + n_bad))
  if [ "$rc" != 0 ] && [ "$n_bad" = 0 ]; then
    notok "[$label] exited with status $rc"
    tail -5 "$WORK/stderr.log"
  fi
  if [ "$n_ok" = 0 ] && [ "$n_bad" = 0 ] && [ "$rc" = 0 ]; then
    notok "[$label] ran no case"
  fi
}

# ---------------------------------------------------------- registry helpers
LIB='{B4AC25E6-1023-4EAA-A28E-B0310474203B}'
IPIK='{4E6CC70A-C960-4E36-B406-58D7AD1C5D22}'
PIK='{52C814B1-3463-47E8-BD9C-6CBD091EC3BC}'
IPROP='{089C85EC-69CF-4F67-A743-C18B71302AC0}'
PROP='{ACBC5551-79B2-44DF-93B9-28F8C8BD75A1}'
SRC='{8F1CB5C9-22A6-4055-85F1-B085A19F3227}'

# Every key and value below the given keys, one line each: "key" for a key,
# "key|name|data" for a value, in one registry view (32 or 64).
reg_flat() {
  local view=$1; shift
  local k
  for k in "$@"; do
    # The key itself, which the listing shows only when it has values.
    if wine reg query "HKCR\\$k" "/reg:$view" >/dev/null 2>&1; then echo "$k"; fi
    wine reg query "HKCR\\$k" /s "/reg:$view" 2>/dev/null | tr -d '\r' | awk -v FS='    ' -v top="$k" '
      /^HKEY_/ { key = $0; sub(/^HKEY_CLASSES_ROOT\\/, "", key); if (key != top) print key; next }
      /^    / && NF >= 3 { name = $2; data = (NF >= 4) ? $4 : ""; print key "|" name "|" data }'
  done | sort -u
}

OUR_KEYS=("CLSID\\$PIK" "CLSID\\$PROP" "prjjPIK.PIK" "prjjPIK.PropPik" "TypeLib\\$LIB"
  "Interface\\$IPIK" "Interface\\$IPROP" "Interface\\$SRC")

# What registration writes for the library at path $1 into one view.
expected_classes() {
  local p=$1
  cat <<EOF
CLSID\\$PIK
CLSID\\$PIK|(Default)|PIK Control
CLSID\\$PIK\\Control
CLSID\\$PIK\\InprocServer32
CLSID\\$PIK\\InprocServer32|(Default)|$p
CLSID\\$PIK\\InprocServer32|ThreadingModel|Apartment
CLSID\\$PIK\\MiscStatus
CLSID\\$PIK\\MiscStatus\\1
CLSID\\$PIK\\MiscStatus\\1|(Default)|132497
CLSID\\$PIK\\ProgID
CLSID\\$PIK\\ProgID|(Default)|prjjPIK.PIK
CLSID\\$PIK\\ToolboxBitmap32
CLSID\\$PIK\\ToolboxBitmap32|(Default)|$p, 30000
CLSID\\$PIK\\TypeLib
CLSID\\$PIK\\TypeLib|(Default)|$LIB
CLSID\\$PIK\\Verb
CLSID\\$PIK\\Verb\\0
CLSID\\$PIK\\Verb\\0|(Default)|&Properties...,0,2
CLSID\\$PIK\\Version
CLSID\\$PIK\\Version|(Default)|1.0
CLSID\\$PROP
CLSID\\$PROP|(Default)|PIK Property Page
CLSID\\$PROP\\InprocServer32
CLSID\\$PROP\\InprocServer32|(Default)|$p
CLSID\\$PROP\\InprocServer32|ThreadingModel|Apartment
CLSID\\$PROP\\ProgID
CLSID\\$PROP\\ProgID|(Default)|prjjPIK.PropPik
CLSID\\$PROP\\TypeLib
CLSID\\$PROP\\TypeLib|(Default)|$LIB
CLSID\\$PROP\\Version
CLSID\\$PROP\\Version|(Default)|1.0
EOF
}
expected_interfaces() {
  local i name ps
  # Dual interfaces marshal through their type library, the pure
  # dispinterface through the dispatch marshaller.
  for i in "$IPIK:_PIK:{00020424-0000-0000-C000-000000000046}" "$IPROP:_PropPik:{00020424-0000-0000-C000-000000000046}" \
           "$SRC:__PIK:{00020420-0000-0000-C000-000000000046}"; do
    ps=${i##*:}; i=${i%:*}; name=${i#*:}; i=${i%%:*}
    cat <<EOF
Interface\\$i
Interface\\$i|(Default)|$name
Interface\\$i\\ProxyStubClsid
Interface\\$i\\ProxyStubClsid|(Default)|$ps
Interface\\$i\\ProxyStubClsid32
Interface\\$i\\ProxyStubClsid32|(Default)|$ps
Interface\\$i\\TypeLib
Interface\\$i\\TypeLib|(Default)|$LIB
Interface\\$i\\TypeLib|Version|1.0
EOF
  done
}
# The keys both views share, then one path key for each registered file:
# expected_shared "<path of the 32-bit file or empty>" "<path of the 64-bit file or empty>"
expected_shared() {
  local p32=$1 p64=$2
  cat <<EOF
prjjPIK.PIK
prjjPIK.PIK\\Clsid
prjjPIK.PIK\\Clsid|(Default)|$PIK
prjjPIK.PropPik
prjjPIK.PropPik\\Clsid
prjjPIK.PropPik\\Clsid|(Default)|$PROP
TypeLib\\$LIB
TypeLib\\$LIB\\1.0
TypeLib\\$LIB\\1.0|(Default)|PIK Control
TypeLib\\$LIB\\1.0\\0
TypeLib\\$LIB\\1.0\\FLAGS
TypeLib\\$LIB\\1.0\\FLAGS|(Default)|2
TypeLib\\$LIB\\1.0\\HELPDIR
TypeLib\\$LIB\\1.0\\HELPDIR|(Default)|
EOF
  if [ -n "$p32" ]; then printf '%s\n' "TypeLib\\$LIB\\1.0\\0\\win32" "TypeLib\\$LIB\\1.0\\0\\win32|(Default)|$p32"; fi
  if [ -n "$p64" ]; then printf '%s\n' "TypeLib\\$LIB\\1.0\\0\\win64" "TypeLib\\$LIB\\1.0\\0\\win64|(Default)|$p64"; fi
}
# The shared keys with only the file of <bits> registered, at <path>.
expected_shared_one() {
  if [ "$1" = 32 ]; then expected_shared "$2" ""; else expected_shared "" "$2"; fi
}

# compare <label> <expected text> <actual text>
compare() {
  local label=$1 want=$2 got=$3
  if [ "$(printf '%s\n' "$want" | sort)" = "$(printf '%s\n' "$got" | sort)" ]; then
    ok "$label"
  else
    notok "$label"
    diff <(printf '%s\n' "$want" | sort) <(printf '%s\n' "$got" | sort) | head -20 | sed 's/^/    /'
  fi
}

# compare_in_order <label> <expected lines> <actual lines>
compare_in_order() {
  local label=$1 want=$2 got=$3
  if [ "$want" = "$got" ]; then
    ok "$label"
  else
    notok "$label"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | head -20 | sed 's/^/    /'
  fi
}

regsvr() { # regsvr <bits> [/u] <path>
  local bits=$1; shift
  "$(wine_for "$bits")" regsvr32 /s "$@" >/dev/null 2>&1
}

views_state() { # the keys of ours in both views
  echo "--32"; reg_flat 32 "${OUR_KEYS[@]}"; echo "--64"; reg_flat 64 "${OUR_KEYS[@]}"
}

# ------------------------------------------------------------ registration
for bits in 32 64; do
  path="C:\\pik$bits\\PIK.ocx"
  other=$([ "$bits" = 32 ] && echo 64 || echo 32)
  if regsvr "$bits" "$path"; then ok "[reg$bits] regsvr32 registers"; else notok "[reg$bits] regsvr32 registers"; fi
  compare "[reg$bits] classes and interfaces in the $bits-bit view, key by key" \
    "$(expected_classes "$path"; expected_interfaces)" \
    "$(reg_flat "$bits" "CLSID\\$PIK" "CLSID\\$PROP" "Interface\\$IPIK" "Interface\\$IPROP" "Interface\\$SRC")"
  compare "[reg$bits] shared ProgIDs and type library, key by key" \
    "$(expected_shared_one "$bits" "$path")" "$(reg_flat "$bits" "prjjPIK.PIK" "prjjPIK.PropPik" "TypeLib\\$LIB")"
  compare "[reg$bits] no class record in the $other-bit view" "" \
    "$(reg_flat "$other" "CLSID\\$PIK" "CLSID\\$PROP")"
  if regsvr "$bits" /u "$path"; then ok "[reg$bits] regsvr32 /u unregisters"; else notok "[reg$bits] regsvr32 /u unregisters"; fi
  compare "[reg$bits] unregistration leaves no key behind in either view" "$(printf -- '--32\n--64')" "$(views_state)"
done

# Side by side: both registered, then one unregistered while the other stays,
# once each way round. Each bitness's clients find their own file.
cat > "$C/tests32/alive.vbs" <<'EOF'
Set p = CreateObject("prjjPIK.PIK")
p.PikTitle = "still here"
WScript.Echo p.PikTitle & " " & p.PikHeight
EOF
found_typelib() { # the file and system that a client of <bits> finds
  "$(wine_for "$1")" "C:\\tests$1\\regtool.exe" typelib 2>/dev/null | tr -d '\r'
}
for gone in 32 64; do
  stays=$([ "$gone" = 32 ] && echo 64 || echo 32)
  regsvr "$stays" "C:\\pik$stays\\PIK.ocx" && regsvr "$gone" "C:\\pik$gone\\PIK.ocx"
  for bits in 32 64; do
    compare "[side by side, $gone leaves] the $bits-bit view holds its own class records" \
      "$(expected_classes "C:\\pik$bits\\PIK.ocx"; expected_interfaces)" \
      "$(reg_flat "$bits" "CLSID\\$PIK" "CLSID\\$PROP" "Interface\\$IPIK" "Interface\\$IPROP" "Interface\\$SRC")"
    compare "[side by side, $gone leaves] a $bits-bit client finds the $bits-bit file and library" \
      "C:\\pik$bits\\PIK.ocx|win$bits" "$(found_typelib "$bits")"
  done
  compare "[side by side, $gone leaves] each type-library path in its own key" \
    "$(expected_shared 'C:\pik32\PIK.ocx' 'C:\pik64\PIK.ocx')" \
    "$(reg_flat 32 "prjjPIK.PIK" "prjjPIK.PropPik" "TypeLib\\$LIB")"
  regsvr "$gone" /u "C:\\pik$gone\\PIK.ocx"
  compare "[side by side, $gone leaves] the $stays-bit registration stays whole" \
    "$(expected_classes "C:\\pik$stays\\PIK.ocx"; expected_interfaces; expected_shared_one "$stays" "C:\\pik$stays\\PIK.ocx")" \
    "$(reg_flat "$stays" "${OUR_KEYS[@]}")"
  compare "[side by side, $gone leaves] the $gone-bit view's class records are gone" "" \
    "$(reg_flat "$gone" "CLSID\\$PIK" "CLSID\\$PROP")"
  compare "[side by side, $gone leaves] a $stays-bit client still finds its file" \
    "C:\\pik$stays\\PIK.ocx|win$stays" "$(found_typelib "$stays")"
  out=$("$(wine_for "$stays")" cscript //nologo 'C:\tests32\alive.vbs' 2>&1 | tr -d '\r')
  compare "[side by side, $gone leaves] a $stays-bit script client still runs" "still here 5000" "$out"
  regsvr "$stays" /u "C:\\pik$stays\\PIK.ocx"
  compare "[side by side, $gone leaves] unregistering both leaves no key behind" "$(printf -- '--32\n--64')" "$(views_state)"
done

# A registration that fails half-way takes back what it wrote: below a
# volatile key no lasting key can be made, so the last ProgID fails.
for bits in 32 64; do
  tool="C:\\tests$bits\\regtool.exe"
  "$(wine_for "$bits")" "$tool" volatile prjjPIK.PropPik
  if regsvr "$bits" "C:\\pik$bits\\PIK.ocx"; then
    notok "[reg$bits] registration below a volatile key fails"
  else
    ok "[reg$bits] registration below a volatile key fails"
  fi
  compare "[reg$bits] the failed registration took back everything it wrote" \
    "$(printf -- '--32\nprjjPIK.PropPik\n--64\nprjjPIK.PropPik')" "$(views_state)"
  "$(wine_for "$bits")" "$tool" delete prjjPIK.PropPik
done
# The same beside the other bitness's registration, which stays as it was:
# the failure comes at PropPik's class key in the failing file's own view.
for bits in 32 64; do
  other=$([ "$bits" = 32 ] && echo 64 || echo 32)
  tool="C:\\tests$bits\\regtool.exe"
  regsvr "$other" "C:\\pik$other\\PIK.ocx"
  "$(wine_for "$bits")" "$tool" volatile "CLSID\\$PROP"
  before=$(views_state)
  if regsvr "$bits" "C:\\pik$bits\\PIK.ocx"; then
    notok "[reg$bits] registration beside the $other-bit one fails below a volatile key"
  else
    ok "[reg$bits] registration beside the $other-bit one fails below a volatile key"
  fi
  compare "[reg$bits] the failed registration beside the $other-bit one left the registry as it was" \
    "$before" "$(views_state)"
  "$(wine_for "$bits")" "$tool" delete "CLSID\\$PROP"
  regsvr "$other" /u "C:\\pik$other\\PIK.ocx"
done
compare "[reg] no key left behind after the failed registrations" "$(printf -- '--32\n--64')" "$(views_state)"

# --------------------------------------------------------- the file itself
for bits in 32 64; do
  run_cases "library$bits" "$(wine_for "$bits")" "C:\\tests$bits\\library_test.exe" "C:\\pik$bits\\PIK.ocx"
done

# From here on both bitnesses stay registered side by side.
regsvr 32 'C:\pik32\PIK.ocx'
regsvr 64 'C:\pik64\PIK.ocx'

if [ -f "$HERE/run_clients.sh" ]; then
  # shellcheck source=/dev/null
  . "$HERE/run_clients.sh"
fi

# The control in containers: one of the test's own (design and run time,
# persistence, the face) and the platform's ATL container, whose pick cycle
# uses the ODBC data source set up above.
for bits in 32 64; do
  run_cases "control$bits" "$(wine_for "$bits")" "C:\\tests$bits\\control_test.exe"
  run_cases "atl$bits" "$(wine_for "$bits")" "C:\\tests$bits\\atl_host_test.exe" pik
done

# ------------------------------------------------------------ property page
# The page in Wine's property frame. While the first frame is up the test
# waits for a screenshot of the X server, kept as an artefact.
SHOTS=$ROOT/.ci/work/screenshots
mkdir -p "$SHOTS"
for bits in 32 64; do
  ready="$C/tests$bits/frame-ready"; done_flag="$C/tests$bits/frame-shot"
  shot="$SHOTS/property-frame-$bits.png"
  rm -f "$ready" "$done_flag" "$shot"
  (
    for _ in $(seq 1 300); do
      if [ -e "$ready" ]; then
        import -display "$DISPLAY" -window root "$shot" >/dev/null 2>&1
        touch "$done_flag"
        exit 0
      fi
      sleep 0.1
    done
  ) &
  shooter=$!
  run_cases "page$bits" "$(wine_for "$bits")" "C:\\tests$bits\\page_test.exe" \
    "C:\\tests$bits\\frame-ready" "C:\\tests$bits\\frame-shot"
  kill "$shooter" 2>/dev/null; wait "$shooter" 2>/dev/null
  if [ -s "$shot" ]; then ok "[page$bits] screenshot of the frame kept in $shot"; else notok "[page$bits] screenshot of the frame"; fi
done

# The page again at 120 pixels per inch: its layout follows the screen's
# setting, which the Wine server takes when it starts.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1; wait "$SERVER_PID" 2>/dev/null
wineserver -f -p &
SERVER_PID=$!
sleep 0.5
run_cases "page32 at 120 dpi" "$WINE32" 'C:\tests32\page_test.exe' --dpi 120

finish
