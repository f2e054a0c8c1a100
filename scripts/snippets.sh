#!/usr/bin/env bash
# The C++ snippets of README.md and docs/*.md are regions of the examples,
# which CI compiles: a document marks where one goes,
#     <!-- snippet: examples/headless_pick/headless_pick.cpp#connection -->
#     ...
#     <!-- snippet-end -->
# and the source marks the region, "// [doc:connection]" to "// [doc-end]"
# (the marker lines left out, the region's indent removed).
#   scripts/snippets.sh           rewrites the documents from the sources
#   scripts/snippets.sh --check   changes nothing; fails, with the
#                                 difference, where a document differs
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then check=1; fi

region() {  # FILE NAME
  awk -v name="$2" '
    $0 ~ "// \\[doc:" name "\\]$" { inside = 1; match($0, /^ */); indent = RLENGTH; found = 1; next }
    inside && /\/\/ \[doc-end\]$/ { inside = 0; exit }
    inside { print substr($0, 1, indent) ~ /^ *$/ ? substr($0, indent + 1) : $0 }
    END { if (!found) exit 3; if (inside) exit 4 }' "$1"
}

render() {  # DOCUMENT -> stdout
  local line file name
  local skipping=0
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ ^\<!--\ snippet:\ ([^#]+)#([A-Za-z0-9_-]+)\ --\>$ ]]; then
      file=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
      printf '%s\n```cpp\n' "$line"
      region "$file" "$name" || { echo "$1: no region $name in $file" >&2; return 1; }
      printf '```\n'
      skipping=1
    elif [ "$skipping" -eq 1 ]; then
      if [ "$line" = "<!-- snippet-end -->" ]; then printf '%s\n' "$line"; skipping=0; fi
    else
      printf '%s\n' "$line"
    fi
  done <"$1"
  [ "$skipping" -eq 0 ] || { echo "$1: a snippet without <!-- snippet-end -->" >&2; return 1; }
}

status=0
count=0
for doc in README.md docs/*.md; do
  [ -f "$doc" ] || continue
  new=$(render "$doc") || { status=1; continue; }
  count=$((count + $(grep -c '^<!-- snippet: ' "$doc" || true)))
  if [ "$check" -eq 1 ]; then
    if ! diff -u "$doc" <(printf '%s\n' "$new") >&2; then
      echo "$doc: its snippets differ from the examples (scripts/snippets.sh rewrites them)" >&2
      status=1
    fi
  else
    printf '%s\n' "$new" >"$doc"
  fi
done
[ "$status" -eq 0 ] && echo "snippets: $count, as the examples have them"
exit "$status"
