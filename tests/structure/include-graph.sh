#!/usr/bin/env bash
# Folders under src/ depend on each other one way only. Every quoted include of
# another folder ("app/startup.hpp" from src/lib/shell/...) is an edge between
# folders (src/lib/<folder>, src/serve, src/main.cpp); tsort fails on a cycle and
# names the folders in it.
#
#   tests/structure/include-graph.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

edges=$(grep -rE '^#include "[a-z_]+/' src |
  sed -E 's#^src/(lib/)?([^/:]+)[^:]*:\#include "([a-z_]+)/.*#\2 \3#' |
  awk '$1 != $2' | sort -u)
echo "$edges"
tsort <<<"$edges" >/dev/null
# The bottom layers stand on their own: a platform implementation or the asset
# table is built and tested without the rest.
if grep -E '^(platform|assets) ' <<<"$edges"; then
  echo "platform/ and assets/ include another folder of ours" >&2
  exit 1
fi
echo "no folder cycle"
