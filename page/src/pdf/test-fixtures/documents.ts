// Documents made and pictures drawn only by tests and the benchmark: the
// program opens chosen files and previews pages as JPEG.
import { mupdf } from "../library";
import type { PdfDocument } from "../file/pdf-document";
import { renderPage } from "../drawing/preview";

export function createPdfDocument(): PdfDocument {
  return new mupdf.PDFDocument();
}

// The PNG of one page at the display's pixel ratio (read on every call, as the
// window may have moved to another screen).
export function renderPagePng(document: PdfDocument, index: number): Uint8Array {
  return renderPage(document, index, globalThis.devicePixelRatio ?? 1, "png");
}
