#!/usr/bin/env bash
# Tests the Windows release that scripts/release-windows.sh left in
# build/release-windows, under Wine in a fresh prefix:
#   - the kit: its files, their SHA-256 sums, stripped controls with their
#     debug information beside them, the version block, a help string on
#     every member of both type libraries, the reference naming every member;
#   - the setup program: a registration that fails (in the 32-bit view, and
#     in the 64-bit one after the 32-bit one succeeded) leaves registry and
#     disk as they were; an older version, then this one silently over it:
#     one entry under installed programs, the registry equal to what the
#     libraries' own registration writes for the installed files; the
#     installed samples (VBScript, JScript, C++ built against the installed
#     header) in both bitnesses, with a user picking the first row; the quiet
#     uninstall leaves registry and disk as they were before;
#   - both MSI packages through msiexec /qn: the same registry as the own
#     registration, a sample that works, a clean removal.
#
#   tests/release/run.sh
#
# Ends with "N passed, M failed"; exit status 0 only when nothing failed.
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE=$ROOT/tests/release
REL=$ROOT/build/release-windows
WORK=$ROOT/.ci/work/release
mkdir -p "$WORK"
# shellcheck source=tests/release/wine_session.sh
. "$HERE/wine_session.sh"
trap session_stop EXIT

VERSION=$(sed -n 's/^project(PIK VERSION \([0-9][0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
NAME=PIK-$VERSION
OLD_VERSION=1.0.0
for f in "$NAME-setup.exe" "$NAME-x86.msi" "$NAME-x64.msi" "$NAME-windows.zip" SHA256SUMS; do
  if [ ! -s "$REL/$f" ]; then
    notok "release file $f (run scripts/release-windows.sh first)"
    session_finish
  fi
done
check "the release's SHA256SUMS match its files" bash -c "cd '$REL' && sha256sum --quiet -c SHA256SUMS"

# The test's own programs and the tests' helpers, from the release build.
HELPERS="typelib_docs version_block msgbox_watch ado_stamp odbc_recordset regtool"
for arch in i686 x86_64; do
  # shellcheck disable=SC2086
  if ! cmake --build "$ROOT/build/win32-$arch" -j8 --target $HELPERS >"$WORK/helpers-$arch.log" 2>&1; then
    notok "build the test programs for $arch (see $WORK/helpers-$arch.log)"
    session_finish
  fi
done

# ------------------------------------------------------------------- the kit
KIT=$WORK/kit
rm -rf "$KIT"
mkdir -p "$KIT"
unzip -q "$REL/$NAME-windows.zip" -d "$KIT"
K=$KIT/$NAME
same "the kit holds the controls, their debug information and type libraries, the header, the reference, the samples, the licence and SHA256SUMS" \
  "$(printf '%s\n' LICENSE SHA256SUMS docs/reference.md include/pik_h.h include/pik_i.c samples/README.md \
      samples/cpp/pick_customer.cpp samples/customers.sql samples/jscript/pick_customer.js \
      samples/vbscript/pick_customer.vbs x64/PIK.ocx x64/PIK.ocx.debug x64/PIK.tlb x86/PIK.ocx x86/PIK.ocx.debug \
      x86/PIK.tlb)" \
  "$(cd "$K" && find . -type f ! -path './docs/screenshots/*' -printf '%P\n' | LC_ALL=C sort)"
check "the kit's SHA256SUMS cover every other file and match" bash -c \
  "cd '$K' && sha256sum --quiet -c SHA256SUMS && [ \$(wc -l <SHA256SUMS) = \$(find . -type f ! -name SHA256SUMS | wc -l) ]"
for dir in x86 x64; do
  triple=$([ $dir = x86 ] && echo i686 || echo x86_64)-w64-mingw32
  sections=$("$triple-objdump" -h "$K/$dir/PIK.ocx" | awk '{print $2}')
  debug_sections=$("$triple-objdump" -h "$K/$dir/PIK.ocx.debug" | awk '{print $2}')
  check "[$dir] the control carries no debug information and no symbols" \
    bash -c "! grep -q '^\.debug_' <<<'$sections' && [ -z \"\$('$triple-nm' '$K/$dir/PIK.ocx' 2>/dev/null)\" ]"
  check "[$dir] the control links to PIK.ocx.debug" \
    bash -c "'$triple-objcopy' --dump-section .gnu_debuglink=/dev/stdout '$K/$dir/PIK.ocx' /dev/null | tr -d '\0' | grep -q '^PIK.ocx.debug'"
  check "[$dir] the debug file holds the debug information and the symbols" \
    bash -c "grep -q '^\.debug_info' <<<'$debug_sections' && '$triple-nm' '$K/$dir/PIK.ocx.debug' | grep -q DllRegisterServer"
done

if ! session_start; then
  notok "wine prefix: wineboot"
  session_finish
fi
mkdir -p "$C/tools32" "$C/tools64" "$C/kit" "$C/release"
cp -r "$K/." "$C/kit/"
cp "$REL"/*.exe "$REL"/*.msi "$C/release/"
for h in $HELPERS; do
  for ext in exe dll; do
    f32=$(find "$ROOT/build/win32-i686" -name "$h.$ext" | head -1)
    f64=$(find "$ROOT/build/win32-x86_64" -name "$h.$ext" | head -1)
    [ -n "$f32" ] && cp "$f32" "$C/tools32/"
    [ -n "$f64" ] && cp "$f64" "$C/tools64/"
  done
done

MAJOR=${VERSION%%.*}
MINOR=${VERSION#*.}; MINOR=${MINOR%%.*}
PATCH=${VERSION##*.}
TEXT_VERSION=$MAJOR.$(printf '%02d' "$MINOR")
for bits in 32 64; do
  dir=$([ $bits = 32 ] && echo x86 || echo x64)
  block=$("$(wine_for $bits)" "C:\\tools$bits\\version_block.exe" "C:\\kit\\$dir\\PIK.ocx" 2>/dev/null | tr -d '\r')
  same "[$dir] the version block is whole and follows the project's version" \
    "$(printf '%s\n' "fixed file version|$MAJOR.$MINOR.$PATCH.0" "fixed product version|$MAJOR.$MINOR.$PATCH.0" \
        'CompanyName|PIK Developers' 'FileDescription|PIK Control: a value picker for database front ends' \
        "FileVersion|$TEXT_VERSION" 'InternalName|PIK' 'LegalCopyright|Copyright (c) the PIK authors. MIT licence.' \
        'OriginalFilename|PIK.ocx' 'ProductName|prjPIK' "ProductVersion|$TEXT_VERSION")" "$block"
  for file in PIK.ocx PIK.tlb; do
    out=$("$(wine_for $bits)" "C:\\tools$bits\\typelib_docs.exe" "C:\\kit\\$dir\\$file" 2>/dev/null | tr -d '\r')
    bad=$(grep -c '^not ok' <<<"$out")
    good=$(grep -c '^ok' <<<"$out")
    if [ "$bad" = 0 ] && [ "$good" -gt 0 ]; then
      ok "[$dir] every member of $file has a help string ($good checks)"
    else
      notok "[$dir] every member of $file has a help string"
      grep '^not ok' <<<"$out" | head -10 | sed 's/^/    /'
    fi
  done
done
# The reference has a section for every member the type library lists.
missing=""
for m in $(grep '^doc|_PIK\.' <<<"$out" | cut -d'|' -f2 | cut -d. -f2 | sort -u); do
  grep -q "^### \`$m\`" "$K/docs/reference.md" || missing="$missing $m"
done
same "the reference has a section for every member of _PIK" "" "${missing# }"

# ------------------------------------------------- the own registration
DIR32='C:\Program Files (x86)\PIK'
DIR64='C:\Program Files\PIK'
U32="$C/Program Files (x86)/PIK"
U64="$C/Program Files/PIK"
snapshot_keys "$ROOT/library/pik.idl"
EMPTY=$(snapshot)
regsvr() { "$(wine_for "$1")" regsvr32 /s "${@:2}" >/dev/null 2>&1; }
mkdir -p "$U32" "$U64"
cp "$K/x86/PIK.ocx" "$U32/"
cp "$K/x64/PIK.ocx" "$U64/"
regsvr 32 "$DIR32\\PIK.ocx"
REF32=$(snapshot)
regsvr 64 "$DIR64\\PIK.ocx"
REF_BOTH=$(snapshot)
regsvr 64 /u "$DIR64\\PIK.ocx"
regsvr 32 /u "$DIR32\\PIK.ocx"
rm -rf "$U32" "$U64"
same "[own registration] unregistering both leaves the keys as they were" "$EMPTY" "$(snapshot)"
check "[own registration] registers keys for both bitnesses" bash -c "grep -q '^32 == CLSID' <<<\"\$1\" && grep -q '^64 == CLSID' <<<\"\$1\"" _ "$REF_BOTH"

UNINST='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
entries() { # the DisplayName lines of PIK's entries under installed programs, both views
  local view
  for view in 32 64; do
    "$WINE64" reg query "$UNINST" /s /reg:$view 2>/dev/null | tr -d '\r' | grep -E '^ +DisplayName +REG_SZ +PIK Control'
  done
}
entry_value() { # entry_value <name>: the value of the setup program's entry
  "$WINE64" reg query "$UNINST\\PIK" /v "$1" /reg:32 2>/dev/null | tr -d '\r' |
    awk -v n="$1" '$1 == n { sub(/^ +[^ ]+ +REG_[A-Z_]+ +/, ""); print }'
}
nothing_installed() { [ ! -e "$U32" ] && [ ! -e "$U64" ] && [ -z "$(entries)" ]; }

# ------------------------------------------- setup: a registration that fails
# Below a volatile key no lasting key can be made: the 32-bit registration
# fails at its last ProgID; the 64-bit one, after the 32-bit one succeeded,
# at PropPik's class key in its own view.
for fail in "32 prjjPIK.PropPik" "64 CLSID\\{$(grep -o 'uuid([0-9A-F-]*)' "$ROOT/library/pik.idl" | sed -n 5p | sed 's/uuid(\(.*\))/\1/')}"; do
  bits=${fail%% *}; key=${fail#* }
  "$(wine_for "$bits")" "C:\\tools$bits\\regtool.exe" volatile "$key"
  before=$(snapshot)
  timeout 300 "$WINE32" "C:\\release\\$NAME-setup.exe" /S >/dev/null 2>&1
  rc=$?
  check "[setup, $bits-bit registration fails] the setup program fails (status $rc)" test "$rc" != 0
  same "[setup, $bits-bit registration fails] the registry is as it was" "$before" "$(snapshot)"
  check "[setup, $bits-bit registration fails] no file, no folder and no entry left" nothing_installed
  "$(wine_for "$bits")" "C:\\tools$bits\\regtool.exe" delete "$key"
done
same "[setup] no key left after the failed setups" "$EMPTY" "$(snapshot)"

# ------------------------------------------------ setup: an upgrade
if makensis -V1 -DVERSION="$OLD_VERSION" -DSTAGE="$REL/stage" -DOUTFILE="$C/release/PIK-$OLD_VERSION-setup.exe" \
    "$ROOT/packaging/windows/pik.nsi" >"$WORK/makensis-old.log" 2>&1; then
  timeout 300 "$WINE32" "C:\\release\\PIK-$OLD_VERSION-setup.exe" /S >/dev/null 2>&1
  check "[setup $OLD_VERSION] installs silently" test $? = 0
  same "[setup $OLD_VERSION] its entry carries its version" "$OLD_VERSION" "$(entry_value DisplayVersion)"
else
  notok "[setup $OLD_VERSION] made from the same script (see $WORK/makensis-old.log)"
fi
timeout 300 "$WINE32" "C:\\release\\$NAME-setup.exe" /S >/dev/null 2>&1
check "[setup] installs silently over $OLD_VERSION" test $? = 0
same "[setup] one entry under installed programs" "1" "$(entries | wc -l)"
same "[setup] the entry: name, version, publisher, uninstall commands" \
  "$(printf '%s\n' 'PIK Control' "$VERSION" 'PIK Developers' "\"$DIR32\\uninstall.exe\"" "\"$DIR32\\uninstall.exe\" /S")" \
  "$(for v in DisplayName DisplayVersion Publisher UninstallString QuietUninstallString; do entry_value $v; done)"
same "[setup] the registry is what the libraries' own registration writes for the installed files" \
  "$REF_BOTH" "$(snapshot)"
check "[setup] both controls, the kit's files and the uninstaller installed" bash -c \
  "cmp -s '$U32/PIK.ocx' '$K/x86/PIK.ocx' && cmp -s '$U64/PIK.ocx' '$K/x64/PIK.ocx' &&
   cmp -s '$U32/include/pik_h.h' '$K/include/pik_h.h' && [ -f '$U32/docs/reference.md' ] &&
   [ -f '$U32/samples/vbscript/pick_customer.vbs' ] && [ -f '$U32/uninstall.exe' ] && [ -f '$U32/LICENSE.txt' ]"

# ------------------------------------------------------------- the samples
# Data as the Windows tests have it: a SQLite file behind the ODBC data
# source "pik", Wine's ADO stamped so that it answers dispatch calls, and
# the tests' ODBC recordset as ADO's Recordset class.
DB=$WORK/pik-sample.db
rm -f "$DB"
sqlite3 "$DB" <"$U32/samples/customers.sql"
printf '[pik]\nDriver=SQLite3\nDatabase=%s\n' "$DB" >"$WORK/odbc.ini"
export ODBCINI=$WORK/odbc.ini
if "$WINE32" 'C:\tools32\ado_stamp.exe' 'C:\Program Files (x86)\Common Files\System\ADO\msado15.dll' 'C:\tools32\ado10.tlb' &&
   "$WINE64" 'C:\tools64\ado_stamp.exe' 'C:\Program Files\Common Files\System\ADO\msado15.dll' 'C:\tools64\ado10.tlb'; then
  ok "[samples] ADO set up"
else
  notok "[samples] ADO set up"
fi
RS='{00000535-0000-0010-8000-00AA006D2EA4}'
for bits in 32 64; do
  "$WINE64" reg add "HKCR\\CLSID\\$RS\\InprocServer32" /ve /d "C:\\tools$bits\\odbc_recordset.dll" /f /reg:$bits >/dev/null
  "$WINE64" reg add "HKCR\\CLSID\\$RS\\InprocServer32" /v ThreadingModel /d Apartment /f /reg:$bits >/dev/null
done

SAMPLE_OUT=$(printf '%s\n' 'Size: 6000 x 10000' 'Chosen: A1 | Alpha | Oslo' \
  'No rows: ShowPik True, Cancel True, EmptyList True' 'Done')
# run_sample <label> <command...>: a user beside it picks the first row.
run_sample() {
  local label=$1; shift
  local log=$C/tools32/watch.log stop=$C/tools32/stop
  rm -f "$log" "$stop"
  "$WINE32" 'C:\tools32\msgbox_watch.exe' 'C:\tools32\watch.log' 'C:\tools32\stop' 120 pick &
  local watcher=$!
  sleep 1
  local out
  out=$(timeout 180 "$@" 2>"$WORK/sample-stderr.log" | tr -d '\r')
  touch "$stop"
  wait "$watcher"
  same "$label prints the chosen row and the empty result" "$SAMPLE_OUT" "$out"
  same "$label showed the dialog once, with its title and rows, and no message" \
    "dialog|Pick a customer|5" "$(tr -d '\r' <"$log" 2>/dev/null)"
}

SAMPLES='C:\Program Files (x86)\PIK\samples'
for bits in 32 64; do
  run_sample "[samples $bits] VBScript" "$(wine_for $bits)" cscript //nologo "$SAMPLES\\vbscript\\pick_customer.vbs"
  run_sample "[samples $bits] JScript" "$(wine_for $bits)" cscript //nologo "$SAMPLES\\jscript\\pick_customer.js"
  triple=$([ $bits = 32 ] && echo i686 || echo x86_64)-w64-mingw32
  exe=$C/tools$bits/pick_customer.exe
  if "$triple-gcc" -c -I"$U32/include" "$U32/include/pik_i.c" -o "$WORK/pik_i$bits.o" 2>"$WORK/cpp$bits.log" &&
     "$triple-g++" -std=c++17 -municode -static -I"$U32/include" "$U32/samples/cpp/pick_customer.cpp" \
       "$WORK/pik_i$bits.o" -lole32 -loleaut32 -luuid -o "$exe" 2>>"$WORK/cpp$bits.log"; then
    ok "[samples $bits] the C++ sample builds against the installed header"
    run_sample "[samples $bits] C++" "$(wine_for $bits)" "C:\\tools$bits\\pick_customer.exe"
  else
    notok "[samples $bits] the C++ sample builds against the installed header (see $WORK/cpp$bits.log)"
  fi
done

# ------------------------------------------------------------ uninstall
quiet=$(entry_value QuietUninstallString)
cmd_path=$(sed 's/^"\([^"]*\)".*/\1/' <<<"$quiet")
timeout 120 "$WINE32" "$cmd_path" /S >/dev/null 2>&1
# The uninstaller goes on from a copy of itself: wait for it.
for _ in $(seq 1 120); do
  nothing_installed && break
  sleep 0.5
done
check "[uninstall] the quiet uninstall removes every file, both folders and the entry" nothing_installed
same "[uninstall] the registry is as it was before the setup" "$EMPTY" "$(snapshot)"

# ------------------------------------------------------------------- MSI
for arch in x64 x86; do
  msi="C:\\release\\$NAME-$arch.msi"
  timeout 300 "$WINE64" msiexec /i "$msi" /qn >/dev/null 2>&1
  check "[msi $arch] msiexec /i /qn installs" test $? = 0
  if [ $arch = x64 ]; then
    same "[msi $arch] the registry is what the libraries' own registration writes" "$REF_BOTH" "$(snapshot)"
  else
    # Only 32-bit programs use the 32-bit control. (Wine's 32-bit
    # registration also writes the keys it shares with 64-bit programs where
    # those see them; the installer writes the 32-bit view alone.)
    same "[msi $arch] the registry, as 32-bit programs see it, is what the library's own registration writes" \
      "$(awk '/^64 == /{exit} {print}' <<<"$REF32")" "$(snapshot | awk '/^64 == /{exit} {print}')"
  fi
  for bits in 32 64; do
    [ $arch = x86 ] && [ $bits = 64 ] && continue
    run_sample "[msi $arch, $bits-bit]" "$(wine_for $bits)" cscript //nologo 'C:\kit\samples\vbscript\pick_customer.vbs'
  done
  timeout 300 "$WINE64" msiexec /x "$msi" /qn >/dev/null 2>&1
  check "[msi $arch] msiexec /x /qn removes it" test $? = 0
  same "[msi $arch] the registry is as it was" "$EMPTY" "$(snapshot)"
  check "[msi $arch] no file or folder left" bash -c "[ ! -e '$U32' ] && [ ! -e '$U64' ]"
done

session_finish
