#!/usr/bin/env bash
# Builds what is installed (no tests, no benchmarks) and installs it under a
# prefix: PREFIX/bin/pik with its man page and sample database, and the
# library (headers under PREFIX/include/pik, static libraries, the CMake
# package PIK and pkg-config files).
#   scripts/install.sh [PREFIX]      (default /usr/local)
#   PIK_COMPONENT=pik|dev scripts/install.sh [PREFIX]   one part only
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-/usr/local}
PIK_NO_WINDOWS=1 scripts/install-deps.sh
cmake --preset package >/dev/null
cmake --build --preset package >&2
cmake --install build/package --prefix "$prefix" ${PIK_COMPONENT:+--component "$PIK_COMPONENT"}
