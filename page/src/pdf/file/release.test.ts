import { afterEach, beforeAll, expect, test, vi } from "vitest";
import { handlesLeftBy } from "../test-fixtures/handles";
import { initDocumentLibrary } from "../library";
import {
  countPages,
  openPdfDocument,
  releaseDocument,
  saveToBytes,
  type PdfDocument,
} from "./pdf-document";
import { createPdfDocument, renderPagePng } from "../test-fixtures/documents";
import { bothSaves } from "../test-fixtures/saved-split";
import { a3Sheets, encryptedPdf, sheetPdf } from "../test-fixtures/sheets";


let source: PdfDocument;
let sourceBytes: Uint8Array;

beforeAll(async () => {
  await initDocumentLibrary();
  sourceBytes = sheetPdf([
    { mediaBox: [0, 0, 1190.55, 841.89], annotation: true },
    { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90, userUnit: 1.5, resources: "inherited" },
    { mediaBox: [10, 20, 1200.55, 861.89], cropBox: [15, 25, 1195, 850], blank: true },
  ]);
  source = openPdfDocument(sourceBytes);
  return () => releaseDocument(source);
});

afterEach(() => {
  vi.restoreAllMocks();
});

// Each operation releases whatever it is handed, so nothing at all should stay.
test.each<[string, () => void]>([
  ["opening and releasing", () => releaseDocument(openPdfDocument(a3Sheets(2)))],
  ["refusing a password-protected file", () => void expect(() => openPdfDocument(encryptedPdf("pw"))).toThrow()],
  ["refusing bytes that are no PDF", () => void expect(() => openPdfDocument(new Uint8Array(8))).toThrow()],
  ["creating and releasing", () => releaseDocument(createPdfDocument())],
  ["counting pages", () => void countPages(source)],
  ["rendering every page", () => [0, 1, 2].forEach((i) => renderPagePng(source, i))],
  ["saving to bytes", () => void saveToBytes(source)],
  ["splitting and saving both ways", () => void bothSaves(sourceBytes)],
  [
    "splitting with every option and saving both ways",
    () => {
      const single = { mediaBox: [-10, -20, 620, 860], cropBox: [5, 0, 600, 840], trimBox: [10, 10, 590, 830] } as const;
      const sheets = sheetPdf([{ ...single }, ...Array(2).fill({ mediaBox: [0, 0, 1190.55, 841.89] }), { ...single }]);
      const options = { readingOrder: "right-to-left", keepSinglePages: true, booklet: true, cutOffsetMm: 12.5, sheetCutOffsetsMm: { 1: -20 } } as const;
      bothSaves(sheets, options);
    },
  ],
])("%s leaves no handle to the garbage collector", (_, operation) => {
  expect(handlesLeftBy(operation)).toBe(0);
});

// The measure itself: a page left open is a handle that only the collector
// would give back, and must be counted as one.
test("a handle left open is counted", () => {
  let page: { destroy(): void } | undefined;
  expect(handlesLeftBy(() => void (page = source.loadPage(0)))).toBe(1);
  page?.destroy();
});
