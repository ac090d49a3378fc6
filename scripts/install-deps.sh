#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only
# those that are missing: a second run with everything present changes nothing
# and asks no network. Needs root or sudo for the install itself.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  libbrotli-dev libmicrohttpd-dev libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # running: the page's footer draws a colour emoji, which a desktop without
  # this font shows as an empty box
  fonts-noto-color-emoji
  # desktop and browser tests
  webkit2gtk-driver xvfb xauth openbox x11-utils xdotool imagemagick chromium
  # reading our output with independent tools, making fixtures, benchmarks
  qpdf poppler-utils img2pdf mupdf-tools python3-pypdf valgrind curl
  # the Debian package: Debian's build flags and dependency computation, and
  # the checkers its test runs
  dpkg-dev file lintian appstream desktop-file-utils
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "Node.js 20 or newer is needed to build the page (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
