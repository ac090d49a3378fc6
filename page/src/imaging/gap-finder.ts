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
// - Not every piece is a page's. Faint pieces, nowhere darker than an eighth
//   below the paper, are the other side showing through. A piece that spans
//   nearly the whole height or width of the picture is the sheet's, not a
//   page's: a fold's crease, a lid's strip, the scanner's dark bed along
//   the edges. A fold's shadow is a smooth ramp and not ink at all.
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
import { readInk, type InkPiece } from "./ink-lines";
import { dustOf, standingAlone } from "./ink-marks";

export type { GreyPicture } from "./grey-picture";

export interface GapSearch {
  /** Columns of the picture per millimetre of the sheet. */
  pixelsPerMm: number;
  /** How far from the middle the band may lie, in millimetres either way. */
  reachMm: number;
}

// A band narrower than this is a gap between letters or words, not between pages.
export const NARROWEST_GAP_MM = 3;
// A strip of text narrower than this is no page.
const NARROWEST_PAGE_MM = 12;
const NARROWEST_STRIP_MM = 2;
// A stretch between marks narrower than this is no place for a cut.
const NARROWEST_STRETCH_MM = 1.5;
// Ink this near across is one word.
const LETTER_SPACE_MM = 1.2;
// Ink within a box of this many pixels each way is a speck of dust, or
// noise: a speck of 0.4 mm may fall across four pixels of the picture.
const SPECK_PIXELS = 2;
// Specks this near one above the other stand in a column, one a line of text.
const SPECK_COLUMN_MM = 10;
// A piece nowhere darker than this share of the paper shows through from the other side.
const FAINT_SHARE = 0.88;
// A dotted leader is as faint at this scale, but a row or two high.
const FAINT_ROWS = 3;
// A piece spanning this share of the picture's height or width is the sheet's.
const SHEET_SPAN_SHARE = 0.9;
// A fold's line is no wider than this; noise breaks it for no longer than this.
const FOLD_LINE_MM = 3;
const FOLD_BREAK_MM = 8;
// A mark is no wider nor taller than this, and no other piece lies this near
// it across, nor this near above or below (a column of page numbers in a
// table of contents or a grid of answer boxes is text: each has its like on
// the next line).
const MARK_SIZE_MM = 6;
const MARK_ALONE_MM = 5;
const MARK_ALONE_DOWN_MM = 6;
// A run of ink this tall is a mark of a page (a page number, a letter of a
// running head), not a speck.
const MARK_MM = 1.4;
// A rule: this many times taller than wide, and at least this tall.
const RULE_SHAPE = 8;
const RULE_MM = 20;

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

export function readGap(picture: GreyPicture, search: GapSearch): GapReading {
  const { width, height } = picture;
  const perMm = search.pixelsPerMm;
  if (width < 1 || height < 1 || !(perMm > 0)) return { offsetMm: null, clearMm: [] };
  const sheet = sheetOf(picture, perMm);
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

// The picture's ink sorted into the pages' text and the marks standing
// alone, and what each column meets of them.
function sheetOf(picture: GreyPicture, perMm: number): Sheet & { faint: Uint16Array } {
  const { width, height } = picture;
  // Letters joined into words, so that the figures of a page number or the
  // strokes of a tick are one mark; specks are kept apart from the words
  // beside them, so that dust beside a line of text stays dust.
  const read = readInk(picture, perMm, Math.round(LETTER_SPACE_MM * perMm), SPECK_PIXELS);
  const pieces = withoutFoldLines(read.pieces.filter((piece) => pageInk(piece, read.ink.paper, width, height)), height, perMm);
  // A speck is dust unless it stands in a row or a column of its like (a
  // dotted leader, a page's faint figures) or on the picture's edge (a
  // page's figures cut by it): in a narrow gap all dust is near text. Specks
  // joined across are a leader or a faint line of text, or two specks of
  // dust side by side, no more ink than one speck's box. A mark is alone
  // when no other mark or text is near it, specks aside; a speck that is not
  // dust is a page's faint text, however far from the rest.
  const speck = pieces.map((piece) => piece.specks && piece.pixels <= SPECK_PIXELS * SPECK_PIXELS);
  const { dust, broken } = dustOf(pieces, speck, { width, near: MARK_ALONE_MM * perMm, down: SPECK_COLUMN_MM * perMm });
  const alone = standingAlone(pieces, (index) => !speck[index], {
    width,
    height,
    size: MARK_SIZE_MM * perMm,
    near: MARK_ALONE_MM * perMm,
    down: MARK_ALONE_DOWN_MM * perMm,
  }).map((isAlone, index) => isAlone && !speck[index]);
  const sheet: Sheet & { faint: Uint16Array } = {
    lines: new Uint16Array(width),
    marks: new Uint16Array(width),
    faint: new Uint16Array(width),
    marked: new Uint8Array(width),
    firstMarkRow: new Int32Array(width).fill(height),
    firstText: -1,
    lastText: -1,
    width,
    narrowest: NARROWEST_GAP_MM * perMm,
    perMm,
  };
  const markRows = Math.max(2, Math.round(MARK_MM * perMm));
  let [firstText, lastText] = [width, -1];
  pieces.forEach((piece, index) => {
    if (speck[index] && dust[index] && piece.left > 0 && piece.right < width) {
      if (broken[index]) for (let column = piece.left; column < piece.right; column++) sheet.faint[column]++;
      return;
    }
    const counts = alone[index] ? sheet.marks : sheet.lines;
    for (let column = piece.left; column < piece.right; column++) counts[column]++;
    if (piece.bottom - piece.top >= markRows) {
      for (let column = piece.left; column < piece.right; column++) {
        sheet.marked[column] = 1;
        sheet.firstMarkRow[column] = Math.min(sheet.firstMarkRow[column]!, piece.top);
      }
    }
    if (alone[index] || isRule(piece, perMm)) return;
    firstText = Math.min(firstText, piece.left);
    lastText = Math.max(lastText, piece.right);
  });
  if (lastText > firstText) [sheet.firstText, sheet.lastText] = [firstText, lastText];
  return sheet;
}

function pageInk(piece: InkPiece, paper: number, width: number, height: number): boolean {
  if (piece.darkest > FAINT_SHARE * paper && piece.bottom - piece.top >= FAINT_ROWS) return false;
  return piece.bottom - piece.top < SHEET_SPAN_SHARE * height && piece.right - piece.left < SHEET_SPAN_SHARE * width;
}

// A fold's crease, or the edge of a lid's strip, is a thin line down the
// whole sheet that noise may break into pieces: thin pieces one under the
// other, a little turned, that together span nearly the whole height are the
// sheet's, not a page's.
function withoutFoldLines(pieces: InkPiece[], height: number, perMm: number): InkPiece[] {
  const thin = FOLD_LINE_MM * perMm;
  const breakRows = FOLD_BREAK_MM * perMm;
  const lines = pieces.filter((piece) => piece.right - piece.left <= thin && piece.bottom - piece.top >= breakRows).sort((a, b) => a.top - b.top);
  const chains: { left: number; right: number; top: number; bottom: number; pieces: InkPiece[] }[] = [];
  for (const piece of lines) {
    const chain = chains.find((candidate) => piece.top - candidate.bottom <= breakRows && piece.left <= candidate.right + 2 && piece.right >= candidate.left - 2 && candidate.bottom > piece.top - breakRows);
    if (!chain) {
      chains.push({ left: piece.left, right: piece.right, top: piece.top, bottom: piece.bottom, pieces: [piece] });
      continue;
    }
    // Follow the line as it slants: its lowest piece's columns.
    [chain.left, chain.right] = [piece.left, piece.right];
    chain.bottom = Math.max(chain.bottom, piece.bottom);
    chain.pieces.push(piece);
  }
  const sheets = new Set(chains.filter((chain) => chain.bottom - chain.top >= SHEET_SPAN_SHARE * height).flatMap((chain) => chain.pieces));
  return sheets.size === 0 ? pieces : pieces.filter((piece) => !sheets.has(piece));
}

const isRule = (piece: InkPiece, perMm: number) => {
  const tall = piece.bottom - piece.top;
  return tall >= RULE_MM * perMm && tall >= RULE_SHAPE * (piece.right - piece.left);
};
