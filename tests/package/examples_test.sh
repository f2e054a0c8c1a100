#!/usr/bin/env bash
# The library as its users get it: installed from the build folder into a
# scratch prefix, then examples/ configured and built against that prefix
# alone (find_package(PIK)), warnings as errors, and run: the headless pick
# on the installed sample database, the terminal pick without a terminal,
# the server pick on the PostgreSQL test server when its environment is
# set. Two examples are built once more through pkg-config: the terminal's
# links ncursesw by name, without its compile flags.
#   examples_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "install"; }
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S "$src/examples" -B "$scratch/examples" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; fail "configuring the examples"; }
# Neither the source tree nor the build folder may be on the examples'
# include or link paths: only the prefix.
paths=$(grep -rhE '^ *(INCLUDES|LINK_LIBRARIES|LINK_PATH) = ' "$scratch/examples" --include='*.ninja' --include=flags.make --include=link.txt || true)
case "$paths" in *"$src/"[!e]*|*"$build"*) echo "$paths" >&2; fail "the examples see the tree" ;; esac
[ -n "$paths" ] || [ ! -f "$scratch/examples/build.ninja" ] || fail "no include paths found in build.ninja"
cmake --build "$scratch/examples" -j2 >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log" >&2; fail "building the examples"; }

db=$prefix/share/pik/sample.db
out=$("$scratch/examples/headless_pick/headless_pick" "$db" 2) || fail "headless_pick ended with $?"
expected=$(printf 'ShowPik=-1 Cancel=0 EmptyList=0\nchosen row: P0030\tClamp\tFasteners\t65.74')
[ "$out" = "$expected" ] || fail "headless_pick printed: $out"

set +e
err=$(setsid "$scratch/examples/terminal_pick/terminal_pick" "$db" "select code from products" </dev/null 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 2 ] || fail "terminal_pick without a terminal ended with $status: $err"
case "$err" in *"/dev/tty"*) ;; *) fail "terminal_pick: $err" ;; esac

# The server ctest started for this run (cmake/PikTestServer.cmake).
if [ -n "${PIK_PG_ENV_FILE:-}" ] && [ -f "$PIK_PG_ENV_FILE" ]; then
  set -a
  # shellcheck disable=SC1090  # written by tests/odbc/pg_server.sh
  . "$PIK_PG_ENV_FILE"
  set +a
fi
if [ -n "${PIK_PG_HOST:-}" ]; then
  password=$(cat "$PIK_PG_PASSWORD_FILE")
  # A braced value, its closing braces doubled.
  export PIK_ODBC="Driver={PostgreSQL Unicode};Server=$PIK_PG_HOST;Port=$PIK_PG_PORT;Database=$PIK_PG_DATABASE;Uid=$PIK_PG_USER;Pwd={${password//\}/\}\}}}"
  out=$("$scratch/examples/server_pick/server_pick" "select code, name from items order by code") ||
    fail "server_pick ended with $?"
  [ "$out" = "$(printf 'A1\tApple')" ] || fail "server_pick printed: $out"
elif [ "${PIK_PG_SKIP:-0}" != 1 ]; then
  fail "no PostgreSQL test server (no PIK_PG_ENV_FILE nor PIK_PG_HOST; PIK_PG_SKIP=1 skips server_pick)"
else
  echo "server_pick built, not run: PIK_PG_SKIP=1"
fi

pc=$(find "$prefix" -name pik-core.pc)
export PKG_CONFIG_PATH=${pc%/*}
# shellcheck disable=SC2046  # the flags are words
c++ -Wall -Wextra -Wpedantic -Werror -o "$scratch/pc_pick" "$src/examples/headless_pick/headless_pick.cpp" \
  $(pkg-config --cflags --libs pik-headless pik-sqlite) || fail "building through pkg-config"
[ "$("$scratch/pc_pick" "$db" 2)" = "$expected" ] || fail "the pkg-config build printed otherwise"
# shellcheck disable=SC2046  # the flags are words
c++ -Wall -Wextra -Wpedantic -Werror -o "$scratch/pc_terminal_pick" "$src/examples/terminal_pick/terminal_pick.cpp" \
  $(pkg-config --cflags --libs pik-terminal pik-sqlite) || fail "building the terminal pick through pkg-config"
set +e
setsid "$scratch/pc_terminal_pick" "$db" "select code from products" </dev/null >/dev/null 2>&1
status=$?
set -e
[ "$status" -eq 2 ] || fail "the pkg-config terminal_pick without a terminal ended with $status"
echo "examples built against $prefix and run"
