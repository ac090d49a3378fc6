#!/usr/bin/env bash
# Builds the page's WebAssembly module of the lossless JPEG cut (the block
# copy of src/lib/imaging/, with src/wasm/jpeg_cut_module.cpp's exports) with
# Debian's clang and wasi-libc. It imports nothing. OUTPUT is written only when
# its bytes change, so that an unchanged module rebuilds nothing after it.
#
#   scripts/build-wasm.sh OUTPUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$1

sources=(
  src/wasm/jpeg_cut_module.cpp
  src/lib/imaging/jpeg_block_copy.cpp
  src/lib/imaging/jpeg_huffman.cpp
  src/lib/imaging/jpeg_scan_walk.cpp
)
clang=$(command -v clang++-14 || command -v clang++)

mkdir -p "$(dirname "$output")"
built=$(mktemp "$output.XXXXXX.tmp")
trap 'rm -f "$built"' EXIT
# A reactor: _initialize runs the constructors once, and nothing runs at exit.
# No exceptions: a failed allocation traps, which the page takes as no cut.
"$clang" --target=wasm32-wasi -std=c++20 -O2 -fno-exceptions -mexec-model=reactor \
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror \
  -I"$root/src/lib" "${sources[@]/#/$root/}" -Wl,--strip-all -o "$built"
if cmp -s "$built" "$output"; then exit 0; fi
chmod 644 "$built"
mv "$built" "$output"
