// Where the blank band between the two pages of a sheet lies, read from a
// small grey picture of the sheet. Pure, so that it can be tried on made-up
// pictures; the engine renders the picture and calls it.
//
// What tells the gap between two pages apart:
//
// - It is clear over the whole height of both pages' text. A column of the
//   picture is read as the lines of ink it meets (runs of ink down the
//   column), not as a share of its pixels: a column through dot leaders, a
//   ragged edge of line ends or a column of tags meets ink on many lines
//   while darkening only a few pixels, and is not clear. A column stays clear
//   with ink on a line or two (a page number, a speck, a rule across the
//   sheet).
// - Ink is a sharp darkening: a pixel clearly darker than the brightest pixel
//   a couple of millimetres to its left and the brightest to its right, or as
//   dark as ink outright. A fold's shadow is a smooth ramp and the paper's own
//   tone and noise are level, so neither is ink; a lid's dark strip is ink
//   outright but never sharp ink, and only sharp ink makes a column of text.
// - Two pages of one document have the same text width: the band between
//   them leaves about as much text on its left, from the sheet's first
//   column of text, as on its right, up to the last. A band inside a page (a
//   column gutter, the space before a table of contents' page numbers) hands
//   a strip of that page to the other side. A column of text meets several
//   short runs of ink, so a rule down a page's edge, a lid's strip or a page
//   edge does not move the sheet's outer text. The cut goes in the part of
//   the band that neither page reaches when each is as wide as the other.
// - A short page leaves more than its gap blank. Its lines start at its left
//   margin, so a short right page begins where the band ends and a short
//   left page where the sheet's text begins; the band is the gap when the
//   other page's width, laid from there, fits the sheet. The cut then goes
//   in the stretch of the band clear of every line (a page's running
//   head or number may reach into the band) beside the full page. The few
//   lines of a short page can leave narrow bands between their words: beside
//   a short page, only a band much wider than every other is the gap.
// - A page number standing alone in the band (a table of contents narrower
//   than its running head) belongs to the left page when the right page has
//   its like as far to the right at the same height: the cut goes right of it.
// - On a turned sheet the gap is a slanted strip: the columns clear of both
//   pages are those the strip holds over the whole height. A band's edges are
//   drawn in to the columns that meet the fewest lines in it, so that the cut
//   meets no corner of either page's text.
//
// Where no band reads as the gap, or two read about as well, the finder
// does not guess and returns null.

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

// A band narrower than this is a gap between letters or words, not between pages.
export const NARROWEST_GAP_MM = 3;
// The paper is what most of the picture is: this share of its pixels is at
// least as bright as the paper.
const PAPER_SHARE = 0.5;
// No more than this share of the picture is brighter than its paper's brightest.
const SPECKS_SHARE = 0.002;
// Ink is darker by this share of the paper's brightness than the brightest
// pixel this near on either side of it in its row, and by more than the
// paper's noise.
const INK_CONTRAST = 0.08;
const NEIGHBOURHOOD_MM = 2;
const NOISE_MARGIN = 5;
// Darker than this share of the paper is ink wherever it is (a photograph,
// a solid block); a fold's shadow stays lighter.
const DARK_SHARE = 0.45;
// Pixels at least this share of the paper are paper for reading its noise.
const PAPERLIKE_SHARE = 0.75;
// A clear column meets ink on at most this many lines, and darkens at most
// this share of its height.
const LINES_IN_CLEAR = 2;
// Lines a column of the gap may meet beyond the clearest column's: a speck.
const SPECK_LINES = 1;
const INK_SHARE_IN_CLEAR = 0.02;
// A column of text meets ink on this many lines at least, each run of ink no
// taller than a line of large type.
const LINES_OF_TEXT = 3;
const TALLEST_LINE_MM = 6;
// Two pages' widths of ink are alike within this share of the wider, or this much.
const ALIKE_SHARE = 0.12;
const ALIKE_MM = 8;
// Pages of unlike widths, up to this share of the wider, beside one band alone.
const UNLIKE_SHARE = 0.25;
// A page may run off the sheet's edge by this share of its width.
const OFF_SHEET_SHARE = 0.1;
// Beside a short page, a band this many times wider than every other is the
// gap, when the others have no more than this many lines beside them.
const MUCH_WIDER = 2;
const FEW_LINES = 10;
// A run of sharp ink this tall is a mark of a page (a page number, a letter of
// a running head), not a speck; two pages' layouts agree within this much.
const MARK_MM = 1.4;
const LAYOUT_SLACK_MM = 15;
// Marks this near in height stand in one line.
const SAME_HEIGHT_MM = 3;

/**
 * The middle of the clear band between the pages, in millimetres from the
 * middle of the picture (positive to the right), rounded to half a
 * millimetre; null when no band at least NARROWEST_GAP_MM wide within
 * `reachMm` of the middle reads as the gap between two pages, or more than
 * one does.
 */
export function findGapOffsetMm(picture: GreyPicture, search: GapSearch): number | null {
  const { width, height } = picture;
  const perMm = search.pixelsPerMm;
  if (width < 1 || height < 1 || !(perMm > 0)) return null;
  const columns = inkByColumn(picture, perMm);
  const { lines, ink, sharpLines, sharpInk } = columns;

  const inkInClear = Math.max(LINES_IN_CLEAR, Math.floor(height * INK_SHARE_IN_CLEAR));
  const clear = (column: number) => lines[column]! <= LINES_IN_CLEAR && ink[column]! <= inkInClear;
  const tallest = Math.max(2, TALLEST_LINE_MM * perMm);
  // A column of text is read from sharp ink alone: the noisy edge of a dark
  // strip, as dark as ink here and not there, meets no lines of it.
  const text = (column: number) => sharpLines[column]! >= LINES_OF_TEXT && sharpInk[column]! <= sharpLines[column]! * tallest;
  let firstText = -1;
  let lastText = -1;
  for (let column = 0; column < width; column++) {
    if (!text(column)) continue;
    if (firstText < 0) firstText = column;
    lastText = column + 1;
  }

  const middle = width / 2;
  const reach = search.reachMm * perMm;
  const from = Math.max(0, Math.ceil(middle - reach));
  const to = Math.min(width, Math.floor(middle + reach));
  const narrowest = NARROWEST_GAP_MM * perMm;
  const within = ({ start, end }: Span): Span => ({ start: Math.max(start, from), end: Math.min(end, to) });

  const sheet: Sheet = { lines, firstText, lastText, width, narrowest, perMm };
  const readings = clearBands(width, clear, lines)
    .filter((band) => spanWidth(within(band)) >= narrowest)
    .map((band) => readBand(band, sheet))
    .filter((reading): reading is Reading => reading !== null && spanWidth(within(reading.cutIn)) >= narrowest);
  const chosen = choose(readings, sheet);
  if (!chosen) return null;
  const cutIn = within(besideOwnMarks(chosen, sheet, columns) ?? chosen.cutIn);
  const offsetMm = ((cutIn.start + cutIn.end) / 2 - middle) / perMm;
  // Adding 0 turns a -0 from rounding into 0.
  return Math.round(offsetMm * 2) / 2 + 0;
}

/** Columns [start, end) of the picture. */
interface Span {
  start: number;
  end: number;
}

const spanWidth = ({ start, end }: Span) => end - start;

interface Reading {
  band: Span;
  cutIn: Span;
  /** How far the two sides' widths of ink are from alike. */
  unlike: number;
  fit: "alike" | "short left page" | "short right page" | "unlike";
}

interface Sheet {
  lines: Uint16Array;
  firstText: number;
  lastText: number;
  width: number;
  narrowest: number;
  perMm: number;
}

// What the band would be as the gap between two pages; null when it cannot be.
function readBand(band: Span, sheet: Sheet): Reading | null {
  const { firstText, lastText, width, narrowest, perMm } = sheet;
  if (firstText < 0) return { band, cutIn: band, unlike: 0, fit: "alike" };
  const left = Math.max(0, band.start - firstText);
  const right = Math.max(0, lastText - band.end);
  const unlike = Math.abs(left - right);
  const wider = Math.max(left, right);
  // Each page as wide as the other, laid from the sheet's outer text: the
  // part of the band neither reaches, where it leaves one wide enough.
  const laidOut = { start: Math.max(band.start, firstText + right), end: Math.min(band.end, lastText - left) };
  const cutIn = spanWidth(laidOut) >= narrowest ? laidOut : band;
  // A side without text is a blank page, with nothing to cut into.
  if (unlike <= alikeWithin(wider, perMm) || left === 0 || right === 0) return { band, cutIn, unlike, fit: "alike" };
  if (left < right) {
    // A short left page ends where the right page's width, laid from the
    // sheet's first text, ends. Its running head or page number may reach
    // further, into the band: the gap is the clearest stretch of the band
    // beside the right page.
    if (laidOut.start === firstText + right && spanWidth(laidOut) >= narrowest) {
      const beside = clearestStretches(band, sheet).at(-1)!;
      const inIt = { start: Math.max(beside.start, laidOut.start), end: beside.end };
      return { band, cutIn: spanWidth(inIt) >= narrowest ? inIt : beside, unlike, fit: "short left page" };
    }
  } else if (band.end + left <= width + OFF_SHEET_SHARE * left) {
    // A short right page begins at the band and leaves room on the sheet for
    // the left page's width, whose running head or number may reach into the
    // band: the gap is the clearest stretch of the band beside the right page.
    return { band, cutIn: clearestStretches(band, sheet).at(-1)!, unlike, fit: "short right page" };
  }
  // Pages of somewhat unlike widths, which only a band alone is read as.
  return unlike <= UNLIKE_SHARE * wider ? { band, cutIn, unlike, fit: "unlike" } : null;
}

// A page number or running head standing alone in the band belongs to one of
// the pages, and the gap lies between it and the other page. Two pages of
// one document share their layout, shifted by a page and a gap: a mark of
// the left page standing in the band has its like on the right page as far
// to the right, at the same height (a page number in the top right corner of
// both), where the right page's marks end. The gap is then the part of the
// band right of every such mark.
function besideOwnMarks({ band, fit }: Reading, sheet: Sheet, { marked, firstMarkRow }: InkColumns): Span | null {
  const { firstText, width, narrowest, perMm } = sheet;
  // Beside a short page the gap is already the stretch beside the full page.
  if (firstText < 0 || (fit !== "alike" && fit !== "unlike")) return null;
  const shift = band.end - firstText;
  const slack = LAYOUT_SLACK_MM * perMm;
  const near = SAME_HEIGHT_MM * perMm;
  const atHeight = (column: number, height: number) => marked[column] === 1 && Math.abs(firstMarkRow[column]! - height) <= near;
  let afterMarks = -1;
  for (let column = band.start; column < band.end; column++) {
    if (!marked[column]) continue;
    const height = firstMarkRow[column]!;
    let like = -1;
    for (let other = Math.max(0, Math.floor(column + shift - slack)); other < Math.min(width, column + shift + slack); other++) if (atHeight(other, height)) like = other;
    if (like < 0) continue;
    // The like must be the last mark at that height: the right page's corner.
    let beyond = false;
    for (let other = like + 1; other < width && !beyond; other++) beyond = atHeight(other, height);
    if (!beyond) afterMarks = column + 1;
  }
  return afterMarks >= 0 && band.end - afterMarks >= narrowest ? { start: afterMarks, end: band.end } : null;
}

// The stretches of the band at least NARROWEST_GAP_MM wide whose columns
// meet the fewest lines in it; the band itself when there are none.
function clearestStretches(band: Span, { lines, narrowest }: Sheet): Span[] {
  let fewest = Infinity;
  for (let column = band.start; column < band.end; column++) fewest = Math.min(fewest, lines[column]!);
  const stretches: Span[] = [];
  let start = -1;
  for (let column = band.start; column <= band.end; column++) {
    const isClearest = column < band.end && lines[column] === fewest;
    if (isClearest && start < 0) start = column;
    if (isClearest || start < 0) continue;
    if (column - start >= narrowest) stretches.push({ start, end: column });
    start = -1;
  }
  return stretches.length > 0 ? stretches : [band];
}

const alikeWithin = (wider: number, perMm: number) => Math.max(ALIKE_MM * perMm, ALIKE_SHARE * wider);

// The one band that reads as a gap. Of several: the one whose sides are
// plainly alike when every other is clearly less so; or, when every band
// reads as the gap beside a short page on the same side, the one much wider
// than any other when every other lies between the words of a page of a few
// lines (a band beside many lines, such as the space before a table of
// contents' page numbers, could as well be the gap).
function choose(readings: Reading[], sheet: Sheet): Reading | null {
  if (readings.length <= 1) return readings[0] ?? null;
  const [best, next] = [...readings].sort((a, b) => a.unlike - b.unlike) as [Reading, Reading];
  const margin = alikeWithin(best.unlike, sheet.perMm) / 2;
  if (best.fit === "alike" && best.unlike <= margin && next.unlike - best.unlike >= margin) return best;
  const fit = readings[0]!.fit;
  if (readings.some((reading) => reading.fit !== fit) || fit === "alike" || fit === "unlike") return null;
  const [widest, ...others] = [...readings].sort((a, b) => spanWidth(b.band) - spanWidth(a.band)) as [Reading, ...Reading[]];
  const betweenWords = (reading: Reading) =>
    spanWidth(widest.band) >= MUCH_WIDER * spanWidth(reading.band) && linesBeside(reading.band, sheet) <= FEW_LINES;
  return others.every(betweenWords) ? widest : null;
}

// The most lines any column meets just either side of the band.
function linesBeside({ start, end }: Span, { lines, narrowest }: Sheet): number {
  let most = 0;
  for (let column = Math.max(0, Math.floor(start - narrowest)); column < start; column++) most = Math.max(most, lines[column]!);
  for (let column = end; column < Math.min(lines.length, Math.ceil(end + narrowest)); column++) most = Math.max(most, lines[column]!);
  return most;
}

// The runs of clear columns, each narrowed from either edge to the columns
// that meet the fewest lines in it, so that a column grazing the corner of a
// turned page's text is left out.
function clearBands(width: number, clear: (column: number) => boolean, lines: Uint16Array): Span[] {
  const bands: Span[] = [];
  let start = -1;
  for (let column = 0; column <= width; column++) {
    const isClear = column < width && clear(column);
    if (isClear && start < 0) start = column;
    if (isClear || start < 0) continue;
    let [first, end] = [start, column];
    let fewest = Infinity;
    for (let inside = first; inside < end; inside++) fewest = Math.min(fewest, lines[inside]!);
    // A speck of dust adds a line to the column it lies in, anywhere in the
    // band; a turned page's corner adds lines from the band's edge inwards.
    // So only columns that meet more than one line over the fewest are
    // drawn in from the edges.
    while (lines[first]! > fewest + SPECK_LINES) first++;
    while (lines[end - 1]! > fewest + SPECK_LINES) end--;
    bands.push({ start: first, end });
    start = -1;
  }
  return bands;
}

/**
 * Per column, the runs of ink down it (about the lines of text it meets) and
 * its pixels of ink.
 */
function inkByColumn(picture: GreyPicture, perMm: number): InkColumns {
  const { width, height, stride, pixels } = picture;
  const { paper, top } = paperLevels(picture);
  const contrast = Math.max(INK_CONTRAST * paper, NOISE_MARGIN * noiseLevel(picture, paper));
  const dark = DARK_SHARE * paper;
  const radius = Math.max(1, Math.round(NEIGHBOURHOOD_MM * perMm));
  const columns: InkColumns = {
    lines: new Uint16Array(width),
    ink: new Uint16Array(width),
    sharpLines: new Uint16Array(width),
    sharpInk: new Uint16Array(width),
    marked: new Uint8Array(width),
    firstMarkRow: new Int32Array(width),
  };
  const { lines, ink, sharpLines, sharpInk, marked, firstMarkRow } = columns;
  const markRows = Math.max(2, Math.round(MARK_MM * perMm));
  const sharpRun = new Uint16Array(width);
  const lastInkRow = new Int32Array(width).fill(-2);
  const lastSharpRow = new Int32Array(width).fill(-2);
  // Most pixels are too bright to be darker than any neighbour by enough.
  const bright = Math.max(top - contrast, dark);
  for (let row = 0; row < height; row++) {
    const start = row * stride;
    for (let column = 0; column < width; column++) {
      const value = pixels[start + column]!;
      if (value >= bright) continue;
      const sharp = darkerThanBothSides(pixels, start, width, column, radius, value + contrast);
      if (sharp) {
        sharpInk[column]++;
        if (lastSharpRow[column] !== row - 1) {
          sharpLines[column]++;
          sharpRun[column] = 0;
        }
        if (++sharpRun[column]! >= markRows && !marked[column]) {
          marked[column] = 1;
          firstMarkRow[column] = row;
        }
        lastSharpRow[column] = row;
      } else if (value >= dark) continue;
      ink[column]++;
      if (lastInkRow[column] !== row - 1) lines[column]++;
      lastInkRow[column] = row;
    }
  }
  return columns;
}

/** Per column, the runs of ink down it and its pixels of ink: all ink, and sharp ink alone. */
interface InkColumns {
  lines: Uint16Array;
  ink: Uint16Array;
  sharpLines: Uint16Array;
  sharpInk: Uint16Array;
  /** Whether the column meets a run of sharp ink as tall as a small letter: more than a speck. */
  marked: Uint8Array;
  /** Where the first such run reaches that height. */
  firstMarkRow: Int32Array;
}

// Whether the brightest pixel within `radius` on the left of `column` and
// the brightest on its right are both brighter than `than`.
function darkerThanBothSides(pixels: Uint8Array, start: number, width: number, column: number, radius: number, than: number): boolean {
  let brighter = false;
  for (let at = start + Math.max(0, column - radius); at < start + column && !brighter; at++) brighter = pixels[at]! > than;
  if (!brighter) return false;
  const last = start + Math.min(width - 1, column + radius);
  for (let at = start + column + 1; at <= last; at++) if (pixels[at]! > than) return true;
  return false;
}

// The paper's brightness, read from the picture itself, so that a grey scan
// or tinted paper is judged by its own white; and the brightness that all
// but a few specks of the picture stay under, which no pixel of ink is
// darker than its neighbours from. Every other pixel of every fourth row is
// plenty to tell.
function paperLevels({ width, height, stride, pixels }: GreyPicture): { paper: number; top: number } {
  const counts = new Uint32Array(256);
  let total = 0;
  for (let row = 0; row < height; row += 4) {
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
// neighbouring pixels of paper along every eighth row, whose median is about
// this deviation for noise that is even.
function noiseLevel({ width, height, stride, pixels }: GreyPicture, paper: number): number {
  const counts = new Uint32Array(256);
  const floor = paper * PAPERLIKE_SHARE;
  let total = 0;
  for (let row = 0; row < height; row += 8) {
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
