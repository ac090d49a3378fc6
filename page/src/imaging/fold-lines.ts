// Where a thin dark line runs down the whole sheet (a fold's crease, a rule
// pressed into the paper along the fold), found before the ink is read, so
// that the line is taken out of the ink and the letters it touches are not
// joined through it into one piece with it. A page's text stands within its
// margins and lies in lines with paper between them, so no stroke of it
// runs on from the top of the paper to its bottom. Pure.
import type { GreyPicture } from "./grey-picture";
import { paperWords } from "./ink-levels";

// Every this many rows is looked at.
const ROW_STEP = 6;
// A line is no wider than this many pixels, with paper this far either side of a pixel of it.
const BESIDE_PIXELS = 2;
// From one row looked at to the next, a line runs on within this many pixels (a turn of a few degrees at most).
const DRIFT_PIXELS = 1;
// A line is seen on this share of the rows looked at, between the ends of the paper.
const SEEN_SHARE = 0.7;
// Lines looked for at most.
const MOST_LINES = 2;

/**
 * Per row of the picture, the column of a thin line down the whole sheet in
 * it (-1 where there is none), for up to MOST_LINES lines: a pixel darker by
 * `contrast` than the pixels BESIDE_PIXELS either side of it in its row, in
 * most rows looked at, one under the other. Only pixels darker than
 * `bright` can be so. Null when there is no such line.
 */
export function foldLines(picture: GreyPicture, contrast: number, bright: number): Int16Array[] | null {
  const { width, height, stride, pixels } = picture;
  if (width < 2 * BESIDE_PIXELS + 1 || height < ROW_STEP * 4) return null;
  const rows: number[] = [];
  for (let row = 0; row < height; row += ROW_STEP) rows.push(row);
  // Per row looked at, its thin dark pixels; and per column, how many rows have one there.
  const thin = new Uint8Array(rows.length * width);
  const hits = new Uint16Array(width);
  // Four pixels of paper at a time where the rows' words allow.
  const { words, wordStep } = paperWords(picture, bright);
  const wordsEnd = words ? (width - BESIDE_PIXELS) & ~3 : 0;
  rows.forEach((row, index) => {
    const start = row * stride;
    for (let column = BESIDE_PIXELS; column < width - BESIDE_PIXELS; column++) {
      if ((column & 3) === 0 && column + 4 <= wordsEnd) {
        const inverted = ~words![(start + column) >> 2]!;
        if ((((inverted + wordStep) | inverted) & 0x80808080) === 0) {
          column += 3;
          continue;
        }
      }
      const value = pixels[start + column]!;
      if (value >= bright) continue;
      const than = value + contrast;
      if (than <= pixels[start + column - BESIDE_PIXELS]! && than <= pixels[start + column + BESIDE_PIXELS]!) {
        thin[index * width + column] = 1;
        hits[column]++;
      }
    }
  });
  const found: Int16Array[] = [];
  for (let attempt = 0; attempt < MOST_LINES; attempt++) {
    const line = followed(thin, hits, rows, width, height);
    if (line) runOn(line.columns, picture, contrast);
    if (!line) break;
    found.push(line.columns);
    for (let column = Math.max(0, line.from - 3); column <= Math.min(width - 1, line.to + 3); column++) hits[column] = 0;
  }
  return found.length > 0 ? found : null;
}

// The line through the columns with the most thin pixels, followed down
// from the top; null when it is not seen on enough rows.
function followed(thin: Uint8Array, hits: Uint16Array, rows: number[], width: number, height: number): { columns: Int16Array; from: number; to: number } | null {
  let best = -1;
  let most = 0;
  for (let column = 0; column < width; column++) {
    let sum = 0;
    for (let near = Math.max(0, column - 3); near <= Math.min(width - 1, column + 3); near++) sum += hits[near]!;
    if (sum > most) [best, most] = [column, sum];
  }
  if (best < 0 || most < SEEN_SHARE * rows.length) return null;
  // From the window's column with the most thin pixels.
  let peak = best;
  for (let near = Math.max(0, best - 3); near <= Math.min(width - 1, best + 3); near++) if (hits[near]! > hits[peak]!) peak = near;
  best = peak;
  const at = new Int16Array(rows.length).fill(-1);
  let seen = 0;
  let column = best;
  let missed = 0;
  for (let index = 0; index < rows.length; index++) {
    const reach = DRIFT_PIXELS + Math.min(missed, 3);
    let nearest = -1;
    for (let near = Math.max(0, column - reach); near <= Math.min(width - 1, column + reach); near++) {
      if (thin[index * width + near] && (nearest < 0 || Math.abs(near - column) < Math.abs(nearest - column))) nearest = near;
    }
    if (nearest < 0) {
      missed++;
      continue;
    }
    [column, missed] = [nearest, 0];
    at[index] = nearest;
    seen++;
  }
  if (seen < SEEN_SHARE * rows.length) return null;
  // Every row between the first row looked at where the line was seen and
  // the last takes the column of the nearest such row; beyond them the line
  // is followed row by row (runOn), as far as it is thin (not into a dark bed).
  const columns = new Int16Array(height).fill(-1);
  let [from, to] = [width, -1];
  let last = -1;
  for (let index = 0; index < rows.length; index++) {
    if (at[index]! < 0) continue;
    const column = at[index]!;
    [from, to] = [Math.min(from, column), Math.max(to, column)];
    const start = last < 0 ? rows[index]! - ROW_STEP / 2 : rows[last]!;
    for (let row = Math.max(0, start); row < Math.min(height, rows[index]! + ROW_STEP / 2); row++) {
      columns[row] = last >= 0 && row - rows[last]! < rows[index]! - row ? at[last]! : column;
    }
    last = index;
  }
  return { columns, from, to };
}

// The line followed on from its first and its last known row, a row at a
// time, for as long as its pixel there is darker than those beside it.
function runOn(columns: Int16Array, { width, height, stride, pixels }: GreyPicture, contrast: number): void {
  const thinAt = (row: number, column: number) => {
    if (column < BESIDE_PIXELS || column >= width - BESIDE_PIXELS) return false;
    const than = pixels[row * stride + column]! + contrast;
    return than <= pixels[row * stride + column - BESIDE_PIXELS]! && than <= pixels[row * stride + column + BESIDE_PIXELS]!;
  };
  const first = columns.findIndex((column) => column >= 0);
  if (first < 0) return;
  for (let row = first - 1; row >= 0 && thinAt(row, columns[row + 1]!); row--) columns[row] = columns[row + 1]!;
  let last = height - 1;
  while (columns[last]! < 0) last--;
  for (let row = last + 1; row < height && thinAt(row, columns[row - 1]!); row++) columns[row] = columns[row - 1]!;
}
