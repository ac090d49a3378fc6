// Where a cut would cross the ink of a sheet known only by its picture (a
// scan), read from the small grey picture the gap finder reads, as the
// finder reads it (page-ink.ts), so that a cut the finder puts in a gap is
// never flagged and one it could not place is judged by the same ink. The
// check must not cry wolf, so ink here is a page's, and nothing a scanner
// adds:
//
// - A column crosses a page's ink where any connected piece of a page's
//   text covers it, however short (a single line across a listing's white
//   space, a page number at a line's end, a heading), or a mark standing
//   alone with more ink than a speck of dust (a tick, a question number, a
//   page number alone in the gap). A rule along a row (a table's, a form's)
//   is ink as much as a letter.
// - Not a page's: dust and noise, the paper's tone, a fold's soft shadow,
//   the other side showing through, a crease or a lid's edge down the whole
//   sheet, a scanner's dark bed or lid along the edges.
// - The picture's columns are coarser than the ink (about 0.7 mm), so a cut
//   must enter a run of such columns by more than half a column.
//
// Where it gives up: ink the finder takes for dust (a mark no larger than a
// speck, such as a corner dot or a faint page number of one figure), very
// light grey text taken for show-through, faint words a low-quality JPEG
// has broken up, and ink under a shadow as dark as the ink.
import type { GreyPicture } from "./grey-picture";
import { readPages, type Pages } from "./page-ink";

export interface PictureInkSearch {
  /** Columns of the picture per millimetre of the sheet. */
  pixelsPerMm: number;
  /** How far from the middle a cut may go, in millimetres either way. */
  reachMm: number;
}

// A cut enters a run of columns of a page's ink by more than this before it crosses it.
const ENTER_PIXELS = 0.5;

/**
 * The stretches across the sheet, in millimetres from its middle, that a
 * cut crosses a page's ink in: each run of columns within `reachMm` of the
 * middle that meets a page's ink, drawn in by half a column. `pages` is the
 * picture as the finder reads it, when it has been read already.
 */
export function pictureInkExtents(picture: GreyPicture, search: PictureInkSearch, pages?: Pages): [number, number][] {
  const { width, height } = picture;
  const perMm = search.pixelsPerMm;
  if (width < 3 || height < 1 || !(perMm > 0)) return [];
  const { lines, strokes } = pages ?? readPages(picture, perMm);
  const middle = width / 2;
  const from = Math.max(0, Math.floor(middle - search.reachMm * perMm) - 1);
  const to = Math.min(width, Math.ceil(middle + search.reachMm * perMm) + 1);
  const inked = (column: number) => lines[column]! > 0 || strokes[column]! > 0;
  const extents: [number, number][] = [];
  for (let column = from; column < to; column++) {
    if (!inked(column)) continue;
    const start = column;
    while (column < to && inked(column)) column++;
    extents.push([(start + ENTER_PIXELS - middle) / perMm, (column - ENTER_PIXELS - middle) / perMm]);
  }
  return extents;
}
