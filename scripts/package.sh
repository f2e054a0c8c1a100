#!/usr/bin/env bash
# Builds what the Debian packages ship, and nothing else (no tests, no
# benchmarks), then makes them:
#   scripts/package.sh   ->  build/package/pik_<version>_<arch>.deb
#                            build/package/libpik-dev_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
PIK_NO_WINDOWS=1 scripts/install-deps.sh
cmake --preset package >/dev/null
cmake --build --preset package
(cd build/package && cpack -G DEB)
