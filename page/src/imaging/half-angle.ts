import type { GreyPicture } from "./grey-picture";

// The angle at which the lines of a page lie, read from a part of a small
// grey picture of its sheet (the one the gap between the pages is looked
// for in, about 1.4 pixels a millimetre). Pure and quick: the ink's lower
// edges are picked out once, then projected onto the picture's height at
// each angle tried.
//
// Lines of text, rules and rows of handwriting stand on baselines: the lower
// edges of their ink, projected along the angle they lie at, make a comb of
// sharp peaks; at any other angle the peaks blur into one another. (The ink
// itself would do less well: the middle of a line's letters lies higher
// than its dot leaders, and the projection sharpens when it tilts to put
// them together.) The sharpness is the sum of the squared steps between
// neighbouring rows of the projection, which its blur lowers most; each
// point is spread over the rows about where it falls, so that the
// sharpness changes smoothly with the angle and its peak can be placed
// between the angles tried. The angles are tried
// coarsely over the whole range, then finely about the best, and a parabola
// through the best three places the peak.
//
// Where the projection is hardly sharper at the best angle than at the
// others (a photograph, a few words, a blank page) the angle cannot be told.

export interface PictureRegion {
  /** Pixel columns x0 <= x < x1 and rows y0 <= y < y1 of the picture. */
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface AngleReading {
  /**
   * How far the part's lines are turned clockwise as shown, in degrees, to
   * the hundredth; null when it cannot be told.
   */
  degrees: number | null;
  /** The sharpness at the best angle over its median over the range: 1 for no lines at all. */
  contrast: number;
}

/** The angles looked at, either way. */
export const ANGLE_RANGE_DEGREES = 3;
const COARSE_STEP = 0.25;
const FINE_STEP = 0.025;
// Along the part's edges the fold, the sheet's edge and the cut cast shadows.
const EDGE_BAND_MM = 5;
// Lighter than the pixel above by this much, in grey levels, to be an edge:
// the scan's noise stays under it.
const EDGE_STEP = 12;
// Points of the ink's lower edges at the least, and the sharpness at the
// best angle against its median, for the angle to be told. A page of a few
// lines of text or handwriting gives a contrast of 3 and more; a
// photograph under 1.5.
const MIN_EDGE_POINTS = 150;
// A turn smaller than this moves the end of a line across an A4 page by
// under 0.2 mm, which no one sees: a page read so is left as it is, so
// that a straight page is never turned by the noise of its reading.
export const NO_TURN_DEGREES = 0.05;
const MIN_CONTRAST = 2;
// Rows of the projection per pixel of the picture.
const ROWS_PER_PIXEL = 1;
// Each ink pixel is spread over the rows about where it falls as a bell of
// this width (in rows), sampled on them: wide enough that its sum of squares
// does not depend on where between two rows it falls. Spread over two rows
// in proportion alone, a pixel that falls on a row counts for more than one
// that falls between two, and the sharpness would peak wherever the
// picture's own rows fall on the projection's: at no turn at all.
const SPREAD_ROWS = 0.7;
const SPREAD_TAPS = 6;
const SPREAD_STEPS = 64;
const SPREAD = spreadTable();
// Neighbouring pixels of an edge taken as one: a turn of 3 degrees moves those 8 apart by under half a pixel.
const COLUMNS_TOGETHER = 8;

/** The angle of the lines in `region` of `picture` (at `pixelsPerMm`). */
export function readAngle(picture: GreyPicture, pixelsPerMm: number, region: PictureRegion): AngleReading {
  const none = { degrees: null, contrast: 1 };
  if (!(pixelsPerMm > 0)) return none;
  const band = Math.round(EDGE_BAND_MM * pixelsPerMm);
  const x0 = Math.max(0, Math.ceil(region.x0) + band);
  const y0 = Math.max(0, Math.ceil(region.y0) + band);
  const x1 = Math.min(picture.width, Math.floor(region.x1) - band);
  const y1 = Math.min(picture.height, Math.floor(region.y1) - band);
  if (x1 - x0 < 8 || y1 - y0 < 8) return none;
  const ink = inkOf(picture, { x0, y0, x1, y1 });
  if (ink.count < MIN_EDGE_POINTS) return none;

  const projection = new Float64Array(Math.ceil((y1 - y0 + (x1 - x0)) * ROWS_PER_PIXEL) + 4 * SPREAD_TAPS);
  const sharpness = (degrees: number) => sharpnessAt(ink, Math.tan((degrees * Math.PI) / 180), projection);
  const coarse: { degrees: number; value: number }[] = [];
  for (let degrees = -ANGLE_RANGE_DEGREES - COARSE_STEP; degrees <= ANGLE_RANGE_DEGREES + COARSE_STEP + 1e-9; degrees += COARSE_STEP) {
    coarse.push({ degrees, value: sharpness(degrees) });
  }
  const median = [...coarse].map(({ value }) => value).sort((a, b) => a - b)[coarse.length >> 1]!;
  const best = coarse.reduce((a, b) => (b.value > a.value ? b : a));
  const contrast = median > 0 ? best.value / median : 1;
  if (contrast < MIN_CONTRAST) return { degrees: null, contrast };

  // Finely about the best, by steps from it, each worked out once.
  const fine = new Map<number, number>();
  const at = (step: number) => {
    const known = fine.get(step);
    if (known !== undefined) return known;
    const value = sharpness(best.degrees + step * FINE_STEP);
    fine.set(step, value);
    return value;
  };
  const reach = Math.round(COARSE_STEP / FINE_STEP);
  let bestStep = 0;
  for (let step = -reach; step <= reach; step++) if (at(step) > at(bestStep)) bestStep = step;
  const [before, here, after] = [at(bestStep - 1), at(bestStep), at(bestStep + 1)];
  const curve = before - 2 * here + after;
  const shift = curve < 0 ? Math.max(-0.5, Math.min(0.5, (before - after) / (2 * curve))) : 0;
  const degrees = best.degrees + (bestStep + shift) * FINE_STEP;
  if (Math.abs(degrees) > ANGLE_RANGE_DEGREES + COARSE_STEP / 2) return { degrees: null, contrast };
  if (Math.abs(degrees) < NO_TURN_DEGREES) return { degrees: 0, contrast };
  // Adding 0 turns a -0 from rounding into 0.
  return { degrees: Math.round(Math.max(-ANGLE_RANGE_DEGREES, Math.min(ANGLE_RANGE_DEGREES, degrees)) * 100) / 100 + 0, contrast };
}

interface Ink {
  count: number;
  /** Each point's column and row from the part's centre, and its weight. */
  xs: Float32Array;
  ys: Float32Array;
  weights: Float32Array;
  /** How far below the centre the projection's row 0 lies. */
  rowOffset: number;
}

// The lower edges of the ink of the part: where a column lightens sharply
// from one pixel to the next down it (the baselines of its lines, which a
// line's letters, its dot leaders and its page number share, where the
// middles of their ink do not), as points weighted by how much. The
// paper's tone, a fold's shadow and the scan's noise change too little
// from one pixel to the next to count. An edge is placed between rows by a
// parabola through the steps about it: a line turned by a tenth of a degree
// climbs a pixel only every 570 columns, and only the steps' sizes tell
// where it is in between. Edges side by side are taken together a few at a
// time, at the mean of their places: a turn moves them alike.
function inkOf(picture: GreyPicture, part: PictureRegion): Ink {
  const { x0, y0, x1, y1 } = part;
  const width = x1 - x0;
  const height = y1 - y0;
  const cx = (width - 1) / 2;
  const cy = (height - 1) / 2;
  const xs: number[] = [];
  const ys: number[] = [];
  const weights: number[] = [];
  const { pixels, stride } = picture;
  const step = (x: number, y: number) => Math.max(0, pixels[(y0 + y + 1) * stride + x0 + x]! - pixels[(y0 + y) * stride + x0 + x]! - EDGE_STEP);
  for (let y = 1; y < height - 2; y++) {
    for (let from = 0; from < width; from += COLUMNS_TOGETHER) {
      let weight = 0;
      let across = 0;
      let down = 0;
      for (let x = from; x < Math.min(width, from + COLUMNS_TOGETHER); x++) {
        const here = step(x, y);
        if (here <= 0) continue;
        const [above, below] = [step(x, y - 1), step(x, y + 1)];
        if (here < above || here <= below) continue;
        const curve = above - 2 * here + below;
        const shift = curve < 0 ? Math.max(-0.5, Math.min(0.5, (above - below) / (2 * curve))) : 0;
        weight += here;
        across += here * x;
        down += here * (y + 0.5 + shift);
      }
      if (weight <= 0) continue;
      xs.push(across / weight - cx);
      ys.push(down / weight - cy);
      weights.push(weight);
    }
  }
  // The projection's rows reach as far as any pixel may fall at the steepest angle.
  const rowOffset = (cy + cx * Math.tan(((ANGLE_RANGE_DEGREES + 2 * COARSE_STEP) * Math.PI) / 180) + SPREAD_TAPS) * ROWS_PER_PIXEL;
  return { count: xs.length, xs: Float32Array.from(xs), ys: Float32Array.from(ys), weights: Float32Array.from(weights), rowOffset };
}

// The sum of squared steps between neighbouring rows of the ink's projection
// along lines of slope `slope` (down to the right).
function sharpnessAt(ink: Ink, slope: number, projection: Float64Array): number {
  projection.fill(0);
  const { xs, ys, weights, count, rowOffset } = ink;
  for (let i = 0; i < count; i++) {
    const row = (ys[i]! - xs[i]! * slope) * ROWS_PER_PIXEL + rowOffset;
    const below = Math.floor(row);
    const weight = weights[i]!;
    const taps = Math.round((row - below) * SPREAD_STEPS) * SPREAD_TAPS;
    const first = below - SPREAD_TAPS / 2 + 1;
    for (let tap = 0; tap < SPREAD_TAPS; tap++) projection[first + tap]! += weight * SPREAD[taps + tap]!;
  }
  let sum = 0;
  for (let row = 1; row < projection.length; row++) {
    const step = projection[row]! - projection[row - 1]!;
    sum += step * step;
  }
  return sum;
}

// For a pixel falling a share s (in steps of 1/SPREAD_STEPS) past a row, its
// weights on the SPREAD_TAPS rows from SPREAD_TAPS / 2 - 1 before that row on.
function spreadTable(): Float64Array {
  const table = new Float64Array((SPREAD_STEPS + 1) * SPREAD_TAPS);
  for (let step = 0; step <= SPREAD_STEPS; step++) {
    const at = step / SPREAD_STEPS + SPREAD_TAPS / 2 - 1;
    let sum = 0;
    for (let tap = 0; tap < SPREAD_TAPS; tap++) sum += table[step * SPREAD_TAPS + tap] = Math.exp(-((tap - at) ** 2) / (2 * SPREAD_ROWS ** 2));
    for (let tap = 0; tap < SPREAD_TAPS; tap++) table[step * SPREAD_TAPS + tap]! /= sum;
  }
  return table;
}
