import { EDGE_BAND_MM, judgeBlank } from "../../imaging/blank-judge";
import { POINTS_PER_MM, type Box } from "../../model/cut-geometry";
import type { SheetPicture } from "./sheet-picture";

// Whether the part `box` of a sheet (in its displayed space, from its
// top-left corner, `sheetWidth` points wide) holds no ink, judged from the
// sheet's small grey picture: the same one the gap between its pages is
// looked for in.
export function isBlankPart({ picture }: SheetPicture, sheetWidth: number, box: Box): boolean {
  if (!(sheetWidth > 0)) return false;
  const scale = picture.width / sheetWidth;
  const [x0, y0, x1, y1] = box;
  const pixelsPerMm = scale * POINTS_PER_MM;
  return judgeBlank(picture, pixelsPerMm, { x0: x0 * scale, y0: y0 * scale, x1: x1 * scale, y1: y1 * scale }).blank;
}

/** `box` without the band along its edges that the judge does not look at (see blank-judge). */
export function innerPart([x0, y0, x1, y1]: Box): Box {
  const band = EDGE_BAND_MM * POINTS_PER_MM;
  return [x0 + band, y0 + band, x1 - band, y1 - band];
}
