// Where the blank band between the two pages of a sheet lies, read from a
// small grey picture of the sheet. Pure, so that it can be tried on made-up
// pictures; the engine renders the picture and calls it.
//
// A column of the picture is blank when almost none of its pixels are ink:
// a speck, a page number or a rule across the sheet darkens a few pixels of
// a column, a line of text darkens a good share of every column it crosses.
// Ink is what is clearly darker than the paper, so a faint shadow along the
// fold (a shade of grey over the whole column) does not count, nor does a
// page printed on tinted paper. The cut goes in the middle of the widest run
// of blank columns near the middle of the sheet.

/** A picture of one byte per pixel, 0 black to 255 white, rows top to bottom. */
export interface GreyPicture {
  width: number;
  height: number;
  /** Bytes from one row to the next (at least `width`). */
  stride: number;
  pixels: Uint8Array;
}

export interface GapSearch {
  /** Columns of the picture per millimetre of the sheet. */
  pixelsPerMm: number;
  /** How far from the middle the band may lie, in millimetres either way. */
  reachMm: number;
}

// Darker than the paper by this share of the paper's brightness is ink.
const INK_CONTRAST = 0.35;
// A blank column may hold this share of its height in ink, and always two pixels.
const INK_SHARE_IN_BLANK = 0.02;
const INK_PIXELS_IN_BLANK = 2;
// A band narrower than this is a gap between letters or words, not between pages.
export const NARROWEST_GAP_MM = 3;
// The paper is what most of the picture is: this share of its pixels is at
// least as bright as the paper.
const PAPER_SHARE = 0.5;

/**
 * The middle of the blank band between the pages, in millimetres from the
 * middle of the picture (positive to the right), rounded to half a
 * millimetre; null when no blank band at least NARROWEST_GAP_MM wide lies
 * within `reachMm` of the middle.
 */
export function findGapOffsetMm(picture: GreyPicture, search: GapSearch): number | null {
  const { width, height } = picture;
  if (width < 1 || height < 1 || !(search.pixelsPerMm > 0)) return null;
  const ink = inkThreshold(picture);
  const middle = width / 2;
  const reach = search.reachMm * search.pixelsPerMm;
  const from = Math.max(0, Math.ceil(middle - reach));
  const to = Math.min(width, Math.floor(middle + reach));
  const inkAllowed = Math.max(INK_PIXELS_IN_BLANK, Math.floor(height * INK_SHARE_IN_BLANK));

  // The widest run of blank columns in [from, to); of two equally wide, the one nearer the middle.
  let best: { start: number; end: number } | null = null;
  let runStart = -1;
  const consider = (start: number, end: number) => {
    const wider = !best || end - start > best.end - best.start;
    const asWideButNearer =
      best !== null &&
      end - start === best.end - best.start &&
      Math.abs((start + end) / 2 - middle) < Math.abs((best.start + best.end) / 2 - middle);
    if (wider || asWideButNearer) best = { start, end };
  };
  for (let column = from; column < to; column++) {
    const blank = inkInColumn(picture, column, ink, inkAllowed) <= inkAllowed;
    if (blank && runStart < 0) runStart = column;
    if (!blank && runStart >= 0) {
      consider(runStart, column);
      runStart = -1;
    }
  }
  if (runStart >= 0) consider(runStart, to);

  const found = best as { start: number; end: number } | null;
  if (found === null || found.end - found.start < NARROWEST_GAP_MM * search.pixelsPerMm) return null;
  const offsetMm = ((found.start + found.end) / 2 - middle) / search.pixelsPerMm;
  // Adding 0 turns a -0 from rounding into 0.
  return Math.round(offsetMm * 2) / 2 + 0;
}

// Pixels darker than this are ink. The paper's brightness is read from the
// picture itself, so a grey scan or tinted paper is judged by its own white.
function inkThreshold({ width, height, stride, pixels }: GreyPicture): number {
  const counts = new Uint32Array(256);
  for (let row = 0; row < height; row++) {
    const start = row * stride;
    for (let column = 0; column < width; column++) counts[pixels[start + column]!]!++;
  }
  let brighter = 0;
  let paper = 255;
  const wanted = width * height * PAPER_SHARE;
  for (; paper > 0; paper--) {
    brighter += counts[paper]!;
    if (brighter >= wanted) break;
  }
  return paper * (1 - INK_CONTRAST);
}

// Stops counting once the column is known not to be blank.
function inkInColumn({ height, stride, pixels }: GreyPicture, column: number, ink: number, allowed: number): number {
  let count = 0;
  for (let row = 0; row < height && count <= allowed; row++) if (pixels[row * stride + column]! < ink) count++;
  return count;
}
