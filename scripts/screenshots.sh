#!/usr/bin/env bash
# Refreshes the pictures in README.md: the terminal dialog of `pik --demo`
# as the screen text of an 80 x 24 terminal (tmux, a private server), put
# between the README's terminal-capture marks; with --windows also the
# property page in Wine's property frame, from a run of the Windows tests
# (tests/win32/run.sh keeps a screenshot of the X server while the frame is
# up), cut down to the frame as docs/screenshots/property-frame.png.
#
#   scripts/screenshots.sh [--windows [build folder]]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--windows" ]; then
  echo "screenshots.sh: the property frame, from the Windows tests" >&2
  bash tests/win32/run.sh "${2:-$PWD/build-win32}" >&2
  mkdir -p docs/screenshots
  # The X server's root is black around the frame; trimming leaves the frame.
  convert .ci/work/screenshots/property-frame-32.png -trim +repage docs/screenshots/property-frame.png
  echo "screenshots.sh: docs/screenshots/property-frame.png updated" >&2
fi
pik=build/release/bin/pik
if [ ! -x "$pik" ]; then
  echo "screenshots.sh: building pik" >&2
  cmake --preset release >/dev/null
  cmake --build build/release -j"$(nproc)" --target pik >&2
fi

work=$(mktemp -d)
sock="$work/tmux.sock"
cleanup() { tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

echo "screenshots.sh: the terminal dialog" >&2
tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 24 -s shot \
  "env LANG=C.UTF-8 TERM=screen $(printf '%q' "$PWD/$pik") --demo; sleep 30"
for _ in $(seq 100); do
  if tmux -S "$sock" capture-pane -p -t shot | grep -q "Pick a product"; then break; fi
  sleep 0.1
done
sleep 0.3  # the rest of the frame
tmux -S "$sock" capture-pane -p -t shot | sed -e 's/[[:space:]]*$//' >"$work/capture.txt"
grep -q "Pick a product" "$work/capture.txt" || { echo "screenshots.sh: the dialog never came" >&2; exit 1; }

python3 - "$work/capture.txt" <<'PY'
import sys
capture = open(sys.argv[1], encoding="utf-8").read().strip("\n")
start, end = "<!-- terminal-capture:start -->", "<!-- terminal-capture:end -->"
readme = open("README.md", encoding="utf-8").read()
a, b = readme.index(start) + len(start), readme.index(end)
readme = readme[:a] + "\n```text\n" + capture + "\n```\n" + readme[b:]
open("README.md", "w", encoding="utf-8").write(readme)
PY
echo "screenshots.sh: README.md updated" >&2
