// Where a cut would cross the ink of a sheet known only by its picture (a
// scan), read from the small grey picture the gap finder reads too. The
// check must not cry wolf, so ink here is what text looks like, and nothing
// a scanner adds:
//
// - A mark is a pixel darker, by a good share of the paper's brightness and
//   by much more than its noise, than paper on its left and on its right
//   within a word's length, reached over the darker rest of a letter or a
//   word. The paper's tone, a fold's soft shadow (whose brightness climbs
//   slowly back to the paper), a scanner's dark bed or lid (dark to the
//   picture's edge) are not marks; show-through from the other side of the
//   paper is too faint to be one.
// - A column crosses text where it meets marks on at least two lines: runs
//   down the column no taller than a line of large type, with paper above
//   and below (lines of text stand apart; a shadow or a crease runs on),
//   each with a mark in a neighbouring column on the same rows (letters and
//   words are wider than a speck). A speck of dust and noise (single
//   pixels) are not text, nor is a crease or a rule down the fold, broken or
//   not: one long run, or marks over most of the column's height.
//
// - Or a column crosses a page's ink as the gap finder reads it
//   (page-ink.ts): any connected piece of a page's text, however short (a
//   single line, a page number at a line's end), or a mark standing alone
//   with more ink than a speck (a tick, a question number). Dust, the other
//   side showing through, a crease or a lid's edge down the sheet and the
//   scanner's bed are not a page's. A cut must enter such a column by more
//   than half a pixel: the picture's columns are coarser than the ink.
//
// Where it gives up: ink the finder takes for dust (a mark of a speck's
// size) or for show-through (very light grey text), and ink under a shadow
// as dark as the ink.
import type { GreyPicture } from "./gap-finder";
import { noiseLevel, paperLevels } from "./ink-levels";
import { readPages } from "./page-ink";

export interface PictureInkSearch {
  /** Columns of the picture per millimetre of the sheet. */
  pixelsPerMm: number;
  /** How far from the middle a cut may go, in millimetres either way. */
  reachMm: number;
}

// A mark is darker by this share of the paper's brightness, and by this many
// times its noise, than paper that stands on either side of it in its row
// within a word's length, reached over darker pixels and no more than this
// many pixels of climb: the inside of a word the small picture blurs
// together has paper at its ends, a shadow's inside has only its own slope.
const MARK_CONTRAST = 0.14;
const NOISE_MARGIN = 6;
const WORD_MM = 8;
const EDGE_PIXELS = 3;
// A column whose marks cover more than this share of the picture's height is
// a line down the sheet (a crease, a rule, a fold's edge), not lines of text.
const LINE_DOWN_SHARE = 0.7;
// A run of marks down a column is a line of text when it is this tall or less.
const TALLEST_LINE_MM = 8;
// Lines of text a column must meet to cross text.
const LINES_CROSSED = 2;
// A cut enters a column of a page's ink by more than this before it crosses it.
const ENTER_PIXELS = 0.5;

/**
 * The stretches across the sheet, in millimetres from its middle, that a
 * cut crosses text in: each column of the picture that meets marks on two
 * lines is a stretch 1/pixelsPerMm wide, each run of columns of a page's
 * ink a stretch drawn in by half a pixel. Only columns within `reachMm` of
 * the middle are read.
 */
export function pictureInkExtents(picture: GreyPicture, search: PictureInkSearch): [number, number][] {
  return [...lineExtents(picture, search), ...pageExtents(picture, search)];
}

// The runs of columns within reach that meet a page's ink.
function pageExtents(picture: GreyPicture, search: PictureInkSearch): [number, number][] {
  const { width } = picture;
  const perMm = search.pixelsPerMm;
  if (width < 3 || picture.height < 1 || !(perMm > 0)) return [];
  const { lines, strokes } = readPages(picture, perMm);
  const middle = width / 2;
  const from = Math.max(0, Math.floor(middle - search.reachMm * perMm) - 1);
  const to = Math.min(width, Math.ceil(middle + search.reachMm * perMm) + 1);
  const extents: [number, number][] = [];
  for (let column = from; column < to; column++) {
    if (lines[column] === 0 && strokes[column] === 0) continue;
    const start = column;
    while (column < to && (lines[column]! > 0 || strokes[column]! > 0)) column++;
    extents.push([(start + ENTER_PIXELS - middle) / perMm, (column - ENTER_PIXELS - middle) / perMm]);
  }
  return extents;
}

// The columns that meet marks on two lines of text.
function lineExtents(picture: GreyPicture, search: PictureInkSearch): [number, number][] {
  const { width, height, stride, pixels } = picture;
  const perMm = search.pixelsPerMm;
  if (width < 3 || height < 1 || !(perMm > 0)) return [];
  const middle = width / 2;
  const from = Math.max(1, Math.floor(middle - search.reachMm * perMm));
  const to = Math.min(width - 1, Math.ceil(middle + search.reachMm * perMm));
  // Read more densely than the finder does: the columns read are few.
  const paper = paperLevels(picture, 4).paper;
  const contrast = Math.max(MARK_CONTRAST * paper, NOISE_MARGIN * noiseLevel(picture, paper, 8));
  // The marks of the columns read and one beside them either way, a row at a time.
  const span = to - from + 2;
  const marks = new Uint8Array(span * height);
  const reach = Math.max(EDGE_PIXELS + 1, Math.round(WORD_MM * perMm));
  const climb = contrast / 3;
  for (let row = 0; row < height; row++) {
    const start = row * stride;
    for (let column = from - 1; column <= to; column++) {
      const than = pixels[start + column]! + contrast;
      if (than > paper + contrast / 2) continue;
      if (paperReached(pixels, start, width, column, -1, than, climb, reach) && paperReached(pixels, start, width, column, 1, than, climb, reach)) {
        marks[row * span + column - from + 1] = 1;
      }
    }
  }
  const tallest = Math.max(2, Math.round(TALLEST_LINE_MM * perMm));
  const paperBelow = paper - contrast / 2;
  const extents: [number, number][] = [];
  for (let column = from; column < to; column++) {
    const at = column - from + 1;
    let lines = 0;
    let marked = 0;
    // Runs down the column of pixels that are not paper; lines of text stand
    // apart, with paper between them, where a shadow or a crease runs on.
    let runStart = -1;
    let hasMark = false;
    for (let row = 0; row <= height; row++) {
      const isMark = row < height && marks[row * span + at] === 1;
      const notPaper = row < height && (isMark || pixels[row * stride + column]! < paperBelow);
      if (isMark) marked++;
      if (notPaper && runStart < 0) [runStart, hasMark] = [row, false];
      hasMark ||= isMark;
      if (notPaper || runStart < 0) continue;
      if (hasMark && row - runStart <= tallest && besideRun(marks, span, at, runStart, row)) lines++;
      runStart = -1;
    }
    if (lines >= LINES_CROSSED && marked <= LINE_DOWN_SHARE * height) extents.push([(column - middle) / perMm, (column + 1 - middle) / perMm]);
  }
  return extents;
}

// Whether, going from `column` along its row the way `away` says, paper
// brighter than `than` comes within `reach` pixels, over darker pixels (the
// rest of a letter or a word) and never more than EDGE_PIXELS in a row that
// climb towards it: ink ends sharply, a shadow fades.
function paperReached(
  pixels: Uint8Array, start: number, width: number, column: number, away: 1 | -1, than: number, climb: number, reach: number,
): boolean {
  const from = pixels[start + column]!;
  let climbing = 0;
  for (let step = 1; step <= reach; step++) {
    const at = column + away * step;
    if (at < 0 || at >= width) return false;
    const value = pixels[start + at]!;
    if (value >= than) return true;
    climbing = value > from + climb ? climbing + 1 : 0;
    if (climbing > EDGE_PIXELS) return false;
  }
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

