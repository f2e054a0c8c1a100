#!/usr/bin/env bash
# The Debian package of pik: made by CPack from the build folder, named
# pik_<version>_<arch>.deb, unpacked into a scratch root with dpkg -x, and
# the program run from there: its version, its man page, the libraries it
# needs, a pick without a dialog, and the demo finding its sample database.
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$scratch/out/pik_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$scratch/out")"

[ "$(dpkg-deb -f "$deb" Package)" = pik ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsqlite3 libncursesw6 libc6; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
if dpkg-deb -f "$deb" Homepage | grep -q .; then fail "a homepage is named"; fi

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
