#!/usr/bin/env bash
# Formats the C and C++ sources of the repository with .clang-format.
#   scripts/format.sh            rewrites the files in place
#   scripts/format.sh --check    changes nothing; lists the files that are
#                                not formatted and fails if there are any
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then check=1; fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "$check" -eq 0 ]; then
  printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 16 clang-format -i --style=file
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  if ! clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then unformatted+=("$f"); fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (scripts/format.sh fixes them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
