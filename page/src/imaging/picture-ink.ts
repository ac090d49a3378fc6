// Where a cut would cross the ink of a sheet known only by its picture (a
// scan), read from the small grey picture the gap finder reads too. The
// check must not cry wolf, so ink here is what text looks like, and nothing
// a scanner adds:
//
// - A mark is a sharp darkening: a pixel darker, by a good share of the
//   paper's brightness and by much more than its noise, than the brightest
//   pixel a couple of millimetres to its left and the brightest to its
//   right. The paper's tone, a fold's soft shadow and a scanner's dark bed
//   or lid (dark on both sides along the row) are not marks; show-through
//   from the other side of the paper is too faint to be one.
// - A column crosses text where it meets marks on at least two lines: runs
//   down the column no taller than a line of large type, each with a mark in
//   a neighbouring column on the same rows (letters and words are wider than
//   a speck). A speck of dust, a crease or a rule down the fold (one long
//   run), and noise (single pixels) are not text.
//
// Where it gives up: a cut through a single line on a scan (one page number,
// one line of a short page) is not told from dust, and is not flagged.
import type { GreyPicture } from "./gap-finder";

export interface PictureInkSearch {
  /** Columns of the picture per millimetre of the sheet. */
  pixelsPerMm: number;
  /** How far from the middle a cut may go, in millimetres either way. */
  reachMm: number;
}

// A mark is darker than the brightest pixel this near on either side of it in
// its row by this share of the paper's brightness, and by this many times the
// paper's noise.
const NEIGHBOURHOOD_MM = 2;
const MARK_CONTRAST = 0.1;
const NOISE_MARGIN = 6;
// The paper is what most of the picture is; no more than this share of the
// picture is brighter than the paper's brightest.
const PAPER_SHARE = 0.5;
const SPECKS_SHARE = 0.002;
// Pixels at least this share of the paper are paper when reading its noise.
const PAPERLIKE_SHARE = 0.75;
// A run of marks down a column is a line of text when it is this tall or less.
const TALLEST_LINE_MM = 8;
// Lines of text a column must meet to cross text.
const LINES_CROSSED = 2;

/**
 * The stretches across the sheet, in millimetres from its middle, whose
 * columns cross text: each column of the picture is a stretch 1/pixelsPerMm
 * wide. Only columns within `reachMm` of the middle are read.
 */
export function pictureInkExtents(picture: GreyPicture, search: PictureInkSearch): [number, number][] {
  const { width, height, stride, pixels } = picture;
  const perMm = search.pixelsPerMm;
  if (width < 3 || height < 1 || !(perMm > 0)) return [];
  const middle = width / 2;
  const from = Math.max(1, Math.floor(middle - search.reachMm * perMm));
  const to = Math.min(width - 1, Math.ceil(middle + search.reachMm * perMm));
  const { paper, top } = paperLevels(picture);
  const contrast = Math.max(MARK_CONTRAST * paper, NOISE_MARGIN * noiseLevel(picture, paper));
  const radius = Math.max(1, Math.round(NEIGHBOURHOOD_MM * perMm));
  // The marks of the columns read and one beside them either way, a row at a time.
  const span = to - from + 2;
  const marks = new Uint8Array(span * height);
  for (let row = 0; row < height; row++) {
    const start = row * stride;
    for (let column = from - 1; column <= to; column++) {
      // Most pixels are paper, too bright for any neighbour to outshine them by enough.
      const than = pixels[start + column]! + contrast;
      if (than >= top) continue;
      if (brighterWithin(pixels, start, Math.max(0, column - radius), column, than) &&
        brighterWithin(pixels, start, column + 1, Math.min(width, column + radius + 1), than)) {
        marks[row * span + column - from + 1] = 1;
      }
    }
  }
  const tallest = Math.max(2, Math.round(TALLEST_LINE_MM * perMm));
  const extents: [number, number][] = [];
  for (let column = from; column < to; column++) {
    const at = column - from + 1;
    let lines = 0;
    let runStart = -1;
    for (let row = 0; row <= height; row++) {
      const marked = row < height && marks[row * span + at] === 1;
      if (marked && runStart < 0) runStart = row;
      if (marked || runStart < 0) continue;
      if (row - runStart <= tallest && besideRun(marks, span, at, runStart, row)) lines++;
      runStart = -1;
    }
    if (lines >= LINES_CROSSED) extents.push([(column - middle) / perMm, (column + 1 - middle) / perMm]);
  }
  return extents;
}

// Whether a pixel of row `start` in [from, to) is brighter than `than`.
function brighterWithin(pixels: Uint8Array, start: number, from: number, to: number, than: number): boolean {
  for (let at = start + from; at < start + to; at++) if (pixels[at]! > than) return true;
  return false;
}

// Whether a column next to column `at` has a mark on the rows [from, to).
function besideRun(marks: Uint8Array, span: number, at: number, from: number, to: number): boolean {
  for (let row = from; row < to; row++) {
    const here = row * span + at;
    if (marks[here - 1] === 1 || marks[here + 1] === 1) return true;
  }
  return false;
}

// The paper's brightness, read from the picture itself, so that a grey scan
// or tinted paper is judged by its own white; and the brightness all but a
// few specks of the picture stay under.
function paperLevels({ width, height, stride, pixels }: GreyPicture): { paper: number; top: number } {
  const counts = new Uint32Array(256);
  let total = 0;
  for (let row = 0; row < height; row += 4) {
    for (let column = 0; column < width; column += 2) counts[pixels[row * stride + column]!]!++;
    total += Math.ceil(width / 2);
  }
  let brighter = 0;
  let top = -1;
  for (let level = 255; level > 0; level--) {
    brighter += counts[level]!;
    if (top < 0 && brighter >= total * SPECKS_SHARE) top = level;
    if (brighter >= total * PAPER_SHARE) return { paper: level, top: Math.max(top, level) };
  }
  return { paper: 0, top: Math.max(top, 0) };
}

// The paper's noise as a standard deviation, from the median difference
// between neighbouring pixels of paper along every eighth row.
function noiseLevel({ width, height, stride, pixels }: GreyPicture, paper: number): number {
  const counts = new Uint32Array(256);
  const floor = paper * PAPERLIKE_SHARE;
  let total = 0;
  for (let row = 0; row < height; row += 8) {
    for (let column = 1; column < width; column++) {
      const a = pixels[row * stride + column - 1]!;
      const b = pixels[row * stride + column]!;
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
