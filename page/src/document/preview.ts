import { libraryColorSpace, type mupdf } from "./library";
import { boxOf, withHandle, type PdfDocument } from "./pdf-document";

/** A page's size as it is displayed, in points: crop box, rotation and user unit applied. */
export interface PageSize {
  width: number;
  height: number;
}

// Read from the page object where its boxes are plain, and from the loaded
// page otherwise. Loading a page also reads its resources (to learn whether
// it uses transparency); in a scan they lie far from the page object, between
// megabytes of pictures, and reading them for every page of a chosen file is
// most of the time it takes to open it.
export function pageSize(index: number, document: PdfDocument): PageSize {
  const plain = withHandle(document.findPage(index), plainPageSize);
  if (plain) return plain;
  return withHandle(document.loadPage(index), (page) => {
    const [x0, y0, x1, y1] = page.getBounds("CropBox");
    return { width: x1 - x0, height: y1 - y0 };
  });
}

// The displayed size of a page whose media box is four numbers, whose crop
// box is absent or four numbers within it, whose rotation is a multiple of
// 90 degrees and whose user unit is absent or positive; null for any other
// page, which the library sizes by rules of its own.
function plainPageSize(page: mupdf.PDFObject): PageSize | null {
  const media = withHandle(page.getInheritable("MediaBox"), boxOf);
  const crop = withHandle(page.getInheritable("CropBox"), (box) => (box.isNull() ? media : boxOf(box)));
  const rotate = withHandle(page.getInheritable("Rotate"), (value) =>
    value.isNull() ? 0 : value.isNumber() ? value.asNumber() : NaN,
  );
  const unit = withHandle(page.get("UserUnit"), (value) => (value.isNull() ? 1 : value.isNumber() ? value.asNumber() : NaN));
  if (!media || !crop || !(unit > 0) || !Number.isInteger(rotate / 90)) return null;
  const [mx0, my0, mx1, my1] = media;
  const [cx0, cy0, cx1, cy1] = crop;
  if (cx0 < mx0 || cy0 < my0 || cx1 > mx1 || cy1 > my1) return null;
  const width = (cx1 - cx0) * unit;
  const height = (cy1 - cy0) * unit;
  if (!(width >= 1 && height >= 1)) return null;
  return rotate % 180 === 0 ? { width, height } : { width: height, height: width };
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
