#!/usr/bin/env bash
# The platform-independent core and its unit tests, cross-compiled for 64-bit
# Windows with Debian's MinGW-w64 and run under Wine (one CTest entry of
# `make test`). The build tree defaults to out/windows.
#
#   scripts/windows-core-tests.sh [build-folder] [test-program-arguments...]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/out/windows}")
shift || true

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_TOOLCHAIN_FILE=$source_dir/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build_dir"

# Wine keeps its Windows installation (the prefix) in a scratch folder of the
# build tree, never the user's ~/.wine: made on the first run, which takes a
# while, and reused. Headless: no display, no Wine messages, and no offer to
# install the .NET and HTML engines, which the tests do not use.
export WINEPREFIX="$build_dir/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

status=0
"$wine" "$build_dir/sheetcleave_unit_tests.exe" "$@" || status=$?
# Wine's server outlives the program by a few seconds; nothing is left running.
"$wineserver" -w
exit "$status"
