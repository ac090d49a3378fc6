import { accessTo, streamHandle, type LibraryStreamHandle, type ByteSource } from "./byte-source";
import { messages } from "../../model/messages";
import { mupdf } from "../library";

// Views hold documents but never look inside them; only this folder talks to the
// library. Every handle made here is destroyed as soon as its call is done,
// because the binding would otherwise release it only when the garbage collector
// gets round to it, and on a large scan that lets the WebAssembly heap run out.
export type PdfDocument = mupdf.PDFDocument;
export type PdfPage = mupdf.PDFPage;

// Runs `work` on a library handle and destroys the handle as soon as it
// returns or throws. A destroyed handle answers 0 to everything without
// complaint, so nothing may keep one beyond `work`.
export function withHandle<Handle extends { destroy(): void }, Result>(
  handle: Handle,
  work: (handle: Handle) => Result,
): Result {
  try {
    return work(handle);
  } finally {
    handle.destroy();
  }
}

// Four numbers, ordered corner to corner, as the library reads a box; null
// for anything else.
export function boxOf(object: mupdf.PDFObject): [number, number, number, number] | null {
  if (!object.isArray() || Number(object.length) !== 4) return null;
  const values: number[] = [];
  for (let i = 0; i < 4; i++) {
    const value = withHandle(object.get(i), (item) => (item.isNumber() ? Math.fround(item.asNumber()) : NaN));
    if (!Number.isFinite(value)) return null;
    values.push(value);
  }
  const [a, b, c, d] = values as [number, number, number, number];
  return [Math.min(a, c), Math.min(b, d), Math.max(a, c), Math.max(b, d)];
}

// Opens a chosen or handed file (or bytes, in tests and benchmarks). The library reads
// it through a stream for as long as the document is open, so the file's
// bytes are never copied into the library's heap; repairing a damaged file
// works the same way, by reading it again through the stream.
//
// The library's WebAssembly build passes positions in a file between its
// stream and ours as 32-bit integers, so it cannot read past 2 GiB: a larger
// file fails with a message of the library's that says nothing ("TRYLATER").
export const MAX_OPENABLE_BYTES = 2 ** 31 - 1;

// The library opens a file that needs a user password without complaint and
// then renders its pages blank and writes a broken split, so such a file is
// refused here instead. It also opens a picture (a PNG or JPEG named .pdf) as
// a document of its own kind, whatever type it is told the bytes are.
// `stream`, when given, is the stream over `source` that the library reads through.
export function openPdfDocument(source: ByteSource, stream: LibraryStreamHandle | null = null): PdfDocument {
  const bytes = accessTo(source);
  if (bytes.size > MAX_OPENABLE_BYTES) throw new Error(messages.tooLargeToOpen(bytes.size, MAX_OPENABLE_BYTES + 1));
  const handle = stream ?? streamHandle(bytes);
  const document = withHandle(new mupdf.Stream(handle), (stream) =>
    mupdf.Document.openDocument(stream, "application/pdf"),
  );
  if (!(document instanceof mupdf.PDFDocument)) {
    document.destroy();
    throw new Error(messages.notPdf);
  }
  if (document.needsPassword()) {
    document.destroy();
    throw new Error(messages.passwordProtected);
  }
  return document;
}

export function countPages(document: PdfDocument): number {
  return document.countPages();
}

// How the library finds a page by its number. With its table of pages (the
// default), the first lookup of any page reads every page object in the file
// to make the table: in a scan, one read of the file for every page, between
// megabytes of pictures. Without it, each lookup walks the page tree from its
// start to the page, reading only the page objects on the way that it has not
// read before; far pages of a large file then cost the library more time, as
// every lookup walks again. Where the tree's counts are right, both find the
// same page. Turned back on, the table is made at once, from what was read
// meanwhile and the rest.
export function usePageTable(document: PdfDocument, on: boolean): void {
  document.setPageTreeCache(on);
  if (on && document.countPages() > 0) withHandle(document.findPage(0), () => undefined);
}

// The whole file, written anew with default options, as bytes of our own. The
// library's byte view is only valid until its memory next grows, so it is
// copied before anything else touches the library. While it is written, the
// library holds the whole output in its heap, growing it by reallocation;
// that, not the input, is what bounds the size of a file that can be saved.
export function saveToBytes(document: PdfDocument, options = ""): Uint8Array {
  return withHandle(document.saveToBuffer(options), (buffer) => buffer.asUint8Array().slice());
}

// Gives the document's memory back at once rather than at the collector's
// leisure; a 200-page scan holds most of a gigabyte.
export function releaseDocument(document: PdfDocument | null | undefined): void {
  document?.destroy();
}

/** Whether the document's objects are encrypted. */
export function isEncrypted(document: PdfDocument): boolean {
  return withHandle(document.getTrailer(), (trailer) => withHandle(trailer.get("Encrypt"), (value) => !value.isNull()));
}
