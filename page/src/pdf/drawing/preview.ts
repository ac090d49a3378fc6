import type { PageSize } from "../../model/page-size";
import type { Box } from "../../model/cut-geometry";
import { shownTurn } from "../../model/half-turn";
import { libraryColorSpace, mupdf } from "../library";
import { firstLookFrame, pageFrame } from "../content/page-frame";
import type { JpegDecoder } from "../../model/jpeg-picture";
import type { ObjectOffsets } from "../file/cross-reference";
import { withHandle, type PdfDocument } from "../file/pdf-document";
import { decodeFor, drawScanned, pixelSize } from "./scanned-drawing";
import { scannedPicture, type ScannedPicture } from "../content/scanned-page";

// Read from the page object where its boxes are plain (see pageFrame), so
// that opening a scan does not read every page's resources.
export function pageSize(document: PdfDocument, index: number): PageSize {
  const { width, height } = pageFrame(document, index);
  return { width, height };
}

/** The size of page `index` where it can be told without reading the page tree (see firstLookFrame); null otherwise. */
export function firstLookSize(document: PdfDocument, index: number): PageSize | null {
  const frame = firstLookFrame(document, index);
  return frame && { width: frame.width, height: frame.height };
}

export type PreviewEncoding = "png" | "jpeg";

// JPEG at this quality is indistinguishable from the PNG on scans and text at
// preview sizes, and encodes several times faster.
const JPEG_QUALITY = 85;

// One page as the display shows it, `scale` pixels per point: crop box only,
// annotations drawn, no alpha so empty areas come out white.
export function renderPage(document: PdfDocument, index: number, scale: number, encoding: PreviewEncoding): Uint8Array {
  return withHandle(document.loadPage(index), (page) => {
    const pixmap = page.toPixmap([scale, 0, 0, scale, 0, 0], libraryColorSpace(), false, true, "View", "CropBox");
    // Released as soon as it is encoded, so at most one page image lives in
    // library memory at a time. The encoded bytes are already our own copy.
    return withHandle(pixmap, (pixels) => (encoding === "png" ? pixels.asPNG() : pixels.asJPEG(JPEG_QUALITY, false)));
  });
}

// The part `box` (in page space) of page `index`, as a page of the split that
// shows that part draws it: the page's contents alone, since such a page
// carries no annotations but links, which draw nothing.
// `turnDegrees`: the part drawn turned back by that angle about its centre, as a straightened half draws it.
export function renderPart(document: PdfDocument, index: number, box: Box, scale: number, encoding: PreviewEncoding, turnDegrees = 0): Uint8Array {
  const [x0, y0, x1, y1] = box;
  const ctm = turned([scale, 0, 0, scale, -x0 * scale, -y0 * scale], box, turnDegrees);
  const [width, height] = pixelSize(x1 - x0, y1 - y0, scale);
  return withHandle(document.loadPage(index), (page) =>
    withHandle(new mupdf.Pixmap(libraryColorSpace(), [0, 0, width, height], false), (pixels) => {
      pixels.clear(255);
      withHandle(new mupdf.DrawDevice(mupdf.Matrix.identity, pixels), (device) => {
        page.runPageContents(device, ctm);
        device.close();
      });
      return encoding === "png" ? pixels.asPNG() : pixels.asJPEG(JPEG_QUALITY, false);
    }),
  );
}

/**
 * renderPage for a scanned page whose picture `decode` can decode: null at
 * once for any other page, and in the end when the decoder declines; the page
 * is then the library's to draw. Once the picture is read, nothing here
 * touches the document again: it may be released while the picture is decoded.
 */
export function renderScannedPage(
  document: PdfDocument,
  index: number,
  scale: number,
  encoding: PreviewEncoding,
  offsets: ObjectOffsets,
  decode: JpegDecoder,
): Promise<Uint8Array | null> | null {
  const picture = scannedPicture(document, index, offsets);
  return picture && drawScannedRegion(picture, [0, 0, picture.pageWidth, picture.pageHeight], scale, encoding, decode);
}

/** renderPart for a scanned page, as renderScannedPage. */
export function renderScannedPart(
  document: PdfDocument,
  index: number,
  box: Box,
  scale: number,
  encoding: PreviewEncoding,
  offsets: ObjectOffsets,
  decode: JpegDecoder,
  turnDegrees = 0,
): Promise<Uint8Array | null> | null {
  const picture = scannedPicture(document, index, offsets);
  return picture && drawScannedRegion(picture, box, scale, encoding, decode, turnDegrees);
}

async function drawScannedRegion(
  picture: ScannedPicture,
  [x0, y0, x1, y1]: Box,
  scale: number,
  encoding: PreviewEncoding,
  decode: JpegDecoder,
  turnDegrees = 0,
): Promise<Uint8Array | null> {
  const ctm = turned([scale, 0, 0, scale, -x0 * scale, -y0 * scale], [x0, y0, x1, y1], turnDegrees);
  const decoded = await decodeFor(picture, ctm, decode);
  if (!decoded) return null;
  const size = pixelSize(x1 - x0, y1 - y0, scale);
  return withHandle(drawScanned(picture, decoded, libraryColorSpace(), size, ctm), (pixels) =>
    encoding === "png" ? pixels.asPNG() : pixels.asJPEG(JPEG_QUALITY, false),
  );
}

// `ctm` after the part `box` is turned back by `degrees` about its centre.
function turned(ctm: mupdf.Matrix, box: Box, degrees: number): mupdf.Matrix {
  return degrees === 0 ? ctm : mupdf.Matrix.concat(shownTurn(degrees, box), ctm);
}
