#!/usr/bin/env bash
# The main job: builds the pik command and shows the demo picker on the
# bundled sample database, in this terminal. The chosen row is printed.
# The binary stays at build/release/bin/pik.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run.sh: checking the Debian packages the build needs" >&2
PIK_NO_WINDOWS=1 scripts/install-deps.sh
echo "run.sh: configuring build/release" >&2
cmake --preset release >/dev/null
echo "run.sh: building pik (build/release/bin/pik)" >&2
cmake --build build/release -j"$(nproc)" --target pik >&2
echo "run.sh: starting pik --demo" >&2
exec build/release/bin/pik --demo "$@"
