#!/usr/bin/env bash
# The shell's files stay small enough to read at a sitting: none of
# src/lib/shell is over 300 lines; one that grows is split by what it serves.
#
#   tests/structure/shell-file-size.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

limit=300
long=$(wc -l src/lib/shell/*.cpp src/lib/shell/*.hpp | awk -v limit="$limit" '$2 != "total" && $1 > limit')
if [ -n "$long" ]; then
  echo "over $limit lines in src/lib/shell:" >&2
  echo "$long" >&2
  exit 1
fi
echo "every file of src/lib/shell has at most $limit lines"
