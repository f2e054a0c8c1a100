#!/usr/bin/env bash
# Makes the Windows release of PIK from this tree, at the version of
# CMakeLists.txt's project():
#
#   build/release-windows/PIK-<version>-setup.exe    setup program (NSIS)
#   build/release-windows/PIK-<version>-x86.msi      MSI, the 32-bit control
#   build/release-windows/PIK-<version>-x64.msi      MSI, both controls
#   build/release-windows/PIK-<version>-windows.zip  the kit: both controls
#       with their debug information and type libraries, the client
#       header, the reference, the samples, the licence, SHA256SUMS
#   build/release-windows/SHA256SUMS                 of the four above
#   build/release-windows/stage/                     what they were made of
#
# The controls are built by scripts/build-ocx.sh, stripped of their debug
# information, which is kept beside them (.debug, found through a debug
# link). The MSI packages' registry rows are what each stripped file's own
# registration writes, captured under Wine by reg_capture.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

VERSION=$(sed -n 's/^project(PIK VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
if ! [[ "$VERSION" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "release-windows: no major.minor.patch version in CMakeLists.txt's project()" >&2
  exit 1
fi
JOBS=$(nproc)
if [ "$JOBS" -gt 8 ]; then JOBS=8; fi

mkdir -p build
if ! scripts/build-ocx.sh >build/release-windows-build.log 2>&1; then
  tail -30 build/release-windows-build.log >&2
  exit 1
fi
export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wine-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
for arch in i686 x86_64; do
  cmake --build "build/win32-$arch" -j"$JOBS" --target reg_capture >/dev/null
done

OUT=$ROOT/build/release-windows
STAGE=$OUT/stage
rm -rf "$OUT"
mkdir -p "$STAGE/x86" "$STAGE/x64" "$STAGE/include" "$STAGE/rows"

# stage_control <build arch> <stage folder> <bits> <wine>
stage_control() {
  local arch=$1 dir=$STAGE/$2 bits=$3 wine=$4 id=ocx$3
  local built=build/win32-$arch/library
  local objcopy=$arch-w64-mingw32-objcopy
  cp "$built/PIK.ocx" "$dir/PIK.ocx"
  cp "$built/pik.tlb" "$dir/PIK.tlb"
  (
    cd "$dir"
    "$objcopy" --only-keep-debug PIK.ocx PIK.ocx.debug
    # The symbol table goes too: the debug file keeps it with the DWARF.
    "$objcopy" --strip-all --add-gnu-debuglink=PIK.ocx.debug PIK.ocx
  )
  local rows=$STAGE/rows/rows$bits.wxi
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Include>'
    "$wine" "build/win32-$arch/packaging/windows/reg_capture.exe" "$dir/PIK.ocx" "$id" | tr -d '\r'
    echo '</Include>'
  } >"$rows.tmp"
  # Fails above when the registration does; an empty capture fails here.
  grep -q '<RegistryValue' "$rows.tmp"
  mv "$rows.tmp" "$rows"
  printf '%-8s %-28s %10s bytes, stripped %10s bytes, debug information %10s bytes\n' "$2" "$built/PIK.ocx" \
    "$(stat -c %s "$built/PIK.ocx")" "$(stat -c %s "$dir/PIK.ocx")" "$(stat -c %s "$dir/PIK.ocx.debug")"
}
WINE32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
[ -x "$WINE32" ] || WINE32=wine
[ -x "$WINE64" ] || WINE64=wine64
stage_control i686 x86 32 "$WINE32"
stage_control x86_64 x64 64 "$WINE64"
wineserver -k 2>/dev/null || true

# The client header and interface ids, as widl made them from pik.idl (the
# same for both bitnesses).
cp build/win32-i686/library/pik_h.h build/win32-i686/library/pik_i.c "$STAGE/include/"
# The Windows reference and its pictures; the C++ library's guides are for
# the Linux package.
mkdir -p "$STAGE/docs"
cp docs/reference.md "$STAGE/docs/"
cp -r docs/screenshots "$STAGE/docs/screenshots"
cp -r samples "$STAGE/samples"
cp LICENSE "$STAGE/LICENSE"

NAME=PIK-$VERSION
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$OUT/$NAME-setup.exe" packaging/windows/pik.nsi
# wixl takes the package's sources by paths relative to where it runs.
for arch in x86 x64; do
  (cd "$STAGE" && wixl -a "$arch" -D Arch="$arch" -D Version="$VERSION" -D Stage=. -D Rows=rows \
    -o "$OUT/$NAME-$arch.msi" "$ROOT/packaging/windows/pik.wxs")
done

# The kit: one folder, its SHA256SUMS listing every other file in it.
KIT=$OUT/kit/$NAME
mkdir -p "$KIT"
cp -r "$STAGE/x86" "$STAGE/x64" "$STAGE/include" "$STAGE/docs" "$STAGE/samples" "$STAGE/LICENSE" "$KIT/"
(cd "$KIT" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
(cd "$OUT/kit" && zip -q -r -X "$OUT/$NAME-windows.zip" "$NAME")
rm -rf "$OUT/kit"

(cd "$OUT" && sha256sum "$NAME-setup.exe" "$NAME-x86.msi" "$NAME-x64.msi" "$NAME-windows.zip" >SHA256SUMS)
ls -l "$OUT"/*.exe "$OUT"/*.msi "$OUT"/*.zip
