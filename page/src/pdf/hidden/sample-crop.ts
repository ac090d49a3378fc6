import type { PixelRect } from "../../model/jpeg-picture";

// Cuts a picture's decoded samples to a rectangle, as they are: rows of
// `width` pixels of `components` samples of `bits` each, every row starting
// on a byte, as PDF lays out an image's data.

export interface Samples {
  data: Uint8Array;
  width: number;
  height: number;
  components: number;
  bits: number;
}

export function cutSamples({ data, width, components, bits }: Samples, { x0, y0, x1, y1 }: PixelRect): Uint8Array {
  const pixelBits = components * bits;
  const rowBytes = Math.ceil((width * pixelBits) / 8);
  const keptBits = (x1 - x0) * pixelBits;
  const keptRowBytes = Math.ceil(keptBits / 8);
  const out = new Uint8Array(keptRowBytes * (y1 - y0));
  const firstBit = x0 * pixelBits;
  for (let y = y0; y < y1; y++) {
    const row = data.subarray(y * rowBytes, (y + 1) * rowBytes);
    const target = (y - y0) * keptRowBytes;
    if (firstBit % 8 === 0) {
      out.set(row.subarray(firstBit / 8, firstBit / 8 + keptRowBytes), target);
      clearTail(out, target + keptRowBytes - 1, keptBits);
      continue;
    }
    const shift = firstBit % 8;
    const from = (firstBit - shift) / 8;
    for (let i = 0; i < keptRowBytes; i++) {
      const high = row[from + i]! << shift;
      const low = (row[from + i + 1] ?? 0) >> (8 - shift);
      out[target + i] = (high | low) & 0xff;
    }
    clearTail(out, target + keptRowBytes - 1, keptBits);
  }
  return out;
}

// The bits past the kept pixels in a row's last byte belong to pixels cut off.
function clearTail(out: Uint8Array, last: number, keptBits: number): void {
  const used = keptBits % 8;
  if (used !== 0) out[last] = out[last]! & ((0xff << (8 - used)) & 0xff);
}
