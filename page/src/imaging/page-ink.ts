// The ink of a sheet's grey picture sorted into its pages' text, the small
// marks standing alone and dust, and what each column of the picture meets
// of them: what the gap finder reads a sheet by, and what a cut is checked
// against on a scan. Pure.
//
// Not every piece of ink is a page's. Faint pieces, nowhere darker than an
// eighth below the paper, are the other side showing through. A piece that
// spans nearly the whole height or width of the picture is the sheet's, not
// a page's: a lid's strip, the scanner's dark bed along the edges, and what
// is left of a fold's crease (most of it is taken out before the ink is
// read, fold-lines.ts). A fold's shadow is a smooth ramp and not ink at all.
import type { Sheet } from "./gap-candidates";
import type { GreyPicture } from "./grey-picture";
import { DARK, readInk, type InkPicture, type InkPiece } from "./ink-lines";
import { dustOf, standingAlone } from "./ink-marks";

/** What the finder knows of the sheet's columns, and the columns of specks of dust close together. */
export interface Pages extends Sheet {
  /** Per column, the specks of dust close together (a faint mark fallen apart) it meets. */
  faint: Uint16Array;
  /** Per column, the marks standing alone with more ink than a speck of dust (a tick, a figure) it meets. */
  strokes: Uint16Array;
}

// A band narrower than this is a gap between letters or words, not between pages.
export const NARROWEST_GAP_MM = 3;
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
const FOLD_BREAK_MM = 25;
// A piece of a line this many rows tall shows where the line runs.
const FOLD_PIECE_ROWS = 8;
// A line shorter than this share of the paper's height is no fold's.
const FOLD_LEAST_SHARE = 0.5;
// A line down a sheet turned by a degree moves a pixel across in this many rows.
const FOLD_TURN_ROWS = 50;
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
// A mark of at least this many pixels is a stroke of a pen or a figure,
// more than dust grown by a scanner's blur.
const STROKE_PIXELS = 5;
// A rule: this many times taller than wide, and at least this tall.
const RULE_SHAPE = 8;
const RULE_MM = 20;

// The picture's ink sorted into the pages' text and the marks standing
// alone, and what each column meets of them.
export function readPages(picture: GreyPicture, perMm: number): Pages {
  const { width, height } = picture;
  // Letters joined into words, so that the figures of a page number or the
  // strokes of a tick are one mark; specks are kept apart from the words
  // beside them, so that dust beside a line of text stays dust.
  const read = readInk(picture, perMm, Math.round(LETTER_SPACE_MM * perMm), SPECK_PIXELS);
  const pieces = withoutFoldLines(read.pieces.filter((piece) => pageInk(piece, read.ink.paper, width, height)), read.ink, perMm);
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
  const sheet: Pages = {
    lines: new Uint16Array(width),
    marks: new Uint16Array(width),
    faint: new Uint16Array(width),
    strokes: new Uint16Array(width),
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
    if (alone[index] && piece.pixels >= STROKE_PIXELS) for (let column = piece.left; column < piece.right; column++) sheet.strokes[column]++;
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
// whole sheet that noise may break into pieces, some no larger than a speck,
// and a light stretch of it may be lost for a while: thin pieces one under
// the other along a nearly straight line that together span nearly the
// whole height are the sheet's, not a page's (a page's text stands within
// its margins). The pieces come in order of their top row; each joins the
// line last seen in its columns that ends less than a break above it and
// runs on within a pixel of it, or as far as a turn of a degree takes it.
function withoutFoldLines(pieces: InkPiece[], ink: InkPicture, perMm: number): InkPiece[] {
  const { width } = ink;
  const thin = FOLD_LINE_MM * perMm;
  const breakRows = FOLD_BREAK_MM * perMm;
  const lines: { centre: number; row: number; top: number; bottom: number; pieces: number[] }[] = [];
  const lineAt = new Int32Array(width).fill(-1);
  pieces.forEach((piece, index) => {
    if (piece.right - piece.left > thin) return;
    const centre = (piece.left + piece.right - 1) / 2;
    const row = (piece.top + piece.bottom) / 2;
    let found = -1;
    for (let column = Math.max(0, Math.floor(centre) - 3); column <= Math.min(width - 1, Math.ceil(centre) + 3) && found < 0; column++) {
      const candidate = lineAt[column]!;
      if (candidate < 0) continue;
      const line = lines[candidate]!;
      if (piece.top - line.bottom <= breakRows && Math.abs(centre - line.centre) <= 1.5 + (row - line.row) / FOLD_TURN_ROWS) found = candidate;
    }
    if (found < 0) {
      found = lines.length;
      lines.push({ centre, row, top: piece.top, bottom: piece.bottom, pieces: [] });
    }
    const line = lines[found]!;
    // A long piece shows where the line runs; a letter that happens to
    // stand on it, or a speck, moves it little.
    line.centre = piece.bottom - piece.top >= FOLD_PIECE_ROWS ? centre : (line.centre + centre) / 2;
    line.row = row;
    line.bottom = Math.max(line.bottom, piece.bottom);
    line.pieces.push(index);
    lineAt[Math.round(line.centre)] = found;
  });
  // A line that runs on into a dark bed at an end is joined to the bed's
  // piece there: it reaches the paper's end when ink goes on below it.
  const paper = paperRows(ink);
  const spans = (line: (typeof lines)[number]) => {
    const top = line.top > paper.top && inkDown(ink, line.centre, paper.top, line.top, -1) ? paper.top : line.top;
    const bottom = line.bottom < paper.bottom && inkDown(ink, line.centre, line.bottom, paper.bottom, 1) ? paper.bottom : line.bottom;
    return bottom - top >= SHEET_SPAN_SHARE * (paper.bottom - paper.top);
  };
  const sheets = new Set(lines.filter((line) => line.bottom - line.top >= FOLD_LEAST_SHARE * (paper.bottom - paper.top) && spans(line)).flatMap((line) => line.pieces));
  return sheets.size === 0 ? pieces : pieces.filter((_piece, index) => !sheets.has(index));
}

// The rows of the picture between a scanner's dark bed at its top and at
// its bottom, if any: rows mostly as dark as ink outright.
function paperRows({ ink, width, height }: InkPicture): { top: number; bottom: number } {
  const bed = (row: number) => {
    let dark = 0;
    for (let at = row * width; at < (row + 1) * width; at++) if (ink[at] === DARK) dark++;
    return dark * 2 > width;
  };
  let top = 0;
  while (top < height && bed(top)) top++;
  let bottom = height;
  while (bottom > top && bed(bottom - 1)) bottom--;
  return { top, bottom };
}

// Whether most rows from `from` to `to` have ink within a pixel of a line
// that starts at `centre` and follows the ink as it slants.
function inkDown({ ink, width }: InkPicture, centre: number, from: number, to: number, step: 1 | -1): boolean {
  let column = Math.round(centre);
  let rows = 0;
  for (let row = step > 0 ? from : to - 1; row >= from && row < to; row += step) {
    const at = row * width;
    if (ink[at + column]) rows++;
    else if (column > 0 && ink[at + column - 1]) [rows, column] = [rows + 1, column - 1];
    else if (column + 1 < width && ink[at + column + 1]) [rows, column] = [rows + 1, column + 1];
  }
  return rows * 2 >= to - from;
}

const isRule = (piece: InkPiece, perMm: number) => {
  const tall = piece.bottom - piece.top;
  return tall >= RULE_MM * perMm && tall >= RULE_SHAPE * (piece.right - piece.left);
};
