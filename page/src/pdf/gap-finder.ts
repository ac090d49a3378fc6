// Where the blank band between the two pages of a sheet lies, read from a
// small grey picture of the sheet. Pure, so that it can be tried on made-up
// pictures; the engine renders the picture and calls it.
//
// A column of the picture is blank when almost none of its pixels are ink:
// a speck, a page number or a rule across the sheet darkens a few pixels of
// a column, a line of text darkens a good share of every column it crosses.
// Ink is what is clearly darker than the paper, so a faint shadow along the
// fold (a shade of grey over the whole column) does not count, nor does a
// page printed on tinted paper.
//
// A page has blank bands of its own: a column gutter, the space before a
// table of contents' page numbers, the empty side of a short page. Two pages
// side by side are laid out alike, so the band between them is the one that
// leaves about as much ink on its left, from the sheet's first inked column,
// as on its right, up to the last; a band inside a page leaves a strip of that
// page to the other side, and the two sides differ by about twice that strip.
// The cut goes in the middle of the band, or, where the band runs on into the
// empty side of a short page, in the middle of the part of it that the other
// page's width of ink leaves blank. A table of contents beside a page of a
// few short lines still loses: the short page makes the band before the
// page numbers look the more even.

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
  const inkAllowed = Math.max(INK_PIXELS_IN_BLANK, Math.floor(height * INK_SHARE_IN_BLANK));
  const blank = Array.from({ length: width }, (_, column) => inkInColumn(picture, column, ink, inkAllowed) <= inkAllowed);

  const middle = width / 2;
  const reach = search.reachMm * search.pixelsPerMm;
  const from = Math.max(0, Math.ceil(middle - reach));
  const to = Math.min(width, Math.floor(middle + reach));
  const narrowest = NARROWEST_GAP_MM * search.pixelsPerMm;
  const within = (start: number, end: number): Span => ({ start: Math.max(start, from), end: Math.min(end, to) });
  const bands = blankBands(blank).filter((band) => spanWidth(within(band.start, band.end)) >= narrowest);
  if (bands.length === 0) return null;

  // The ink either side of a band reaches from it to the sheet's outermost inked column.
  const firstInk = blank.indexOf(false);
  const lastInk = blank.lastIndexOf(false) + 1;
  const inkLeft = (band: Span) => Math.max(0, band.start - firstInk);
  const inkRight = (band: Span) => Math.max(0, lastInk - band.end);
  const imbalance = (band: Span) => Math.abs(inkLeft(band) - inkRight(band));
  const distance = (band: Span) => Math.abs((band.start + band.end) / 2 - middle);
  const best = bands.reduce((best, band) =>
    imbalance(band) < imbalance(best) || (imbalance(band) === imbalance(best) && distance(band) < distance(best)) ? band : best,
  );

  // Where the other page's width of ink, laid from the sheet's outer ink,
  // ends short of the band's edge, the page on that side is short.
  const laidOut = within(
    Math.max(best.start, firstInk + inkRight(best)),
    Math.min(best.end, lastInk - inkLeft(best)),
  );
  const cutIn = firstInk >= 0 && spanWidth(laidOut) >= narrowest ? laidOut : within(best.start, best.end);
  const offsetMm = ((cutIn.start + cutIn.end) / 2 - middle) / search.pixelsPerMm;
  // Adding 0 turns a -0 from rounding into 0.
  return Math.round(offsetMm * 2) / 2 + 0;
}

/** Columns [start, end) of the picture. */
interface Span {
  start: number;
  end: number;
}

const spanWidth = ({ start, end }: Span) => end - start;

// The runs of blank columns across the whole picture.
function blankBands(blank: boolean[]): Span[] {
  const bands: Span[] = [];
  let start = -1;
  for (let column = 0; column <= blank.length; column++) {
    const isBlank = column < blank.length && blank[column];
    if (isBlank && start < 0) start = column;
    if (!isBlank && start >= 0) {
      bands.push({ start, end: column });
      start = -1;
    }
  }
  return bands;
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
