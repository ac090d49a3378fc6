import { readAngle } from "../../imaging/half-angle";
import { cutPosition, POINTS_PER_MM, type Box } from "../../model/cut-geometry";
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

/** The angles of a sheet's two halves when it is cut `cutMm` from its middle. */
export interface SheetHalfAngles {
  cutMm: number;
  left: number | null;
  right: number | null;
}

/**
 * angleOfPart for both halves of the sheet in `sheet`, cut `cutMm` from its
 * middle: read with its gap and its ink, so that the halves of a split cut
 * there, or nearly, need not have their sheet's picture drawn again.
 */
export function halfAnglesIn(sheet: SheetPicture, cutMm: number): SheetHalfAngles {
  const width = sheet.widthMm * POINTS_PER_MM;
  const height = sheet.picture.width > 0 ? (sheet.picture.height / sheet.picture.width) * width : 0;
  const cut = cutPosition([0, 0, width, height], cutMm);
  return { cutMm, left: angleOfPart(sheet, width, [0, 0, cut, height]), right: angleOfPart(sheet, width, [cut, 0, width, height]) };
}
