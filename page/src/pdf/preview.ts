import type { PageSize } from "../model/page-size";
import type { Box } from "../model/cut-geometry";
import { libraryColorSpace, mupdf } from "./library";
import { firstLookFrame, pageFrame } from "./page-frame";
import { withHandle, type PdfDocument } from "./pdf-document";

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
export function renderPart(document: PdfDocument, index: number, box: Box, scale: number, encoding: PreviewEncoding): Uint8Array {
  const [x0, y0, x1, y1] = box;
  // Rounded as the library rounds a page's pixel size.
  const width = Math.max(1, Math.ceil((x1 - x0) * scale - 0.001));
  const height = Math.max(1, Math.ceil((y1 - y0) * scale - 0.001));
  return withHandle(document.loadPage(index), (page) =>
    withHandle(new mupdf.Pixmap(libraryColorSpace(), [0, 0, width, height], false), (pixels) => {
      pixels.clear(255);
      withHandle(new mupdf.DrawDevice(mupdf.Matrix.identity, pixels), (device) => {
        page.runPageContents(device, [scale, 0, 0, scale, -x0 * scale, -y0 * scale]);
        device.close();
      });
      return encoding === "png" ? pixels.asPNG() : pixels.asJPEG(JPEG_QUALITY, false);
    }),
  );
}
