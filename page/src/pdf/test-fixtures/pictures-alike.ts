import { expect } from "vitest";
import { mupdf } from "../library";
import { withHandle } from "../file/pdf-document";
import type { Image } from "./read-back";

// Share of pixels whose colour differs by more than a JPEG's rounding from
// every pixel around the same place in the other picture: a picture decoded
// at a fraction of its size, or only where it is visible, lands a fraction of
// a pixel away from one shrunk after decoding. A page drawn shifted by a few
// pixels, turned or cropped elsewhere differs along every line of text, far
// above this.
export function differing(a: Image, b: Image): number {
  expect([a.width, a.height]).toEqual([b.width, b.height]);
  const channelsApart = (at: number, x: number, y: number) => {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 255;
    const other = 4 * (y * b.width + x);
    return Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[at + c]! - b.data[other + c]!)));
  };
  let count = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const at = 4 * (y * a.width + x);
      let nearest = 255;
      for (let dy = -1; dy <= 1 && nearest > 40; dy++) for (let dx = -1; dx <= 1; dx++) nearest = Math.min(nearest, channelsApart(at, x + dx, y + dy));
      if (nearest > 40) count++;
    }
  }
  return count / (a.width * a.height);
}
export const MOST_PIXELS_ALIKE = 0.01;

/** A JPEG (a preview the engine encoded) as an Image with RGBA data, as decodePng gives. */
export function decodeJpeg(bytes: Uint8Array): Image {
  return withHandle(new mupdf.Image(bytes), (image) =>
    withHandle(image.toPixmap(), (pixmap) => {
      const [width, height, n] = [pixmap.getWidth(), pixmap.getHeight(), pixmap.getNumberOfComponents()];
      const samples = pixmap.getPixels();
      const data = new Uint8Array(4 * width * height);
      for (let i = 0; i < width * height; i++) {
        for (let c = 0; c < 3; c++) data[4 * i + c] = samples[n * i + (n === 1 ? 0 : c)]!;
        data[4 * i + 3] = 255;
      }
      return { width, height, colorType: 6, bitDepth: 8, data };
    }),
  );
}
