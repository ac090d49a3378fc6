import { POINTS_PER_MM } from "../../model/cut-geometry";
import { readGap, type GapReading, type GreyPicture } from "../../imaging/gap-finder";
import { pictureInkExtents } from "../../imaging/picture-ink";
import { inkStretches, type SheetInk } from "../../model/cut-ink";
import type { JpegDecoder } from "../../model/jpeg-picture";
import { mupdf } from "../library";
import type { ObjectOffsets } from "../file/cross-reference";
import { withHandle, type PdfDocument } from "../file/pdf-document";
import { SHEET_CUT_OFFSET_LIMIT_MM } from "../../model/split-options";
import { decodeFor, drawScanned, pixelSize } from "./scanned-drawing";
import { scannedPicture, type ScannedPicture } from "../content/scanned-page";

// Columns of the small picture the gap between two pages is looked for in: a
// column is under a millimetre of an A3 sheet, and a scanned page's images
// are decoded at a fraction of their size, which is most of the time it takes.
const GREY_PICTURE_WIDTH = 600;

export interface SheetPicture {
  picture: GreyPicture;
  /** Columns of the picture per millimetre of the sheet as displayed. */
  pixelsPerMm: number;
  /** The sheet's displayed width in millimetres. */
  widthMm: number;
}

// Page `index` as displayed (crop box, rotation, user unit, annotations),
// about GREY_PICTURE_WIDTH pixels wide, one grey byte per pixel on white.
// The pixels are copied out of the library's heap before the pixmap goes.
export function renderGreyPicture(document: PdfDocument, index: number): SheetPicture {
  return withHandle(document.loadPage(index), (page) => {
    const [x0, , x1] = page.getBounds("CropBox");
    const widthPoints = x1 - x0;
    const scale = greyScale(widthPoints);
    const pixmap = page.toPixmap([scale, 0, 0, scale, 0, 0], mupdf.ColorSpace.DeviceGray, false, true, "View", "CropBox");
    return withHandle(pixmap, (pixels) => sheetPicture(pixels, widthPoints));
  });
}

/**
 * renderGreyPicture for a scanned page whose picture `decode` can decode:
 * null at once for any other page, and in the end when the decoder declines.
 * Once the picture is read, the document is not touched again.
 */
export function scannedGreyPicture(
  document: PdfDocument,
  index: number,
  offsets: ObjectOffsets,
  decode: JpegDecoder,
): Promise<SheetPicture | null> | null {
  const picture = scannedPicture(document, index, offsets);
  return picture && drawGreyPicture(picture, decode);
}

async function drawGreyPicture(picture: ScannedPicture, decode: JpegDecoder): Promise<SheetPicture | null> {
  const scale = greyScale(picture.pageWidth);
  const ctm: mupdf.Matrix = [scale, 0, 0, scale, 0, 0];
  const decoded = await decodeFor(picture, ctm, decode, true);
  if (!decoded) return null;
  const size = pixelSize(picture.pageWidth, picture.pageHeight, scale);
  return withHandle(drawScanned(picture, decoded, mupdf.ColorSpace.DeviceGray, size, ctm), (pixels) =>
    sheetPicture(pixels, picture.pageWidth),
  );
}

const greyScale = (widthPoints: number) => (widthPoints > 0 ? GREY_PICTURE_WIDTH / widthPoints : 1);

function sheetPicture(pixels: mupdf.Pixmap, widthPoints: number): SheetPicture {
  const width = pixels.getWidth();
  const widthMm = widthPoints / POINTS_PER_MM;
  return {
    picture: { width, height: pixels.getHeight(), stride: pixels.getStride(), pixels: new Uint8Array(pixels.getPixels()) },
    pixelsPerMm: widthMm > 0 ? width / widthMm : 0,
    widthMm,
  };
}

/**
 * What the finder reads of page `index`: the middle of the blank band
 * between its two pages, in millimetres from the middle of the page as
 * displayed (null when there is none), and its bands clear of text. It is
 * looked for no further out than a sheet's own cut may go, nor than a
 * quarter of the sheet, so that a cut found is never refused.
 */
export function readSheetGap(document: PdfDocument, index: number): GapReading {
  return readingIn(renderGreyPicture(document, index));
}

export function readingIn({ picture, pixelsPerMm, widthMm }: SheetPicture): GapReading {
  return readGap(picture, { pixelsPerMm, reachMm: Math.min(SHEET_CUT_OFFSET_LIMIT_MM, widthMm / 4) });
}

/** readSheetGap's cut alone. */
export function findSheetGap(document: PdfDocument, index: number): number | null {
  return readSheetGap(document, index).offsetMm;
}

export function gapIn(picture: SheetPicture): number | null {
  return readingIn(picture).offsetMm;
}

/** Where a cut would cross the text of the sheet in `sheet`'s picture, in millimetres from its middle. */
export function inkIn({ picture, pixelsPerMm }: SheetPicture): SheetInk {
  return inkStretches(pictureInkExtents(picture, { pixelsPerMm, reachMm: SHEET_CUT_OFFSET_LIMIT_MM }), 0);
}
