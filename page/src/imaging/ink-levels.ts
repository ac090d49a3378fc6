// How a grey picture's paper and ink are told apart: the paper's brightness
// and noise read from the picture itself, so that a grey scan or tinted paper
// is judged by its own white, and the test of a sharp darkening.
import type { GreyPicture } from "./grey-picture";

// The paper is what most of the picture is: this share of its pixels is at
// least as bright as the paper.
const PAPER_SHARE = 0.5;
// No more than this share of the picture is brighter than its paper's brightest.
const SPECKS_SHARE = 0.002;
// Pixels at least this share of the paper are paper for reading its noise.
const PAPERLIKE_SHARE = 0.75;

// The paper's brightness, and the brightness that all but a few specks of the
// picture stay under, which no pixel of ink is darker than its neighbours
// from. Every other pixel of every eighth row (`rowStep`) is plenty to tell.
export function paperLevels({ width, height, stride, pixels }: GreyPicture, rowStep = 8): { paper: number; top: number } {
  const counts = new Uint32Array(256);
  let total = 0;
  for (let row = 0; row < height; row += rowStep) {
    const start = row * stride;
    for (let column = 0; column < width; column += 2) counts[pixels[start + column]!]!++;
    total += Math.ceil(width / 2);
  }
  let brighter = 0;
  let top = -1;
  let paper = 255;
  for (; paper > 0; paper--) {
    brighter += counts[paper]!;
    if (top < 0 && brighter >= total * SPECKS_SHARE) top = paper;
    if (brighter >= total * PAPER_SHARE) break;
  }
  return { paper, top: Math.max(top, paper) };
}

// The paper's noise as a standard deviation: from the differences between
// neighbouring pixels of paper along every sixteenth row (`rowStep`), whose
// median is about this deviation for noise that is even.
export function noiseLevel({ width, height, stride, pixels }: GreyPicture, paper: number, rowStep = 16): number {
  const counts = new Uint32Array(256);
  const floor = paper * PAPERLIKE_SHARE;
  let total = 0;
  for (let row = 0; row < height; row += rowStep) {
    const start = row * stride;
    for (let column = 1; column < width; column++) {
      const a = pixels[start + column - 1]!;
      const b = pixels[start + column]!;
      if (a < floor || b < floor) continue;
      counts[a > b ? a - b : b - a]!++;
      total++;
    }
  }
  let seen = 0;
  for (let difference = 0; difference < 256; difference++) {
    seen += counts[difference]!;
    if (seen * 2 >= total) return difference / 0.954;
  }
  return 0;
}

// Whether the brightest pixel within `radius` on the left of `column` and
// the brightest on its right are both brighter than `than`.
export function darkerThanBothSides(pixels: Uint8Array, start: number, width: number, column: number, radius: number, than: number): boolean {
  let brighter = false;
  for (let at = start + Math.max(0, column - radius); at < start + column && !brighter; at++) brighter = pixels[at]! > than;
  if (!brighter) return false;
  const last = start + Math.min(width - 1, column + radius);
  for (let at = start + column + 1; at <= last; at++) if (pixels[at]! > than) return true;
  return false;
}

// Whether the brightest pixel within `radius` rows above `at` and the
// brightest below it are both brighter than `than`: a rule along a row is
// as dark as its neighbours along the row, and paper above and below it.
export function darkerThanAboveAndBelow(pixels: Uint8Array, at: number, stride: number, row: number, height: number, radius: number, than: number): boolean {
  let brighter = false;
  for (let step = 1; step <= Math.min(radius, row) && !brighter; step++) brighter = pixels[at - step * stride]! > than;
  if (!brighter) return false;
  for (let step = 1; step <= Math.min(radius, height - 1 - row); step++) if (pixels[at + step * stride]! > than) return true;
  return false;
}

// The picture's pixels four to a word, where its rows start on a word, and
// the step that sets a word's top bits when any of its pixels is darker
// than `bright`: its bytes inverted are more than 255 - bright, tested in
// one addition for all four (bytes of 128 or more only: paper that bright).
export function paperWords({ pixels, stride }: GreyPicture, bright: number): { words: Uint32Array | null; wordStep: number } {
  const least = Math.ceil(bright);
  if (least < 128 || stride % 4 !== 0 || pixels.byteOffset % 4 !== 0) return { words: null, wordStep: 0 };
  const words = new Uint32Array(pixels.buffer, pixels.byteOffset, Math.floor(pixels.length / 4));
  return { words, wordStep: 0x01010101 * (127 - (255 - least)) };
}
