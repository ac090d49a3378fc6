import { libraryColorSpace } from "./library";
import { withHandle, type PdfDocument } from "./pdf-document";

// The PNG of one page as the display would show it: scaled by the device pixel
// ratio (read on every call, as the window may have moved to another screen),
// crop box only, annotations drawn, no alpha so empty areas come out white.
export function renderPagePng(index: number, document: PdfDocument): Uint8Array {
  return withHandle(document.loadPage(index), (page) => {
    const r = globalThis.devicePixelRatio ?? 1;
    const pixmap = page.toPixmap([r, 0, 0, r, 0, 0], libraryColorSpace(), false, true, "View", "CropBox");
    // Released as soon as it is encoded, so at most one page image lives in
    // library memory at a time; at r = 2 an A3 page is 12 MB of pixels.
    return withHandle(pixmap, (pixels) => pixels.asPNG());
  });
}

// An object URL for an image element. The Blob carries no type: the image
// element recognises the PNG by its content.
export function renderPagePreview(index: number, document: PdfDocument): string {
  return URL.createObjectURL(new Blob([renderPagePng(index, document) as Uint8Array<ArrayBuffer>]));
}
