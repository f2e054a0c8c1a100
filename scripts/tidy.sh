#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bugprone, performance) over the Linux sources of
# the libraries and the pik command, with the compile commands of a build
# folder (default build/release, configured with
# CMAKE_EXPORT_COMPILE_COMMANDS, as the presets do). Fails on any finding.
#   scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json" >&2; exit 2; }
# The compile commands point at the build's include roots, which are links
# into this tree: the headers are checked once, as the sources see them.
sources='/(runtime|control|dialog|proppage|platform/(common|headless|sqlite|odbc|postgres|terminal)|apps/pik)/[^/]*\.cpp$'
run-clang-tidy -quiet -p "$build" -j "${PIK_TIDY_JOBS:-$(nproc)}" "$sources" >"$build/tidy.log" 2>&1 || true
if grep -qE '(warning|error): ' "$build/tidy.log"; then
  grep -E -A3 '(warning|error): ' "$build/tidy.log" | head -200 >&2
  echo "tidy: findings (all in $build/tidy.log)" >&2
  exit 1
fi
checked=$(grep '"file"' "$build/compile_commands.json" | sed 's/.*"file": *"//; s/".*//' | grep -cE "$sources")
echo "tidy: clean, $checked sources checked"
