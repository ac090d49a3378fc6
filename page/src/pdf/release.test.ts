import { afterEach, beforeAll, expect, test, vi } from "vitest";
import { initDocumentLibrary } from "./library";
import {
  countPages,
  openPdfDocument,
  releaseDocument,
  saveToBytes,
  type PdfDocument,
} from "./pdf-document";
import { createPdfDocument, renderPagePng } from "./test-fixtures/documents";
import { DocumentEngine } from "./document-engine";
import { bothSaves } from "./test-fixtures/saved-split";
import { DEFAULT_SPLIT_OPTIONS } from "./split-options";
import { a3Sheets, encryptedPdf, sheetPdf } from "./test-fixtures/sheets";

// The binding registers every library handle it wraps for release by the
// garbage collector, and takes it off that list when it is destroyed. A handle
// still registered after an operation is one that only the collector would
// give back, which on a large scan is how the WebAssembly heap runs out.
function handlesLeftBy(operation: () => void): number {
  const live = new Set<unknown>();
  const register = FinalizationRegistry.prototype.register;
  const unregister = FinalizationRegistry.prototype.unregister;
  vi.spyOn(FinalizationRegistry.prototype, "register").mockImplementation(function (
    this: FinalizationRegistry<unknown>,
    ...args
  ) {
    // Names (the keys the binding hands out when it walks a dictionary) are
    // constants of the library, numbered below any address it allocates:
    // giving them back frees nothing.
    if (typeof args[1] !== "number" || args[1] >= NAME_LIMIT) live.add(args[2]);
    return register.apply(this, args);
  });
  vi.spyOn(FinalizationRegistry.prototype, "unregister").mockImplementation(function (
    this: FinalizationRegistry<unknown>,
    ...args
  ) {
    const removed = unregister.apply(this, args);
    if (removed) live.delete(args[0]);
    return removed;
  });
  try {
    operation();
  } finally {
    vi.restoreAllMocks();
  }
  return live.size;
}

const NAME_LIMIT = 4096;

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
  ["rendering every page", () => [0, 1, 2].forEach((i) => renderPagePng(i, source))],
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
  [
    "the engine opening, sizing, previewing, splitting, saving and releasing",
    () => {
      const engine = new DocumentEngine();
      const opened = engine.open(sourceBytes);
      engine.render(opened.document, 1, 0.5);
      engine.pageSizes(opened.document, 1, 2);
      const split = engine.split(opened.document, DEFAULT_SPLIT_OPTIONS);
      engine.render(split.document, 1, 0.5);
      engine.save(split.document);
      engine.release(split.document);
      engine.release(opened.document);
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
