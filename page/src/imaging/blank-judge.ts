import type { GreyPicture } from "./gap-finder";

// Whether a part of a small grey picture of a sheet (the one the gap between
// its pages is looked for in, about 1.4 pixels per millimetre) holds ink.
// Pure and quick: a few passes over the part's pixels.
//
// What is paper is told apart from what is ink by size and darkness, not by
// darkness alone: the paper's own tone, and a fold's shadow, change slowly
// across the page, and are taken away by a grey closing (the lightest value
// nearby, then the darkest of those), which follows any slope but fills in
// every dark mark narrower than its window. What the closing fills in is
// weighed by how much darker it is times its area: a speck of dust or the
// grain of the scan weighs little; a pencil tick of 2 mm, a page number or
// a word weigh many times more. The other side showing through is too
// faint to count at all. A band along the part's edges is not looked at:
// the fold, the sheet's edge and the cut's neighbourhood cast shadows there.

export interface PictureRegion {
  /** Pixel columns x0 <= x < x1 and rows y0 <= y < y1 of the picture. */
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface BlankVerdict {
  blank: boolean;
  /** The heaviest mark: grey levels darker than the paper times square millimetres. */
  heaviestMark: number;
}

// Tuned on generated halves (seed 1; see the blank-judge tests): the
// heaviest dust or show-through weighed under 40, the lightest 2 mm pencil
// tick over 90.
const MARK_WEIGHT = 60;
// Darker than the paper by this much at least, to be part of a mark; show-through weighs in under it.
const MARK_DEPTH = 22;
// Darker than the paper by this much, over this much area, is ink however wide: a fold's
// shadow, the other side and the paper's own tone stay well under it.
const DARK_DEPTH = 100;
const DARK_AREA_MM2 = 4;
// Marks narrower than this are taken out of the paper by the closing.
const CLOSING_MM = 3;
/** The band along a part's edges that is not looked at, at least (see judgeBlank). */
export const EDGE_BAND_MM = 5;

/** Whether `region` of `picture` (at `pixelsPerMm`) holds no ink. */
export function judgeBlank(picture: GreyPicture, pixelsPerMm: number, region: PictureRegion): BlankVerdict {
  const x0 = Math.max(0, Math.floor(region.x0));
  const y0 = Math.max(0, Math.floor(region.y0));
  const width = Math.min(picture.width, Math.ceil(region.x1)) - x0;
  const height = Math.min(picture.height, Math.ceil(region.y1)) - y0;
  const reach = Math.max(1, Math.ceil(CLOSING_MM * pixelsPerMm));
  // The closing cannot follow a slope up to the part's edge (it sees only
  // one side of it), which it takes for a mark within twice its reach.
  const band = Math.max(2 * reach + 1, Math.round(EDGE_BAND_MM * pixelsPerMm));
  if (width <= 2 * band || height <= 2 * band || !(pixelsPerMm > 0)) return { blank: true, heaviestMark: 0 };

  const grey = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const from = (y0 + y) * picture.stride + x0;
    grey.set(picture.pixels.subarray(from, from + width), y * width);
  }
  const paper = erode(dilate(grey, width, height, reach), width, height, reach);

  // Only what lies inside the band counts.
  const depth = new Int16Array(width * height);
  for (let y = band; y < height - band; y++) {
    for (let x = band; x < width - band; x++) depth[y * width + x] = paper[y * width + x]! - grey[y * width + x]!;
  }
  const pixelArea = 1 / (pixelsPerMm * pixelsPerMm);
  let heaviest = 0;
  const seen = new Uint8Array(width * height);
  const stack: number[] = [];
  for (let start = 0; start < depth.length; start++) {
    if (seen[start] || depth[start]! < MARK_DEPTH) continue;
    // One mark: its pixels that are deep enough, joined at edges and corners.
    let weight = 0;
    seen[start] = 1;
    stack.push(start);
    while (stack.length > 0) {
      const at = stack.pop()!;
      weight += depth[at]! * pixelArea;
      const x = at % width;
      const y = (at - x) / width;
      for (let dy = -1; dy <= 1; dy++) {
        for (let dx = -1; dx <= 1; dx++) {
          const nx = x + dx;
          const ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const next = ny * width + nx;
          if (seen[next] || depth[next]! < MARK_DEPTH) continue;
          seen[next] = 1;
          stack.push(next);
        }
      }
    }
    heaviest = Math.max(heaviest, weight);
  }
  const dark = darkArea(paper, width, height, band) * pixelArea;
  return { blank: heaviest < MARK_WEIGHT && dark < DARK_AREA_MM2, heaviestMark: heaviest };
}

// The closing keeps a mark wider than its window as if it were paper: a
// solid block of ink, a dark photograph. What it keeps far darker than the
// part's paper is ink all the same; the paper is the lightest tenth of it.
function darkArea(paper: Uint8Array, width: number, height: number, band: number): number {
  const counts = new Uint32Array(256);
  for (let y = band; y < height - band; y++) for (let x = band; x < width - band; x++) counts[paper[y * width + x]!]!++;
  const total = (width - 2 * band) * (height - 2 * band);
  let level = 255;
  for (let seen = 0; level > 0 && seen + counts[level]! < total / 10; level--) seen += counts[level]!;
  let dark = 0;
  for (let value = 0; value <= level - DARK_DEPTH; value++) dark += counts[value]!;
  return dark;
}

// The lightest value within `reach` pixels along rows, then along columns
// (the darkest, for erode); written out for each, as a comparison passed in
// costs a call per pixel and window place.
function dilate(grey: Uint8Array, width: number, height: number, reach: number): Uint8Array {
  const rows = new Uint8Array(grey.length);
  for (let y = 0; y < height; y++) {
    const row = y * width;
    for (let x = 0; x < width; x++) {
      let value = 0;
      const end = Math.min(width - 1, x + reach);
      for (let k = Math.max(0, x - reach); k <= end; k++) if (grey[row + k]! > value) value = grey[row + k]!;
      rows[row + x] = value;
    }
  }
  const out = new Uint8Array(grey.length);
  for (let y = 0; y < height; y++) {
    const end = Math.min(height - 1, y + reach);
    for (let x = 0; x < width; x++) {
      let value = 0;
      for (let k = Math.max(0, y - reach); k <= end; k++) if (rows[k * width + x]! > value) value = rows[k * width + x]!;
      out[y * width + x] = value;
    }
  }
  return out;
}

function erode(grey: Uint8Array, width: number, height: number, reach: number): Uint8Array {
  const rows = new Uint8Array(grey.length);
  for (let y = 0; y < height; y++) {
    const row = y * width;
    for (let x = 0; x < width; x++) {
      let value = 255;
      const end = Math.min(width - 1, x + reach);
      for (let k = Math.max(0, x - reach); k <= end; k++) if (grey[row + k]! < value) value = grey[row + k]!;
      rows[row + x] = value;
    }
  }
  const out = new Uint8Array(grey.length);
  for (let y = 0; y < height; y++) {
    const end = Math.min(height - 1, y + reach);
    for (let x = 0; x < width; x++) {
      let value = 255;
      for (let k = Math.max(0, y - reach); k <= end; k++) if (rows[k * width + x]! < value) value = rows[k * width + x]!;
      out[y * width + x] = value;
    }
  }
  return out;
}
