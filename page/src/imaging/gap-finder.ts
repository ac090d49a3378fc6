// Where the blank band between the two pages of a sheet lies, read from a
// small grey picture of the sheet. Pure, so that it can be tried on made-up
// pictures; the engine renders the picture and calls it.
//
// What tells the gap between two pages apart:
//
// - It is clear of both pages' text over the whole height. The picture's ink
//   (ink-lines.ts: a sharp darkening, or as dark as ink outright) is taken
//   as connected pieces, and a column is text where any piece of a page
//   covers it: a single line of prose across a listing's white space, the
//   last figure of the longest line or handwriting past the ruled lines is
//   as much a page as a full column.
// - Not every piece is a page's (page-ink.ts): show-through, dust, a fold's
//   crease, a lid's strip and the scanner's dark bed are the sheet's.
// - Small marks standing alone (ticks, question numbers, corner dots, a
//   page number in the gap, dust) do not end a page: the gap runs through
//   them, and the cut goes in the widest stretch of it clear of every mark,
//   so that it meets none.
// - Two pages of one document have the same text width: the band between
//   them leaves about as much text on its left, from the sheet's first
//   column of text, as on its right, up to the last. A band inside a page (a
//   column gutter, the space before a table of contents' page numbers) hands
//   a strip of that page to the other side. A rule down a page's edge does
//   not move the sheet's outer text. The cut goes in the part of the band
//   that neither page reaches when each is as wide as the other.
// - A short page leaves more than its gap blank. Its lines start at its left
//   margin, so a short right page begins where the band ends and a short
//   left page where the sheet's text begins; the band is the gap when the
//   other page's width, laid from there, fits the sheet. Beside a short
//   page, only a band much wider than every other is the gap.
// - A page number standing alone in the band (a table of contents narrower
//   than its running head) belongs to the left page when the right page has
//   its like as far to the right at the same height: the cut goes right of it.
// - On a turned sheet each line of text covers the columns it slants over, so
//   the band is what the slanted strip holds over the whole height.
//
// Where no band reads as the gap, or two read about as well, the finder
// does not guess and returns null.
import { besideOwnMarks, choose, clearBands, markFreeStretches, readBand, spanWidth, type Reading, type Sheet, type Span } from "./gap-candidates";
import type { GreyPicture } from "./grey-picture";
import { readPages, type Pages } from "./page-ink";

export type { GreyPicture } from "./grey-picture";

export interface GapSearch {
  /** Columns of the picture per millimetre of the sheet. */
  pixelsPerMm: number;
  /** How far from the middle the band may lie, in millimetres either way. */
  reachMm: number;
}

export { NARROWEST_GAP_MM } from "./page-ink";

// A strip of text narrower than this is no page.
const NARROWEST_PAGE_MM = 12;
const NARROWEST_STRIP_MM = 2;
// A stretch between marks narrower than this is no place for a cut.
const NARROWEST_STRETCH_MM = 1.5;

/** What the finder read of a sheet: its cut, and the bands clear of both pages' text. */
export interface GapReading {
  /** Millimetres from the middle, on the half-millimetre; null for no gap found. */
  offsetMm: number | null;
  /** Each band clear of text within reach, in millimetres from the middle. */
  clearMm: { fromMm: number; toMm: number }[];
}

/**
 * The middle of the clear band between the pages, in millimetres from the
 * middle of the picture (positive to the right), rounded to half a
 * millimetre; null when no band at least NARROWEST_GAP_MM wide within
 * `reachMm` of the middle reads as the gap between two pages, or more than
 * one does.
 */
export function findGapOffsetMm(picture: GreyPicture, search: GapSearch): number | null {
  return readGap(picture, search).offsetMm;
}

/**
 * The cut findGapOffsetMm gives and the bands clear of text; `pages` is the picture as read by
 * readPages, when it has been read already (the check of a cut against a
 * scan reads it too).
 */
export function readGap(picture: GreyPicture, search: GapSearch, pages?: Pages): GapReading {
  const { width, height } = picture;
  const perMm = search.pixelsPerMm;
  if (width < 1 || height < 1 || !(perMm > 0)) return { offsetMm: null, clearMm: [] };
  const sheet = pages ?? readPages(picture, perMm);
  const middle = width / 2;
  const reach = search.reachMm * perMm;
  const from = Math.max(0, Math.ceil(middle - reach));
  const to = Math.min(width, Math.floor(middle + reach));
  const within = ({ start, end }: Span): Span => ({ start: Math.max(start, from), end: Math.min(end, to) });
  const toMm = (column: number) => (column - middle) / perMm;
  const bands = clearBands(sheet).map(within).filter((band) => spanWidth(band) > 0);
  const clearMm = bands.map((band) => ({ fromMm: toMm(band.start), toMm: toMm(band.end) }));
  const wide = clearBands(sheet).filter((band) => spanWidth(within(band)) >= sheet.narrowest);
  const readings = wide
    .filter((band, index) => !beforeNarrowStrip(band, wide[index + 1], perMm))
    .map((band) => readBand(band, sheet))
    .filter((reading): reading is Reading => reading !== null && spanWidth(within(reading.cutIn)) >= sheet.narrowest);
  const chosen = choose(readings, sheet);
  // A band reaching the picture's edge reads as a blank page beside the
  // rest; with another band as wide in reach, the rest may as well be two
  // pages, and the finder does not guess.
  const blankSide = chosen && (chosen.band.start === 0 || chosen.band.end === width);
  if (blankSide && wide.some((band) => band !== chosen.band && band.start > 0 && band.end < width)) return { offsetMm: null, clearMm };
  if (!chosen) return { offsetMm: null, clearMm };
  const cutIn = within(besideOwnMarks(chosen, sheet) ?? chosen.cutIn);
  // Specks of dust close together may be a small mark broken up (a page
  // number's figures): the cut misses them too where it can.
  const marks = sheet.marks.map((count, column) => count + sheet.faint[column]!);
  const stretch = clearOfMarks(cutIn, within(chosen.band), { ...sheet, marks }) ?? clearOfMarks(cutIn, within(chosen.band), sheet);
  if (!stretch) return { offsetMm: null, clearMm };
  const offsetMm = toMm((stretch.start + stretch.end) / 2);
  // Adding 0 turns a -0 from rounding into 0.
  return { offsetMm: Math.round(offsetMm * 2) / 2 + 0, clearMm };
}

// A strip of text too narrow for a page between this band and the next
// (a table of contents' column of page numbers, set right) ends the page on
// its left: the gap is past it. A rule down a page's edge is narrower still.
function beforeNarrowStrip(band: Span, next: Span | undefined, perMm: number): boolean {
  const strip = next === undefined ? Infinity : next.start - band.end;
  return strip >= NARROWEST_STRIP_MM * perMm && strip < NARROWEST_PAGE_MM * perMm;
}

// Where in `cutIn` the cut meets no mark: all of it when its middle stands
// clear of every mark. Else the widest stretch of the band between marks (a
// page number alone in a wide gap stands nearer its own page), in the part
// of it within `cutIn` when that is wide enough.
function clearOfMarks(cutIn: Span, band: Span, sheet: Sheet): Span | null {
  const least = NARROWEST_STRETCH_MM * sheet.perMm;
  const middle = Math.floor((cutIn.start + cutIn.end) / 2);
  let clear = true;
  for (let column = Math.max(0, Math.floor(middle - least)); column <= Math.min(sheet.width - 1, middle + least) && clear; column++) clear = sheet.marks[column] === 0;
  if (clear) return cutIn;
  const widest = markFreeStretches(band, sheet, least)[0];
  if (!widest) return null;
  const inCut = { start: Math.max(widest.start, cutIn.start), end: Math.min(widest.end, cutIn.end) };
  return spanWidth(inCut) >= sheet.narrowest ? inCut : widest;
}

