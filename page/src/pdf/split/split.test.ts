import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { POINTS_PER_MM } from "../../model/cut-geometry";
import { messages } from "../../model/messages";
import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../../model/split-options";
import { initDocumentLibrary, mupdf } from "../library";
import { countPages, openPdfDocument, releaseDocument, saveToBytes } from "../file/pdf-document";
import { renderPagePng } from "../test-fixtures/documents";
import { planSplit } from "./split";
import { appendedSplit, wholeSplit, saveModeOf } from "./split-save";
import { bytesAccess } from "../file/byte-source";
import {
  boxOf,
  decodePng,
  float32,
  mismatch,
  pageCount,
  pdfinfoPages,
  qpdfCheck,
  qpdfJson,
  streamText,
  type Image,
  type QpdfPage,
} from "../test-fixtures/read-back";
import {
  A3_LANDSCAPE,
  LETTER,
  a3Sheets,
  emptyPdf,
  inheritedResourcesPdf,
  sheetPdf,
  type Box,
  type SheetPage,
} from "../test-fixtures/sheets";
import { savedSplit } from "../test-fixtures/saved-split";

beforeAll(async () => {
  await initDocumentLibrary();
  vi.stubGlobal("devicePixelRatio", 1);
  return () => vi.unstubAllGlobals();
});

afterEach(() => {
  vi.restoreAllMocks();
});

const split = (bytes: Uint8Array) => savedSplit(bytes);
const splitWith = (bytes: Uint8Array, with_: Partial<SplitOptions>) => savedSplit(bytes, options(with_));
const options = (changes: Partial<SplitOptions>): SplitOptions => ({ ...DEFAULT_SPLIT_OPTIONS, ...changes });

const expectBox = (actual: number[] | undefined, expected: number[]) => {
  expect(actual).toHaveLength(4);
  expected.forEach((value, i) => expect(actual![i]).toBeCloseTo(value, 2));
};

// Which sheet a page comes from is written in its content stream ("<label>L"),
// which half it shows is where its crop box starts (on an unturned sheet); a
// page without an A4 trim box is a whole sheet.
function pageLabels(saved: Uint8Array): string[] {
  return qpdfJson(saved).pages.map((page) => {
    const sheet = /\((\w)L\)/.exec(streamText(saved, page.dict["/Contents"] as string))?.[1];
    const trim = boxOf(page, "TrimBox");
    const sides = trim ? [trim[2]! - trim[0]!, trim[3]! - trim[1]!].sort((a, b) => a - b) : [];
    const a4 = sides.length === 2 && Math.abs(sides[0]! - 595.28) < 0.01 && Math.abs(sides[1]! - 841.89) < 0.01;
    if (!a4) return `${sheet}W`;
    return `${sheet}${boxOf(page, "CropBox")?.[0] === boxOf(page, "MediaBox")?.[0] ? "L" : "R"}`;
  });
}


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

describe("a turned page", () => {
  test("keeps its rotation, and both halves stand upright as A4", () => {
    const bytes = sheetPdf([{ mediaBox: [0, 0, 841.89, 1190.55], rotate: 90 }]);
    const pages = pdfinfoPages(split(bytes));
    // poppler reports the unrotated size together with the rotation.
    expect(pages).toEqual([
      { size: [841.89, 595.275], rotation: 90 },
      { size: [841.89, 595.275], rotation: 90 },
    ]);
  });
});

describe("each half shows exactly its part of the sheet, wherever the cut is", () => {
  // Renders the sheet and its halves at one pixel per point and compares each
  // half with the part of the sheet's picture on its side of the cut. The
  // columns next to the cut are left out: they are partly covered. A control
  // shows that the measure can tell a wrong half: with the cut in the middle,
  // the right half against the sheet's left part; with a moved cut, the right
  // half against the sheet as if the cut had stayed in the middle.
  function compareParts(bytes: Uint8Array, with_: Partial<SplitOptions>) {
    const source = openPdfDocument(bytes);
    const saved = savedSplit(bytes, options(with_));
    const result = openPdfDocument(saved);
    try {
      const sheet = decodePng(renderPagePng(source, 0));
      const [first, second] = [0, 1].map((index) => decodePng(renderPagePng(result, index)));
      const [left, right] = with_.readingOrder === "right-to-left" ? [second!, first!] : [first!, second!];
      const cut = 1190.55 / 2 + (with_.cutOffsetMm ?? 0) * POINTS_PER_MM;
      const height = Math.min(sheet.height, left.height, right.height) - 1;
      const shifted = (half: Image, at: number, width: number) => mismatch(sheet, [at, 0], half, [1, 0], width, height);
      const middle = Math.round(1190.55 / 2) + 1;
      return {
        sheet: [sheet.width, sheet.height],
        heights: [left.height, right.height],
        widths: [left.width, right.width],
        cut,
        left: mismatch(sheet, [0, 0], left, [0, 0], Math.floor(cut) - 1, height),
        right: shifted(right, Math.round(cut) + 1, right.width - 3),
        control: cut === 1190.55 / 2 ? shifted(right, 0, right.width - 3) : shifted(right, middle, right.width - 3),
        saved,
      };
    } finally {
      releaseDocument(result);
      releaseDocument(source);
    }
  }

  const TURNED: SheetPage = { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90 };
  const TURNED_BACK_OFFSET: SheetPage = { mediaBox: [100, 50, 941.89, 1240.55], rotate: -90 };
  const UPSIDE_DOWN: SheetPage = { mediaBox: A3_LANDSCAPE, rotate: 180 };
  const USER_UNIT_2: SheetPage = { mediaBox: [0, 0, 595.275, 420.945], userUnit: 2 };
  const RTL = "right-to-left" as const;
  // The cut in millimetres from the middle; a user unit's page space is in
  // points all the same, so a millimetre is as long as on any other sheet.
  const cases: { name: string; bytes: Uint8Array; cutMm: number; readingOrder?: typeof RTL }[] = [
    { name: "an ordinary A3 sheet", bytes: sheetPdf([{ mediaBox: A3_LANDSCAPE }]), cutMm: 0 },
    { name: "an ordinary A3 sheet", bytes: sheetPdf([{ mediaBox: A3_LANDSCAPE }]), cutMm: 30 },
    { name: "an ordinary A3 sheet, right to left", bytes: sheetPdf([{ mediaBox: A3_LANDSCAPE }]), cutMm: -30, readingOrder: RTL },
    { name: "resources inherited from the page tree", bytes: inheritedResourcesPdf(), cutMm: 0 },
    { name: "a crop box away from the origin", bytes: sheetPdf([{ mediaBox: [-40, 25, 1300, 900], cropBox: [30.5, 40.25, 1221.05, 882.14] }]), cutMm: 0 },
    { name: "a media box away from the origin", bytes: sheetPdf([{ mediaBox: [200, -300, 1390.55, 541.89] }]), cutMm: 0 },
    { name: "a portrait page turned by 90 degrees", bytes: sheetPdf([TURNED]), cutMm: 0 },
    { name: "a portrait page turned by 90 degrees", bytes: sheetPdf([TURNED]), cutMm: 30 },
    { name: "a page turned by -90 with an offset box", bytes: sheetPdf([TURNED_BACK_OFFSET]), cutMm: 0 },
    { name: "a page turned by -90 with an offset box", bytes: sheetPdf([TURNED_BACK_OFFSET]), cutMm: -25.5 },
    { name: "a landscape page turned by 180 degrees", bytes: sheetPdf([UPSIDE_DOWN]), cutMm: 0 },
    { name: "a landscape page turned by 180 degrees, right to left", bytes: sheetPdf([UPSIDE_DOWN]), cutMm: 30, readingOrder: RTL },
    { name: "a page with a user unit of 2", bytes: sheetPdf([USER_UNIT_2]), cutMm: 0 },
    { name: "a page with a user unit of 2", bytes: sheetPdf([USER_UNIT_2]), cutMm: 30 },
    { name: "rotation inherited from the page tree", bytes: sheetPdf([{ mediaBox: [0, 0, 841.89, 1190.55] }], 90), cutMm: 0 },
  ];

  test.each(cases)("$name, cut $cutMm mm from the middle", ({ bytes, cutMm, readingOrder }) => {
    const compared = compareParts(bytes, { cutOffsetMm: cutMm, ...(readingOrder ? { readingOrder } : {}) });
    const { sheet, heights, widths, cut, left, right, control, saved } = compared;
    expect([sheet, heights]).toEqual([[1191, 842], [842, 842]]);
    expect(Math.abs(widths[0]! - cut)).toBeLessThanOrEqual(1);
    expect(Math.abs(widths[1]! - (1190.55 - cut))).toBeLessThanOrEqual(1);
    expect(left).toBeLessThan(0.01);
    expect(right).toBeLessThan(0.01);
    expect(control, "the comparison can tell a wrong half").toBeGreaterThan(0.1);
    expect(qpdfCheck(saved).status).toBe(0);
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

describe("the cut moved from the middle", () => {
  test("10 mm to the right: the halves meet at the cut, each with its A4 trim box at its top-left corner", () => {
    const cut = 595.275 + 10 * POINTS_PER_MM;
    const [left, right] = qpdfJson(splitWith(sheetPdf([{ mediaBox: A3_LANDSCAPE }]), { cutOffsetMm: 10 })).pages;
    expectBox(boxOf(left!, "CropBox"), [0, 0, cut, 841.89]);
    expectBox(boxOf(left!, "TrimBox"), [0, 0, 595.28, 841.89]);
    expectBox(boxOf(right!, "CropBox"), [cut, 0, 1190.55, 841.89]);
    expectBox(boxOf(right!, "TrimBox"), [cut, 0, cut + 595.28, 841.89]);
  });

  test("right to left: the right half of every sheet comes first", () => {
    const bytes = sheetPdf(["1", "2"].map((label) => ({ mediaBox: A3_LANDSCAPE, label })));
    expect(pageLabels(splitWith(bytes, { readingOrder: "right-to-left" }))).toEqual(["1R", "1L", "2R", "2L"]);
  });
});

describe("single pages", () => {
  const sheets: SheetPage[] = [
    { mediaBox: [-10, -20, 620, 860], cropBox: [5, 0, 600.28, 841.89], trimBox: [10, 10, 590, 830], label: "1" },
    { mediaBox: A3_LANDSCAPE, label: "2" },
    { mediaBox: A3_LANDSCAPE, label: "3" },
    // Landscape in the file, turned upright on display: a single page too.
    { mediaBox: [0, 0, 841.89, 595.28], rotate: 90, label: "4" },
  ];

  test("kept: they pass whole with the boxes and rotation they had, in their place", () => {
    const bytes = sheetPdf(sheets);
    const saved = splitWith(bytes, { keepSinglePages: true });
    expect(pageLabels(saved)).toEqual(["1W", "2L", "2R", "3L", "3R", "4W"]);

    const before = qpdfJson(bytes).pages;
    const after = qpdfJson(saved).pages;
    const boxes = (page: QpdfPage) =>
      ["MediaBox", "CropBox", "TrimBox", "BleedBox", "ArtBox"].map((name) => boxOf(page, name));
    expect(boxes(after[0]!)).toEqual(boxes(before[0]!));
    expect(boxes(after[5]!)).toEqual(boxes(before[3]!));
    expect(boxOf(after[5]!, "TrimBox"), "no A4 trim box forced on a page kept whole").toBeUndefined();
    expect(pdfinfoPages(saved).map((page) => page.rotation)).toEqual([0, 0, 0, 0, 0, 90]);
  });

  test("kept: they look exactly as they did", () => {
    const bytes = sheetPdf(sheets);
    const source = openPdfDocument(bytes);
    const result = openPdfDocument(splitWith(bytes, { keepSinglePages: true }));
    try {
      for (const [from, to] of [[0, 0], [3, 5]] as const) {
        const before = decodePng(renderPagePng(source, from));
        const after = decodePng(renderPagePng(result, to));
        expect([after.width, after.height]).toEqual([before.width, before.height]);
        expect(mismatch(before, [0, 0], after, [0, 0], before.width, before.height)).toBe(0);
      }
    } finally {
      releaseDocument(result);
      releaseDocument(source);
    }
  });

  test("not kept: they are cut like every other page", () => {
    // Which half of a turned page is which is told by the pixel tests above; here, that each sheet gives two.
    const labels = pageLabels(splitWith(sheetPdf(sheets), {}));
    expect(labels.map((label) => label.replace(/[LR]$/, "half"))).toEqual(
      ["1", "1", "2", "2", "3", "3", "4", "4"].map((sheet) => `${sheet}half`),
    );
  });

  test("in a booklet: kept whole at its start and end, the folded sheets in reading order between", () => {
    const booklet = splitWith(sheetPdf(sheets), { keepSinglePages: true, booklet: true });
    expect(pageLabels(booklet)).toEqual(["1W", "2R", "3L", "3R", "2L", "4W"]);
    const rtl = splitWith(sheetPdf(sheets), { keepSinglePages: true, booklet: true, readingOrder: "right-to-left" });
    expect(pageLabels(rtl)).toEqual(["1W", "2L", "3R", "3L", "2R", "4W"]);
  });
});

describe("booklet", () => {
  test("8 halves scanned side after side come out in reading order", () => {
    const bytes = sheetPdf(["1", "2", "3", "4"].map((label) => ({ mediaBox: A3_LANDSCAPE, label })));
    expect(pageLabels(splitWith(bytes, { booklet: true }))).toEqual(["1R", "2L", "3R", "4L", "4R", "3L", "2R", "1L"]);
  });

  test("a scan whose halves do not fill folded sheets is refused", () => {
    const bytes = sheetPdf(["1", "2", "3"].map((label) => ({ mediaBox: A3_LANDSCAPE, label })));
    const document = openPdfDocument(bytes);
    expect(() => planSplit(document, options({ booklet: true }))).toThrowError(messages.bookletNeedsMultipleOfFour);
    releaseDocument(document);
  });
});

describe("each sheet cut where its own line stands", () => {
  // The displayed width of a page, read with qpdf from its own entries: the
  // crop box's side that lies across once the rotation is applied, in user units.
  function displayedWidth(page: QpdfPage): number {
    const [x0, y0, x1, y1] = boxOf(page, "CropBox")!;
    const rotate = Number(page.dict["/Rotate"] ?? 0);
    const unit = Number(page.dict["/UserUnit"] ?? 1);
    return (rotate % 180 === 0 ? x1! - x0! : y1! - y0!) * unit;
  }

  test("sheets of every kind, each at its own cut or the common one, read back with qpdf", () => {
    const sheets: SheetPage[] = [
      { mediaBox: A3_LANDSCAPE, label: "1" },
      { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90, label: "2" },
      { mediaBox: [0, 0, 595.275, 420.945], userUnit: 2, label: "3" },
      { mediaBox: [100, 50, 1290.55, 891.89], rotate: 180, resources: "inherited", label: "4" },
    ];
    const cuts = { 0: -20, 2: 45, 3: -60 };
    const saved = splitWith(sheetPdf(sheets), { cutOffsetMm: 10, sheetCutOffsetsMm: cuts });
    const widths = qpdfJson(saved).pages.map(displayedWidth);
    const expected = [-20, 10, 45, -60].flatMap((offsetMm) => {
      const cut = 1190.55 / 2 + offsetMm * POINTS_PER_MM;
      return [cut, 1190.55 - cut];
    });
    expect(widths).toHaveLength(8);
    widths.forEach((width, page) => expect(width, `page ${page + 1}`).toBeCloseTo(expected[page]!, 1));
  });

  test("the cut of a sheet is found by the sheet, not by its place in the result", () => {
    const bytes = sheetPdf(["1", "2", "3", "4"].map((label) => ({ mediaBox: A3_LANDSCAPE, label })));
    const saved = splitWith(bytes, { booklet: true, sheetCutOffsetsMm: { 0: 40 } });
    const pages = qpdfJson(saved).pages;
    // Sheet 1 gives the last and the first page of the booklet.
    expect(pageLabels(saved)).toEqual(["1R", "2L", "3R", "4L", "4R", "3L", "2R", "1L"]);
    expect(displayedWidth(pages[7]!)).toBeCloseTo(1190.55 / 2 + 40 * POINTS_PER_MM, 1);
    expect(displayedWidth(pages[1]!)).toBeCloseTo(1190.55 / 2, 1);
  });

  test("a cut leaving a half narrower than a quarter of its sheet is refused, naming the sheet", () => {
    // A5 landscape, 210 mm wide: 60 mm from the middle leaves 45 mm, under a quarter.
    const a5: Box = [0, 0, 595.28, 419.53];
    const bytes = sheetPdf([{ mediaBox: A3_LANDSCAPE }, { mediaBox: a5 }, { mediaBox: [0, 0, 419.53, 595.28] }]);
    const document = openPdfDocument(bytes);
    expect(() => planSplit(document, options({ sheetCutOffsetsMm: { 1: 60 } }))).toThrowError(
      "the cut of sheet 2 leaves a half narrower than a quarter of the sheet",
    );
    releaseDocument(document);
    // Within a quarter it is cut; a page kept whole has no cut to refuse.
    expect(pageCount(savedSplit(bytes, options({ sheetCutOffsetsMm: { 1: 50, 2: 60 }, keepSinglePages: true })))).toBe(5);
  });
});
