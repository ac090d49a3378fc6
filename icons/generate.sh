#!/usr/bin/env bash
# Regenerates every icon file of this folder from icon.svg. Run it after
# changing the picture and commit the results; the build only reads them.
#
#   icons/generate.sh
#
# Needs ImageMagick (convert) with its SVG delegate, rsvg-convert (Debian's
# librsvg2-bin), and python3. The output is deterministic: PNGs
# carry no time or text chunks, so the same SVG gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")"

# ImageMagick's own convert, not a wrapper that may stand in front of it.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {  # size output
  # Rasterise well above the target size, then scale down, so that small sizes
  # are smoothed the same way as large ones.
  "$convert" -background none -density 768 icon.svg -filter Lanczos -resize "$1x$1" \
    -strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt png32:"$2"
}

for size in 16 24 32 48 64 128 256 512; do
  render "$size" "$work/$size.png"
done

# Every size a desktop's icon theme asks for, one design at each.
for size in 16 24 32 48 64 128 256 512; do
  cp "$work/$size.png" "${size}x${size}.png"
done

# The window icon compiled into the program: the same 32x32 picture as plain
# RGBA, 8 bits per channel, not premultiplied, rows from the top.
"$convert" 32x32.png -depth 8 rgba:32x32.rgba
[ "$(stat -c %s 32x32.rgba)" -eq 4096 ]

python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]

def png(size):
    with open(f"{work}/{size}.png", "rb") as f:
        return f.read()

# Windows icon: six PNG images, 32 first (the one the window icon repeats).
sizes = [32, 16, 24, 48, 64, 256]
images = [png(s) for s in sizes]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip(sizes, images):
    side = 0 if size == 256 else size  # 0 stands for 256 in the directory
    out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open("icon.ico", "wb") as f:
    f.write(out + b"".join(images))

# macOS icon: PNG-based entries, plain and double density.
kinds = [("icp4", 16), ("icp5", 32), ("ic11", 32), ("icp6", 64), ("ic12", 64),
         ("ic07", 128), ("ic08", 256), ("ic13", 256), ("ic09", 512), ("ic14", 512)]
body = b"".join(k.encode() + struct.pack(">I", 8 + len(png(s))) + png(s) for k, s in kinds)
with open("icon.icns", "wb") as f:
    f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY
echo "icons regenerated"
