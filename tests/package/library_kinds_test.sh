#!/usr/bin/env bash
# The library as static archives and as shared libraries, each installed
# into a scratch prefix and used from there alone, by consumers that set no
# C++ standard of their own:
#  - a plugin (a MODULE linking the static archives) loaded with dlopen by a
#    host program, which runs a headless pick; the plugin shows its entry
#    point and none of PIK's symbols;
#  - the version macros and find_package's version and component rules;
#  - the library built shared (BUILD_SHARED_LIBS), the examples linked
#    against it and the headless one run.
#   library_kinds_test.sh BUILD_DIR SOURCE_DIR VERSION [COMPILER_LAUNCHER]
set -euo pipefail
build=$1
src=$2
version=$3
launcher=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
flags="-Wall -Wextra -Wpedantic -Werror"
# run LOG COMMAND...: the command's output in LOG, shown when it fails.
run() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
}
expected=$(printf 'P0030\tClamp')

static=$scratch/static
run "$scratch/install.log" cmake --install "$build" --prefix "$static" || fail "installing"
db=$static/share/pik/sample.db

# ---- the plugin
run "$scratch/plugin-configure.log" cmake -S "$src/tests/package/plugin" -B "$scratch/plugin" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$static" -DCMAKE_CXX_FLAGS="$flags" || fail "configuring the plugin"
run "$scratch/plugin-build.log" cmake --build "$scratch/plugin" || fail "building the plugin"
plugin=$scratch/plugin/libpick_plugin.so
out=$("$scratch/plugin/plugin_host" "$plugin" "$db" 2) || fail "the plugin's pick ended with $?: $out"
[ "$out" = "$expected" ] || fail "the plugin picked: $out"
# Besides the entry point only the standard library's own template
# instances may show (libstdc++ declares namespace std visible); a PIK
# name among them is a leak.
shown=$(nm -D --defined-only "$plugin" | awk '{print $3}' | c++filt)
others=$(echo "$shown" | grep -vE '^((typeinfo|typeinfo name|vtable) for )?(std|__gnu_cxx)::' || true)
[ "$others" = pik_plugin_pick ] || fail "the plugin shows more than its entry point: $(echo "$others" | head -20)"
echo "plugin: $(echo "$shown" | wc -l) symbols shown ($(echo "$others" | wc -l) not the standard library's)," \
  "$(nm --defined-only "$plugin" | wc -l) defined"

# ---- the version
out=$("$scratch/plugin/version_check") || fail "version macros: $out"
[ "$out" = "$version $version $version" ] || fail "version macros: $out"
# find_version VERSION COMPONENTS: configures a consumer asking for them.
find_version() {
  cmake -S "$src/tests/package/find_version" -B "$scratch/find-$1-${2//;/-}" "${generator[@]}" \
    -DCMAKE_PREFIX_PATH="$static" -DASK_VERSION="$1" -DASK_COMPONENTS="$2" 2>&1
}
major=${version%%.*}
for asked in "$major" "$major.0" "$version"; do
  out=$(find_version "$asked" "headless;sqlite") || fail "find_package(PIK $asked) refused $version: $out"
done
if out=$(find_version "$((major + 1))" headless); then fail "find_package(PIK $((major + 1))) took $version"; fi
if out=$(find_version "$major" "headless;nosuch"); then fail "an unknown component was found"; fi
# CMake wraps the message: read it as one line.
out=$(echo "$out" | tr '\n' ' ' | tr -s ' ')
case "$out" in
  *"no component nosuch; its components are: core, headless, odbc, postgres, sqlite, terminal"*) ;;
  *) fail "the unknown component's message: $out" ;;
esac

# ---- the shared libraries
shared=$scratch/shared
run "$scratch/shared-configure.log" cmake -S "$src" -B "$scratch/shared-build" "${generator[@]}" \
  -DBUILD_SHARED_LIBS=ON -DPIK_TESTS=OFF -DPIK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" || fail "configuring a shared build"
run "$scratch/shared-build.log" cmake --build "$scratch/shared-build" -j4 || fail "the shared build"
run "$scratch/shared-install.log" cmake --install "$scratch/shared-build" --prefix "$shared" ||
  fail "installing the shared build"
lib=$(find "$shared" -name "libpik_headless.so.$version")
[ -n "$lib" ] || fail "no libpik_headless.so.$version installed"
readelf -d "$lib" | grep -q "SONAME.*\[libpik_headless.so.$major\]" || fail "libpik_headless has no soname .so.$major"
run "$scratch/example-configure.log" cmake -S "$src/examples" -B "$scratch/example" "${generator[@]}" \
  -DCMAKE_PREFIX_PATH="$shared" -DCMAKE_CXX_FLAGS="$flags" || fail "configuring the examples on the shared build"
run "$scratch/example-build.log" cmake --build "$scratch/example" || fail "building the examples on the shared build"
exe=$scratch/example/headless_pick/headless_pick
readelf -d "$exe" | grep -q "NEEDED.*libpik_headless.so.$major" || fail "the example does not load libpik_headless"
# The libraries find each other on the loader's path, as in any prefix
# outside the system's.
out=$(LD_LIBRARY_PATH="${lib%/*}" "$exe" "$shared/share/pik/sample.db" 2) || fail "the examples on the shared build ended with $?: $out"
[ "$out" = "$(printf 'ShowPik=-1 Cancel=0 EmptyList=0\nchosen row: P0030\tClamp\tFasteners\t65.74')" ] ||
  fail "the examples on the shared build printed: $out"
echo "static, plugin and shared consumers built and run"
