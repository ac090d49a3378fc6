// The bands of columns clear of both pages' text, each read as the gap
// between two pages would be, and the one chosen: see gap-finder.ts for what
// the finder looks at.

/** Columns [start, end) of the picture. */
export interface Span {
  start: number;
  end: number;
}

export const spanWidth = ({ start, end }: Span) => end - start;

/** What the finder knows of the sheet's columns. */
export interface Sheet {
  /** Per column, the lines of text (pieces of a page's ink) it meets. */
  lines: Uint16Array;
  /** Per column, the small marks standing alone (ticks, numbers, dots, specks) it meets. */
  marks: Uint16Array;
  /** Per column, whether a mark as tall as a small letter stands in it, and its top row. */
  marked: Uint8Array;
  firstMarkRow: Int32Array;
  /** The sheet's first column of text and one past its last; -1 for none. */
  firstText: number;
  lastText: number;
  width: number;
  narrowest: number;
  perMm: number;
}

export interface Reading {
  band: Span;
  cutIn: Span;
  /** How far the two sides' widths of ink are from alike. */
  unlike: number;
  fit: "alike" | "short left page" | "short right page" | "unlike";
}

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
// Two pages' layouts agree within this much; marks this near in height stand in one line.
const LAYOUT_SLACK_MM = 15;
const SAME_HEIGHT_MM = 3;

/** The runs of columns that meet no line of text. */
export function clearBands({ lines, width }: Sheet): Span[] {
  const bands: Span[] = [];
  let start = -1;
  for (let column = 0; column <= width; column++) {
    const isClear = column < width && lines[column] === 0;
    if (isClear && start < 0) start = column;
    if (isClear || start < 0) continue;
    bands.push({ start, end: column });
    start = -1;
  }
  return bands;
}

// What the band would be as the gap between two pages; null when it cannot be.
export function readBand(band: Span, sheet: Sheet): Reading | null {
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
    // sheet's first text, ends: the gap is the stretch of the band beside
    // the right page clear of marks.
    if (laidOut.start === firstText + right && spanWidth(laidOut) >= narrowest) {
      const beside = clearestStretches(band, sheet).at(-1)!;
      const inIt = { start: Math.max(beside.start, laidOut.start), end: beside.end };
      return { band, cutIn: spanWidth(inIt) >= narrowest ? inIt : beside, unlike, fit: "short left page" };
    }
  } else if (band.end + left <= width + OFF_SHEET_SHARE * left) {
    // A short right page begins at the band and leaves room on the sheet for
    // the left page's width.
    return { band, cutIn: clearestStretches(band, sheet).at(-1)!, unlike, fit: "short right page" };
  }
  // Pages of somewhat unlike widths, which only a band alone is read as.
  return unlike <= UNLIKE_SHARE * wider ? { band, cutIn, unlike, fit: "unlike" } : null;
}

export const alikeWithin = (wider: number, perMm: number) => Math.max(ALIKE_MM * perMm, ALIKE_SHARE * wider);

/**
 * The stretches of `span` at least `least` wide that meet no mark; the
 * widest first, the one nearest the right page first of equals.
 */
export function markFreeStretches(span: Span, { marks }: Sheet, least: number): Span[] {
  const stretches: Span[] = [];
  let start = -1;
  for (let column = span.start; column <= span.end; column++) {
    const free = column < span.end && marks[column] === 0;
    if (free && start < 0) start = column;
    if (free || start < 0) continue;
    if (column - start >= least) stretches.push({ start, end: column });
    start = -1;
  }
  return stretches.sort((a, b) => spanWidth(b) - spanWidth(a) || b.start - a.start);
}

// The stretches of the band at least NARROWEST_GAP_MM wide that meet no
// mark, left to right; the band itself when there are none.
function clearestStretches(band: Span, sheet: Sheet): Span[] {
  const stretches = markFreeStretches(band, sheet, sheet.narrowest).sort((a, b) => a.start - b.start);
  return stretches.length > 0 ? stretches : [band];
}

// The one band that reads as a gap. Of several: the one whose sides are
// plainly alike when every other is clearly less so; or, when every band
// reads as the gap beside a short page on the same side, the one much wider
// than any other when every other lies between the words of a page of a few
// lines (a band beside many lines, such as the space before a table of
// contents' page numbers, could as well be the gap).
export function choose(readings: Reading[], sheet: Sheet): Reading | null {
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

// A page number or running head standing alone in the band belongs to one of
// the pages, and the gap lies between it and the other page. Two pages of
// one document share their layout, shifted by a page and a gap: a mark of
// the left page standing in the band has its like on the right page as far
// to the right, at the same height (a page number in the top right corner of
// both), where the right page's marks end. The gap is then the part of the
// band right of every such mark.
export function besideOwnMarks({ band, fit }: Reading, sheet: Sheet): Span | null {
  const { firstText, width, narrowest, perMm, marked, firstMarkRow } = sheet;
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
