#!/usr/bin/env bash
# Builds pik and installs it with its man page under a prefix:
#   scripts/install.sh [PREFIX]      (default /usr/local; PREFIX/bin/pik)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-/usr/local}
PIK_NO_WINDOWS=1 scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target pik >&2
cmake --install build/release --prefix "$prefix"
