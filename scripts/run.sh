#!/usr/bin/env bash
# The main job: builds PIK and runs one pick on the bundled sample database.
set -euo pipefail
cd "$(dirname "$0")/.."
PIK_NO_WINDOWS=1 scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target pik_example
build/release/pik_example "$@"
