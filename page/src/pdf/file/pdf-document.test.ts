import { PNG } from "pngjs";
import { describe, expect, test } from "vitest";
import { countPages, openPdfDocument, releaseDocument, saveToBytes } from "./pdf-document";
import { createPdfDocument } from "../test-fixtures/documents";
import { a3Sheets, damagedPdf, emptyPdf, encryptedPdf } from "../test-fixtures/sheets";
import { pageCount, qpdfCheck } from "../test-fixtures/read-back";

const tinyPng = (): Uint8Array => {
  const png = new PNG({ width: 2, height: 2 });
  png.data.fill(200);
  return PNG.sync.write(png);
};

describe("openPdfDocument", () => {
  test("refuses a file of 2 GiB or more, which the library cannot read, before reading any of it", () => {
    const huge = new Blob(["%PDF-1.7"]);
    Object.defineProperty(huge, "size", { value: 2_279_028_825 });
    expect(() => openPdfDocument(huge)).toThrowError(
      "the file is 2279 MB, and the document library cannot read files of 2147 MB (2 GiB) or more",
    );
  });

  test("opens a PDF without pages", () => {
    const document = openPdfDocument(emptyPdf());
    expect(countPages(document)).toBe(0);
    releaseDocument(document);
  });

  test("takes an ArrayBuffer as well as a Uint8Array, and keeps its own copy", () => {
    const bytes = a3Sheets(3);
    const document = openPdfDocument(bytes.slice().buffer);
    const fromView = openPdfDocument(bytes);
    bytes.fill(0);
    expect(countPages(document)).toBe(3);
    expect(countPages(fromView)).toBe(3);
    releaseDocument(document);
    releaseDocument(fromView);
  });

  // The library opens pictures too, whatever type it is told the bytes are,
  // so a picture named .pdf is refused with our message; what it cannot open
  // at all fails with its own.
  test.each([
    ["a PNG image", tinyPng(), "not a PDF document"],
    ["a text file", new TextEncoder().encode("Meeting notes\nnothing to see here\n"), "no objects found"],
    ["an empty file", new Uint8Array(0), "no objects found"],
  ])("refuses %s, and a good file still opens after it", (_, bytes, message) => {
    expect(() => openPdfDocument(bytes)).toThrowError(message);
    const document = openPdfDocument(a3Sheets(1));
    expect(countPages(document)).toBe(1);
    releaseDocument(document);
  });

  test("opens a damaged PDF that the library repairs, and saves it as a sound file", () => {
    const document = openPdfDocument(damagedPdf());
    expect(countPages(document)).toBe(1);
    expect(qpdfCheck(saveToBytes(document)).status).toBe(0);
    releaseDocument(document);
  });

  test("refuses a file that needs a user password, and a good file still opens after it", () => {
    expect(() => openPdfDocument(encryptedPdf("user-secret"))).toThrowError(
      new Error("This PDF is protected by a password."),
    );
    const document = openPdfDocument(a3Sheets(2));
    expect(countPages(document)).toBe(2);
    releaseDocument(document);
  });

  test("opens a file with only an owner password", () => {
    const document = openPdfDocument(encryptedPdf(""));
    expect(countPages(document)).toBe(1);
    releaseDocument(document);
  });
});

describe("saving", () => {
  test("an empty created document is a complete PDF without pages", () => {
    const document = createPdfDocument();
    const bytes = saveToBytes(document);
    expect(qpdfCheck(bytes)).toMatchObject({ status: 0 });
    expect(pageCount(bytes)).toBe(0);
    releaseDocument(document);
  });

  test("two saves give equal, independent bytes", () => {
    const document = openPdfDocument(a3Sheets(2));
    const first = saveToBytes(document);
    const second = saveToBytes(document);
    expect(second).toEqual(first);
    const kept = first.slice();
    second.fill(0);
    expect(first).toEqual(kept);
    releaseDocument(document);
  });

  test("releasing nothing is harmless", () => {
    expect(() => releaseDocument(null)).not.toThrow();
    expect(() => releaseDocument(undefined)).not.toThrow();
  });
});
