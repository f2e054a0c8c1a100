#!/usr/bin/env bash
# The installed headers as a consumer meets them: installed from the build
# folder into a scratch prefix, each compiled alone in a translation unit of
# its own with g++ and clang++ under strict warnings, with nothing but the
# prefix on the include path. None may bring a system header whose macros
# reach the consumer (the ODBC, termios, libpq, pty and curses headers): a
# consumer's own enum of such names compiles after every public header. No
# pkg-config file may hand the consumer a compile definition.
#   headers_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "install"; }
include=$prefix/include/pik
mapfile -t headers < <(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
[ "${#headers[@]}" -gt 0 ] || fail "no headers installed under $include"

# Headers of others that must stay out of a consumer's translation unit.
forbidden='/(sql|sqlext|sqltypes|sqlucode|termios|libpq-fe|pty|curses|ncurses|ncursesw/[a-z_]+|term|sqlite3)\.h$'
# Macros those headers define, as names a consumer uses for its own.
names='ECHO, RAW, BOOL, FAR, CALLBACK, B9600, ICANON, TRUE, FALSE, OK, ERR, SQL_NTS, CONNECTION_OK, PGRES_TUPLES_OK'
strict=(-std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$include")

for compiler in g++ clang++; do
  all=$scratch/all_$compiler.cpp
  : >"$all"
  for h in "${headers[@]}"; do
    tu=$scratch/one.cpp
    printf '#include "%s"\n#include "%s"\n' "$h" "$h" >"$tu"
    "$compiler" "${strict[@]}" -fsyntax-only "$tu" 2>"$scratch/err" ||
      { cat "$scratch/err" >&2; fail "$compiler: $h does not compile alone"; }
    deps=$("$compiler" "${strict[@]}" -M "$tu" | tr ' \\' '\n\n' | grep -E "$forbidden" || true)
    [ -z "$deps" ] || fail "$compiler: $h brings $deps"
    printf '#include "%s"\n' "$h" >>"$all"
  done
  printf 'enum class Mode { %s };\nint main() { return static_cast<int>(Mode::RAW) - 1; }\n' "$names" >>"$all"
  "$compiler" "${strict[@]}" -o "$scratch/all" "$all" 2>"$scratch/err" ||
    { cat "$scratch/err" >&2; fail "$compiler: a consumer's names clash with the public headers"; }
done

for pc in "$prefix"/lib*/pkgconfig/pik-*.pc "$prefix"/lib/*/pkgconfig/pik-*.pc; do
  [ -f "$pc" ] || continue
  module=$(basename "$pc" .pc)
  cflags=$(PKG_CONFIG_PATH=${pc%/*} pkg-config --cflags "$module")
  case " $cflags " in *" -D"*) fail "pkg-config --cflags $module gives definitions: $cflags" ;; esac
done
echo "${#headers[@]} headers compile alone with g++ and clang++, and leak no system macro"
