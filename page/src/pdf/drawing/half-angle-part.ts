import { readAngle } from "../../imaging/half-angle";
import type { Box } from "../../model/cut-geometry";
import type { SheetPicture } from "./sheet-picture";

// The angle a part `box` of a sheet (in its displayed space, from its
// top-left corner, `sheetWidth` points wide) was scanned at, read from the
// sheet's small grey picture: clockwise as shown, in degrees; null when it
// cannot be told.
export function angleOfPart({ picture, pixelsPerMm }: SheetPicture, sheetWidth: number, box: Box): number | null {
  if (!(sheetWidth > 0)) return null;
  const scale = picture.width / sheetWidth;
  const [x0, y0, x1, y1] = box;
  return readAngle(picture, pixelsPerMm, { x0: x0 * scale, y0: y0 * scale, x1: x1 * scale, y1: y1 * scale }).degrees;
}
