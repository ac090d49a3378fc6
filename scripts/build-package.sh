#!/usr/bin/env bash
# Builds the Debian package in a release tree of its own (default out/package):
# no test code, no automation, no developer tools, no development server, the
# installed application id, and
# Debian's own compiler and linker flags (hardening included). Prints the
# package's path last. The page must have been built (build/).
#
#   scripts/build-package.sh [build-folder]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/out/package}
cd "$source_dir"

eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS: the preprocessor's flags go with the compiler's.
# --as-needed keeps libraries the program calls nothing of (such as the Brotli
# encoder, which only the build-time generator uses) out of its dependencies.
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_FLAGS=$CPPFLAGS $CFLAGS" \
  "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS" \
  "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS -Wl,--as-needed" \
  -DSHEETCLEAVE_TESTS=OFF \
  -DSHEETCLEAVE_AUTOMATION=OFF \
  -DSHEETCLEAVE_DEVTOOLS=OFF \
  -DSHEETCLEAVE_DEV_SERVER=OFF \
  -DSHEETCLEAVE_DEVELOPMENT_ID=OFF
cmake --build "$build_dir" --target package
