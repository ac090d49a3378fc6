import { libraryColorSpace } from "./library";
import { withHandle, type PdfDocument } from "./pdf-document";

/** A page's size as it is displayed, in points: crop box, rotation and user unit applied. */
export interface PageSize {
  width: number;
  height: number;
}

export function pageSize(index: number, document: PdfDocument): PageSize {
  return withHandle(document.loadPage(index), (page) => {
    const [x0, y0, x1, y1] = page.getBounds("CropBox");
    return { width: x1 - x0, height: y1 - y0 };
  });
}

export type PreviewEncoding = "png" | "jpeg";

// JPEG at this quality is indistinguishable from the PNG on scans and text at
// preview sizes, and encodes several times faster.
const JPEG_QUALITY = 85;

// One page as the display shows it, `scale` pixels per point: crop box only,
// annotations drawn, no alpha so empty areas come out white.
export function renderPage(index: number, document: PdfDocument, scale: number, encoding: PreviewEncoding): Uint8Array {
  return withHandle(document.loadPage(index), (page) => {
    const pixmap = page.toPixmap([scale, 0, 0, scale, 0, 0], libraryColorSpace(), false, true, "View", "CropBox");
    // Released as soon as it is encoded, so at most one page image lives in
    // library memory at a time. The encoded bytes are already our own copy.
    return withHandle(pixmap, (pixels) => (encoding === "png" ? pixels.asPNG() : pixels.asJPEG(JPEG_QUALITY, false)));
  });
}

// The PNG of one page at the display's pixel ratio (read on every call, as the
// window may have moved to another screen).
export function renderPagePng(index: number, document: PdfDocument): Uint8Array {
  return renderPage(index, document, globalThis.devicePixelRatio ?? 1, "png");
}
