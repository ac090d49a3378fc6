// Where a sheet is cut. Everything here is in page space, the frame the library
// gives page bounds in: points (1/72 inch), x to the right and y down as the
// page is displayed, its rotation and user unit already applied. A cut drawn
// in that frame is where the user sees it, whichever way the sheet lies in the
// file; the library turns the boxes back into the file's own coordinates.

import { messages } from "./messages";

export type Box = readonly [x0: number, y0: number, x1: number, y1: number];

export const POINTS_PER_MM = 72 / 25.4;

// The smallest page width readers are expected to handle (3 units is the
// smallest page the PDF format allows); a cut closer to an edge than this is
// moved back so that neither half comes out empty, which the library would
// take as no crop box at all and show the whole sheet.
const SMALLEST_HALF = 3;

/** Whether a page shows one page rather than two side by side: it is not wider than tall. */
export function isSinglePage([x0, y0, x1, y1]: Box): boolean {
  return x1 - x0 <= y1 - y0;
}

/**
 * Where the cut falls on a sheet with the displayed box `box`, moved
 * `offsetMm` millimetres to the right of the middle (to the left when
 * negative), kept at least 3 points inside either edge (at the middle of a
 * sheet narrower than 6 points).
 */
export function cutPosition(box: Box, offsetMm: number): number {
  const [x0, , x1] = box;
  const width = x1 - x0;
  const middle = x0 + width / 2;
  if (offsetMm === 0 || !Number.isFinite(offsetMm)) return middle;
  const margin = Math.min(SMALLEST_HALF, width / 2);
  return Math.min(x1 - margin, Math.max(x0 + margin, middle + offsetMm * POINTS_PER_MM));
}

/** The crop boxes of the two halves of a sheet; they meet at the cut and share its full height. */
export function halfBoxes(box: Box, offsetMm: number): { left: Box; right: Box } {
  const [x0, y0, x1, y1] = box;
  const cut = cutPosition(box, offsetMm);
  return { left: [x0, y0, cut, y1], right: [cut, y0, x1, y1] };
}

/** Whether the cut leaves a half narrower than a quarter of the sheet: too far out to be a cut between two pages. */
export function leavesNarrowHalf(box: Box, offsetMm: number): boolean {
  const [x0, , x1] = box;
  const cut = cutPosition(box, offsetMm);
  // A hair of tolerance, so that a cut exactly at a quarter is not refused by rounding.
  return Math.min(cut - x0, x1 - cut) < (x1 - x0) / 4 - 1e-9;
}

/**
 * The halves of sheet `sheet` (counted from 0), as halfBoxes gives them;
 * throws with messages.narrowHalf when the cut leaves a half narrower than a
 * quarter of the sheet.
 */
export function sheetHalfBoxes(box: Box, offsetMm: number, sheet: number): { left: Box; right: Box } {
  if (leavesNarrowHalf(box, offsetMm)) throw new Error(messages.narrowHalf(sheet));
  return halfBoxes(box, offsetMm);
}

/** The offset in millimetres whose cut falls `fraction` of the displayed width from the left edge. */
export function offsetAtFraction(box: Box, fraction: number): number {
  const [x0, , x1] = box;
  return ((fraction - 0.5) * (x1 - x0)) / POINTS_PER_MM;
}

/** Where the cut falls, as a percentage of the displayed width from the left edge. */
export function cutPercent(box: Box, offsetMm: number): number {
  const [x0, , x1] = box;
  const width = x1 - x0;
  if (!(width > 0)) return 50;
  return ((cutPosition(box, offsetMm) - x0) / width) * 100;
}
