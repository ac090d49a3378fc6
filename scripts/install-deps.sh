#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only
# those that are missing: a second run with everything present changes nothing
# and asks no network. Needs root or sudo for the install itself.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  libbrotli-dev libmicrohttpd-dev libturbojpeg0-dev libjpeg62-turbo-dev libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # the page's WebAssembly JPEG cut: clang for wasm32 with wasi-libc and libc++
  lld-14 wasi-libc libclang-rt-14-dev-wasm32 libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
  # running: the page's footer draws a colour emoji, which a desktop without
  # this font shows as an empty box
  fonts-noto-color-emoji
  # desktop and browser tests
  webkit2gtk-driver xvfb xauth openbox x11-utils xdotool imagemagick chromium
  # reading the window's own messages as a screen reader does (a private D-Bus
  # session, the accessibility bus, and Python's bindings to read it)
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  # reading our output with independent tools, making fixtures, benchmarks
  qpdf poppler-utils img2pdf mupdf-tools python3-pypdf valgrind curl
  # documentation PDFs of several typesetters, the pages of the gap finder's
  # made-up scans (valgrind's manual is one of them)
  nettle-dev zlib1g-dev bzip2-doc fontconfig libtasn1-doc shared-mime-info
  # documents as other programs write them, for the tests of removing hidden content
  ghostscript python3-pikepdf
  # quick screenshots (xwd) for the start-up benchmark
  x11-apps
  # a file system whose files share extents, made in a test to check the
  # download's copy by clone
  btrfs-progs
  # the Debian package: Debian's build flags and dependency computation, and
  # the checkers its test runs
  dpkg-dev file lintian appstream desktop-file-utils
  # the core cross-compiled for Windows and its unit tests run under Wine
  g++-mingw-w64-x86-64-posix wine64 googletest
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian has no MinGW-w64 build of Brotli, so the Windows build compiles its
# source package, of the same version as libbrotli-dev, unpacked (Debian's
# patches applied) into /usr/local/src/brotli. apt-get source needs the
# archives' source indexes, which the system's configuration may not list: a
# private configuration reads the same archives as deb-src, and the system's
# own files and indexes stay as they are.
brotli_source=/usr/local/src/brotli
brotli_version=$(dpkg-query -W -f='${source:Version}' libbrotli-dev)
if [ "$(cat "$brotli_source/.debian-version" 2>/dev/null)" != "$brotli_version" ]; then
  echo "Unpacking Debian's Brotli source $brotli_version into $brotli_source"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/parts" "$work/download"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$file" ]; then sed -n 's/^deb /deb-src /p' "$file"; fi
  done >"$work/sources.list"
  for file in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ]; then sed 's/^Types:.*/Types: deb-src/' "$file" >"$work/parts/${file##*/}"; fi
  done
  apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
               -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=root")
  "${sudo[@]}" apt-get "${apt_private[@]}" update -qq
  (cd "$work/download" && "${sudo[@]}" apt-get "${apt_private[@]}" source --download-only -qq "brotli=$brotli_version")
  "${sudo[@]}" rm -rf "$brotli_source"
  # apt-get has checked every file against the archive's signed index; the
  # uploader's own signature on the .dsc would need Debian's keyring package.
  "${sudo[@]}" dpkg-source --no-check -x "$work/download/brotli_${brotli_version#*:}.dsc" "$brotli_source" >/dev/null
  echo "$brotli_version" | "${sudo[@]}" tee "$brotli_source/.debian-version" >/dev/null
fi

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "Node.js 20 or newer is needed to build the page (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
