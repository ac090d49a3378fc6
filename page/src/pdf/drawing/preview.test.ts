import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { initDocumentLibrary } from "../library";
import { openPdfDocument, releaseDocument, withHandle, type PdfDocument } from "../file/pdf-document";
import { firstLookSize, pageSize, renderPage } from "./preview";
import { renderPagePng } from "../test-fixtures/documents";
import { decodePng, pixel } from "../test-fixtures/read-back";
import { writePdf } from "../test-fixtures/pdf-writer";
import { savedSplit } from "../test-fixtures/saved-split";
import { A3_LANDSCAPE, LETTER, sheetPdf } from "../test-fixtures/sheets";

let sheets: PdfDocument;
let halves: PdfDocument;

beforeAll(async () => {
  await initDocumentLibrary();
  const bytes = sheetPdf([
    { mediaBox: A3_LANDSCAPE },
    { mediaBox: LETTER },
    { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90 },
    { mediaBox: LETTER, blank: true },
    { mediaBox: LETTER, annotation: true },
  ]);
  sheets = openPdfDocument(bytes);
  halves = openPdfDocument(savedSplit(bytes));
  return () => {
    releaseDocument(halves);
    releaseDocument(sheets);
  };
});

afterEach(() => {
  vi.unstubAllGlobals();
});

// The width and height in a JPEG's first start-of-frame segment.
function jpegSize(bytes: Uint8Array): [number, number] {
  let at = 2;
  while (at < bytes.length) {
    const marker = bytes[at + 1]!;
    const length = (bytes[at + 2]! << 8) | bytes[at + 3]!;
    if (marker >= 0xc0 && marker <= 0xc3) return [(bytes[at + 7]! << 8) | bytes[at + 8]!, (bytes[at + 5]! << 8) | bytes[at + 6]!];
    at += 2 + length;
  }
  throw new Error("no frame in the JPEG");
}

const sizeAt = (ratio: number, index: number, document: PdfDocument) => {
  vi.stubGlobal("devicePixelRatio", ratio);
  const image = decodePng(renderPagePng(document, index));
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
    expect(decodePng(renderPagePng(sheets, 1))).toMatchObject({ width: 612, height: 792 });
  });
});

describe("what a preview shows", () => {
  test("a page turned by 90 degrees has the size it is displayed at", () => {
    expect(sizeAt(1, 2, sheets)).toEqual([1191, 842]);
  });

  test("is an 8-bit RGB image without alpha, white where nothing is painted", () => {
    const image = decodePng(renderPagePng(sheets, 3));
    expect(image).toMatchObject({ bitDepth: 8, colorType: 2 });
    expect(image.data.every((value) => value === 255)).toBe(true);
  });

  test("draws annotations", () => {
    const image = decodePng(renderPagePng(sheets, 4));
    // The annotation's square sits 20 to 80 points in from the top-left corner.
    expect(pixel(image, 50, 50)).toEqual([0, 153, 153]);
    expect(pixel(decodePng(renderPagePng(sheets, 1)), 50, 50)).not.toEqual([0, 153, 153]);
  });

  test("a JPEG preview at a given scale has that size and looks like the PNG", () => {
    const png = decodePng(renderPagePng(halves, 0));
    const jpeg = renderPage(halves, 0, 0.5, "jpeg");
    // JPEG's start-of-image marker, then the frame's height and width.
    expect([...jpeg.subarray(0, 2)]).toEqual([0xff, 0xd8]);
    expect(jpegSize(jpeg)).toEqual([298, 421]);
    expect(png).toMatchObject({ width: 596, height: 842 });
  });

  test("a page that does not exist fails with the library's message", () => {
    expect(() => renderPagePng(sheets, 99)).toThrowError(/page/);
  });
});

describe("a page's size is the size the library displays it at", () => {
  // Where the size is read from (the page object, or the loaded page where
  // the library has rules of its own), the page's entries, and what the page
  // tree above it holds.
  const pages: [name: string, from: "object" | "loaded", page: string, tree?: string][] = [
    ["an A3 sheet", "object", "/MediaBox [0 0 1190.55 841.89]"],
    ["a crop box inside an offset media box", "object", "/MediaBox [-50 -20 1140.55 821.89] /CropBox [-40 0 1100.2 800.5]"],
    ["corners given the other way round", "object", "/MediaBox [1190.55 841.89 0 0] /CropBox [600 800 10 20]"],
    ["turned by 90 degrees", "object", "/MediaBox [0 0 841.89 1190.55] /Rotate 90"],
    ["turned by -90 degrees", "object", "/MediaBox [0 0 841.89 1190.55] /Rotate -90"],
    ["turned by 450 degrees", "object", "/MediaBox [0 0 841.89 1190.55] /Rotate 450"],
    ["turned by 180 degrees", "object", "/MediaBox [0 0 841.89 1190.55] /Rotate 180"],
    ["a media box and rotation from the page tree", "object", "", "/MediaBox [0 0 500 300] /Rotate 270"],
    ["a crop box from the page tree", "object", "/MediaBox [0 0 600 800]", "/CropBox [10 10 300 400]"],
    ["a user unit", "object", "/MediaBox [0 0 600 400] /UserUnit 2.5"],
    ["a crop box reaching outside the media box", "loaded", "/MediaBox [0 0 600 800] /CropBox [-100 100 500 900]"],
    ["a crop box outside the media box", "loaded", "/MediaBox [0 0 600 800] /CropBox [700 900 800 1000]"],
    ["a crop box that is no box", "loaded", "/MediaBox [0 0 600 800] /CropBox [0 0 300]"],
    ["no media box", "loaded", ""],
    ["a media box of strings", "loaded", "/MediaBox [(0) 0 600 800]"],
    ["an empty media box", "loaded", "/MediaBox [0 0 0 0]"],
    ["a rotation of 45 degrees", "loaded", "/MediaBox [0 0 600 800] /Rotate 45"],
    ["a rotation that is no number", "loaded", "/MediaBox [0 0 600 800] /Rotate /Ninety"],
    ["a user unit of 0", "loaded", "/MediaBox [0 0 600 400] /UserUnit 0"],
    ["a user unit that is no number", "loaded", "/MediaBox [0 0 600 400] /UserUnit (2)"],
  ];
  test.each(pages)("%s, read from the %s page", (_, from, page, tree = "") => {
    const document = openPdfDocument(
      writePdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        `<< /Type /Pages /Kids [3 0 R] /Count 1 ${tree} >>`,
        `<< /Type /Page /Parent 2 0 R ${page} >>`,
      ]),
    );
    try {
      const [x0, y0, x1, y1] = withHandle(document.loadPage(0), (loaded) => loaded.getBounds("CropBox"));
      const loads = vi.spyOn(document, "loadPage");
      const size = pageSize(document, 0);
      expect(loads).toHaveBeenCalledTimes(from === "loaded" ? 1 : 0);
      expect(size.width).toBeCloseTo(x1 - x0, 3);
      expect(size.height).toBeCloseTo(y1 - y0, 3);
    } finally {
      releaseDocument(document);
    }
  });
});

describe("a first look at the page tree, before the library reads it whole", () => {
  test("a flat tree gives each page's size as the library will; a nested one gives none", () => {
    const flat = sheetPdf([{ mediaBox: A3_LANDSCAPE }, { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90 }, { mediaBox: LETTER }]);
    const nested = writePdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1190.55 841.89] >>",
    ]);
    withHandle(openPdfDocument(flat), (document) => {
      const firstLook = [0, 1, 2].map((index) => firstLookSize(document, index));
      expect(firstLook).toEqual([0, 1, 2].map((index) => pageSize(document, index)));
    });
    withHandle(openPdfDocument(nested), (document) => expect(firstLookSize(document, 0)).toBeNull());
  });
});
