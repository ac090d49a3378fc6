import { resolveObjectURL } from "node:buffer";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { initDocumentLibrary } from "./library";
import { openPdfDocument, releaseDocument, type PdfDocument } from "./pdf-document";
import { renderPagePng, renderPagePreview } from "./preview";
import { splitToA4 } from "./split";
import { decodePng, pixel } from "./test-fixtures/read-back";
import { A3_LANDSCAPE, LETTER, sheetPdf } from "./test-fixtures/sheets";

let sheets: PdfDocument;
let halves: PdfDocument;

beforeAll(async () => {
  await initDocumentLibrary();
  sheets = openPdfDocument(
    sheetPdf([
      { mediaBox: A3_LANDSCAPE },
      { mediaBox: LETTER },
      { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90 },
      { mediaBox: LETTER, blank: true },
      { mediaBox: LETTER, annotation: true },
    ]),
  );
  halves = splitToA4(sheets);
  return () => {
    releaseDocument(halves);
    releaseDocument(sheets);
  };
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const sizeAt = (ratio: number, index: number, document: PdfDocument) => {
  vi.stubGlobal("devicePixelRatio", ratio);
  const image = decodePng(renderPagePng(index, document));
  return [image.width, image.height];
};

describe("preview size follows the device pixel ratio of each call", () => {
  // [ratio, A3 landscape sheet, one half of it, US Letter]
  test.each([
    [1, [1191, 842], [596, 842], [612, 792]],
    [1.25, [1489, 1053], [745, 1053], [765, 990]],
    [1.5, [1786, 1263], [893, 1263], [918, 1188]],
    [2, [2382, 1684], [1191, 1684], [1224, 1584]],
  ])("r = %s", (ratio, sheet, half, letter) => {
    expect(sizeAt(ratio, 0, sheets)).toEqual(sheet);
    expect(sizeAt(ratio, 0, halves)).toEqual(half);
    expect(sizeAt(ratio, 1, halves)).toEqual(half);
    expect(sizeAt(ratio, 1, sheets)).toEqual(letter);
  });

  test("without a ratio (as in Node) a point is a pixel", () => {
    vi.stubGlobal("devicePixelRatio", undefined);
    expect(decodePng(renderPagePng(1, sheets))).toMatchObject({ width: 612, height: 792 });
  });
});

describe("what a preview shows", () => {
  test("a page turned by 90 degrees has the size it is displayed at", () => {
    expect(sizeAt(1, 2, sheets)).toEqual([1191, 842]);
  });

  test("is an 8-bit RGB image without alpha, white where nothing is painted", () => {
    const image = decodePng(renderPagePng(3, sheets));
    expect(image).toMatchObject({ bitDepth: 8, colorType: 2 });
    expect(image.data.every((value) => value === 255)).toBe(true);
  });

  test("draws annotations", () => {
    const image = decodePng(renderPagePng(4, sheets));
    // The annotation's square sits 20 to 80 points in from the top-left corner.
    expect(pixel(image, 50, 50)).toEqual([0, 153, 153]);
    expect(pixel(decodePng(renderPagePng(1, sheets)), 50, 50)).not.toEqual([0, 153, 153]);
  });

  test("the object URL names an untyped Blob holding the PNG", async () => {
    vi.stubGlobal("devicePixelRatio", 1);
    const url = renderPagePreview(0, halves);
    const blob = resolveObjectURL(url);
    expect(blob?.type).toBe("");
    const bytes = new Uint8Array(await blob!.arrayBuffer());
    expect(bytes).toEqual(renderPagePng(0, halves));
    URL.revokeObjectURL(url);
  });

  test("a page that does not exist fails with the library's message", () => {
    expect(() => renderPagePng(99, sheets)).toThrowError(/page/);
  });
});
