#!/usr/bin/env bash
# The Debian packages: made by CPack from the build folder, pik and
# libpik-dev, each unpacked into a scratch root with dpkg -x. pik's program
# is run from there: its version, its man page, the libraries it needs, a
# pick without a dialog, and the demo finding its sample database.
# libpik-dev holds the headers, libraries, CMake and pkg-config files, and
# nothing of pik's.
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$scratch/out/pik_${version}_$(dpkg --print-architecture).deb"
dev="$scratch/out/libpik-dev_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$scratch/out")"
[ -f "$dev" ] || fail "no $dev; made: $(ls "$scratch/out")"
[ "$(ls "$scratch/out"/*.deb | wc -l)" -eq 2 ] || fail "packages made: $(ls "$scratch/out")"

[ "$(dpkg-deb -f "$deb" Package)" = pik ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsqlite3 libncursesw6 libc6; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
if dpkg-deb -f "$deb" Homepage | grep -q .; then fail "a homepage is named"; fi
suggests=$(dpkg-deb -f "$deb" Suggests)
for drv in odbc-postgresql libsqliteodbc; do
  case "$suggests" in *"$drv"*) ;; *) fail "Suggests lacks $drv: $suggests" ;; esac
done

[ "$(dpkg-deb -f "$dev" Package)" = libpik-dev ] || fail "dev package name"
devdepends=$(dpkg-deb -f "$dev" Depends)
for lib in libsqlite3-dev unixodbc-dev libncurses-dev libicu-dev; do
  case "$devdepends" in *"$lib"*) ;; *) fail "libpik-dev's Depends lacks $lib: $devdepends" ;; esac
done
devfiles=$(dpkg-deb -c "$dev" | awk '{print $NF}')
for f in ./usr/include/pik/control/pik.h ./usr/include/pik/host/control_host.h \
         ./usr/include/pik/platform/odbc/odbc_data.h ./usr/lib/libpik_core.a ./usr/lib/libpik_terminal.a \
         ./usr/lib/cmake/PIK/PIKConfig.cmake ./usr/lib/pkgconfig/pik-sqlite.pc; do
  grep -qx -- "$f" <<<"$devfiles" || fail "libpik-dev lacks $f"
done
if grep -q 'bin/pik$' <<<"$devfiles"; then fail "libpik-dev holds the command"; fi
if dpkg-deb -c "$deb" | grep -q 'include/pik'; then fail "pik holds headers"; fi

root="$scratch/root"
dpkg -x "$deb" "$root"
pik="$root/usr/bin/pik"
[ -x "$pik" ] || fail "no usr/bin/pik"
grep -q '^\.TH PIK 1' "$root/usr/share/man/man1/pik.1" || fail "no man page"
[ -f "$root/usr/share/pik/sample.db" ] || fail "no sample database"
if ldd "$pik" | grep -q 'not found'; then ldd "$pik" >&2; fail "a library is missing"; fi

[ "$("$pik" --version)" = "pik $version" ] || fail "--version says $("$pik" --version)"
out=$(printf 'code,name\nA1,Apple\n' | "$pik" --csv - --select-1) || fail "--select-1 ended with $?"
[ "$out" = "$(printf 'A1\tApple')" ] || fail "--select-1 printed $out"
# No terminal here: the demo gets as far as the dialog, past its database.
set +e
err=$(setsid "$pik" --demo </dev/null 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 2 ] || fail "--demo without a terminal ended with $status: $err"
case "$err" in *"/dev/tty"*) ;; *) fail "--demo: $err" ;; esac
echo "package $(basename "$deb") unpacked and run"
