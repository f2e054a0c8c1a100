#!/usr/bin/env bash
# The main job: builds the pik command and shows the demo picker on the
# bundled sample database, in this terminal. The chosen row is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
PIK_NO_WINDOWS=1 scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target pik >/dev/null
exec build/release/platform/terminal/pik --demo "$@"
