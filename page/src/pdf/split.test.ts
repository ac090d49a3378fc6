import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { initDocumentLibrary, mupdf } from "./library";
import { countPages, openPdfDocument, releaseDocument, saveToBytes } from "./pdf-document";
import { renderPagePng } from "./test-fixtures/documents";
import { planSplit } from "./split";
import { appendedSplit, wholeSplit, saveModeOf } from "./split-save";
import { bytesAccess } from "./byte-source";
import {
  boxOf,
  decodePng,
  float32,
  mismatch,
  pdfinfoPages,
  qpdfCheck,
  qpdfJson,
  streamText,
  type Image,
} from "./test-fixtures/read-back";
import {
  A3_LANDSCAPE,
  LETTER,
  a3Sheets,
  emptyPdf,
  inheritedResourcesPdf,
  sheetPdf,
} from "./test-fixtures/sheets";
import { savedSplit } from "./test-fixtures/saved-split";

beforeAll(async () => {
  await initDocumentLibrary();
  vi.stubGlobal("devicePixelRatio", 1);
  return () => vi.unstubAllGlobals();
});

afterEach(() => {
  vi.restoreAllMocks();
});

const split = (bytes: Uint8Array) => savedSplit(bytes);

describe("the ordinary A3 sheet", () => {
  test("halves get exactly the crop and trim boxes of the A3 table", () => {
    const [left, right] = qpdfJson(split(a3Sheets(1))).pages;
    expect(boxOf(left!, "MediaBox")).toEqual(float32([0, 0, 1190.55, 841.89]));
    expect(boxOf(left!, "CropBox")).toEqual(float32([0, 0, 595.275, 841.89]));
    expect(boxOf(left!, "TrimBox")).toEqual(float32([0, 0, 595.28, 841.89]));
    expect(boxOf(right!, "MediaBox")).toEqual(float32([0, 0, 1190.55, 841.89]));
    expect(boxOf(right!, "CropBox")).toEqual(float32([595.275, 0, 1190.55, 841.89]));
    expect(boxOf(right!, "TrimBox")).toEqual(float32([595.275, 0, 1190.555, 841.89]));
    for (const page of [left!, right!]) {
      expect(page.dict["/Rotate"]).toBe(0);
      expect(page.dict["/Annots"]).toBeUndefined();
      expect(page.dict["/BleedBox"]).toBeUndefined();
      expect(page.dict["/ArtBox"]).toBeUndefined();
    }
  });

  test("pages come out left then right, in source order", () => {
    const bytes = sheetPdf(["1", "2", "3"].map((label) => ({ mediaBox: A3_LANDSCAPE, label })));
    const saved = split(bytes);
    // Which sheet a page comes from is written in its content stream; which
    // half it shows is where its crop box starts.
    const labels = qpdfJson(saved).pages.map((page) => {
      const sheet = /\((\d)L\)/.exec(streamText(saved, page.dict["/Contents"] as string))?.[1];
      return `${sheet}${boxOf(page, "CropBox")?.[0] === 0 ? "L" : "R"}`;
    });
    expect(labels).toEqual(["1L", "1R", "2L", "2R", "3L", "3R"]);
  });

  test("no pages give no pages", () => {
    expect(qpdfJson(split(emptyPdf())).pages).toEqual([]);
  });

  test("a Letter page is halved the same way; the A4 trim box reaches past the half", () => {
    const [left, right] = qpdfJson(split(sheetPdf([{ mediaBox: LETTER }]))).pages;
    expect(boxOf(left!, "CropBox")).toEqual(float32([0, 0, 306, 792]));
    expect(boxOf(right!, "CropBox")).toEqual(float32([306, 0, 612, 792]));
    const expectNear = (actual: number[] | undefined, expected: number[]) =>
      expected.forEach((value, i) => expect(actual?.[i]).toBeCloseTo(value, 3));
    expectNear(boxOf(left!, "TrimBox"), [0, 792 - 841.89, 595.28, 792]);
    expectNear(boxOf(right!, "TrimBox"), [306, 792 - 841.89, 306 + 595.28, 792]);
  });

  test("the source's own document is left as it was, and the file splits again to the same file", () => {
    const bytes = a3Sheets(2);
    const source = openPdfDocument(bytes);
    const before = saveToBytes(source);
    const mode = saveModeOf(source, bytesAccess(bytes));
    if (!("appended" in mode)) throw new Error(`saved whole: ${mode.whole}`);
    const update = () => appendedSplit(source, bytes.byteLength, mode.appended, planSplit(source));
    const first = update();
    expect(update()).toEqual(first);
    expect(saveToBytes(source)).toEqual(before);
    expect(countPages(source)).toBe(2);
    releaseDocument(source);
  });

  test("annotations stay behind, and a page without contents gives two blank halves", () => {
    const pages = qpdfJson(split(sheetPdf([{ mediaBox: A3_LANDSCAPE, annotation: true, blank: true }]))).pages;
    expect(pages).toHaveLength(2);
    for (const page of pages) {
      expect(page.dict["/Annots"]).toBeUndefined();
      expect(page.dict["/Contents"]).toBeUndefined();
    }
  });
});

describe("each half shows exactly its half of the source page", () => {
  // Renders the source page and its two halves at one pixel per point and
  // compares the halves with the left and right parts of the source image.
  // The seam column is left out: it is partly covered on both sides.
  function compareHalves(bytes: Uint8Array) {
    const source = openPdfDocument(bytes);
    const saved = savedSplit(bytes);
    const result = openPdfDocument(saved);
    try {
      const sheet = decodePng(renderPagePng(source, 0));
      const left = decodePng(renderPagePng(result, 0));
      const right = decodePng(renderPagePng(result, 1));
      const height = Math.min(sheet.height, left.height);
      const width = left.width - 1;
      const compare = (a: Image, atA: number, b: Image, atB: number) =>
        mismatch(a, [atA, 0], b, [atB, 0], width, height);
      return {
        sizes: [sheet, left, right].map((image) => [image.width, image.height]),
        left: compare(sheet, 0, left, 0),
        right: compare(sheet, sheet.width - right.width + 1, right, 1),
        // The same measure between halves that should differ, to show it can tell.
        crossed: compare(sheet, 0, right, 0),
        saved,
      };
    } finally {
      releaseDocument(result);
      releaseDocument(source);
    }
  }

  const cases: [string, Uint8Array][] = [
    ["an ordinary A3 sheet", sheetPdf([{ mediaBox: A3_LANDSCAPE }])],
    ["resources inherited from the page tree", inheritedResourcesPdf()],
    ["a crop box away from the origin", sheetPdf([{ mediaBox: [-40, 25, 1300, 900], cropBox: [30.5, 40.25, 1221.05, 882.14] }])],
    ["a media box away from the origin", sheetPdf([{ mediaBox: [200, -300, 1390.55, 541.89] }])],
    ["a portrait page turned by 90 degrees", sheetPdf([{ mediaBox: [0, 0, 841.89, 1190.55], rotate: 90 }])],
    ["a page turned by -90 with an offset box", sheetPdf([{ mediaBox: [100, 50, 941.89, 1240.55], rotate: -90 }])],
    ["a landscape page turned by 180 degrees", sheetPdf([{ mediaBox: A3_LANDSCAPE, rotate: 180 }])],
    ["a page with a user unit of 2", sheetPdf([{ mediaBox: [0, 0, 595.275, 420.945], userUnit: 2 }])],
    ["rotation inherited from the page tree", sheetPdf([{ mediaBox: [0, 0, 841.89, 1190.55] }], 90)],
  ];

  test.each(cases)("%s", (_, bytes) => {
    const { sizes, left, right, crossed, saved } = compareHalves(bytes);
    expect(sizes).toEqual([[1191, 842], [596, 842], [596, 842]]);
    expect(left).toBeLessThan(0.01);
    expect(right).toBeLessThan(0.01);
    expect(crossed).toBeGreaterThan(0.2);
    expect(qpdfCheck(saved).status).toBe(0);
  });

  test("a turned page keeps its rotation, and both halves stand upright as A4", () => {
    const bytes = sheetPdf([{ mediaBox: [0, 0, 841.89, 1190.55], rotate: 90 }]);
    const pages = pdfinfoPages(split(bytes));
    // poppler reports the unrotated size together with the rotation.
    expect(pages).toEqual([
      { size: [841.89, 595.275], rotation: 90 },
      { size: [841.89, 595.275], rotation: 90 },
    ]);
  });
});

describe("copies are shared, not repeated", () => {
  test("a font and an image used by every page are each copied once", () => {
    const file = qpdfJson(split(a3Sheets(3)));
    const values = [...file.objects.values()].map((object) => object.value ?? object.stream?.dict);
    const count = (key: string, name: string) =>
      values.filter((value) => value && typeof value === "object" && (value as Record<string, unknown>)[key] === name)
        .length;
    expect(file.pages).toHaveLength(6);
    expect(count("/Type", "/Font")).toBe(1);
    expect(count("/Subtype", "/Image")).toBe(1);
    // Both halves of a sheet draw one copy of its content stream.
    const contents = file.pages.map((page) => page.dict["/Contents"]);
    expect(new Set(contents).size).toBe(3);
    expect(contents[0]).toBe(contents[1]);
  });
});

describe("failure", () => {
  test("a library failure part-way through a whole save releases the half-built document", () => {
    const bytes = a3Sheets(3);
    const source = openPdfDocument(bytes);
    const plan = planSplit(source);
    const writeObject = mupdf.PDFObject.prototype.writeObject;
    let written = 0;
    vi.spyOn(mupdf.PDFObject.prototype, "writeObject").mockImplementation(function (this: mupdf.PDFObject, ...args) {
      if (++written === 4) throw new Error("simulated library failure");
      writeObject.apply(this, args);
    });
    const destroy = vi.spyOn(mupdf.PDFDocument.prototype, "destroy");
    expect(() => wholeSplit(bytes, plan)).toThrowError("simulated library failure");
    expect(destroy).toHaveBeenCalledTimes(1);
    expect(destroy.mock.contexts[0]).not.toBe(source);
    vi.restoreAllMocks();
    expect(countPages(source)).toBe(3);
    releaseDocument(source);
  });
});
