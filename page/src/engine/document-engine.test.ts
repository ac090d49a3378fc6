import { execFileSync } from "node:child_process";
import { PNG } from "pngjs";
import { beforeAll, beforeEach, describe, expect, test, vi } from "vitest";

import { messages } from "../model/messages";
import { DEFAULT_SPLIT_OPTIONS } from "../model/split-options";
import { bytesAccess } from "../pdf/file/byte-source";
import { initDocumentLibrary } from "../pdf/library";
import { openPdfDocument, withHandle } from "../pdf/file/pdf-document";
import { pageSize, renderPage, renderPart } from "../pdf/drawing/preview";
import { planSplit, plannedSizes } from "../pdf/split/split";
import { appendedSplit, saveModeOf, wholeSplit } from "../pdf/split/split-save";
import type { JpegCutterByReference, JpegDecoder, JpegReference } from "../model/jpeg-picture";
import { cutJpeg } from "../imaging/jpeg-cut";
import { hybrid, updatedOnce, withXrefStream } from "../pdf/test-fixtures/awkward-files";
import { decodeJpeg, differing, MOST_PIXELS_ALIKE } from "../pdf/test-fixtures/pictures-alike";
import { CountedFile, SliceReader } from "../pdf/test-fixtures/counted-file";
import { handlesLeftBy } from "../pdf/test-fixtures/handles";
import { writeScratch } from "../pdf/test-fixtures/read-back";
import { renderedPages } from "../pdf/test-fixtures/saved-split";
import { libraryJpegDecoder, overMediaBox, scanPdf, type ScanPage } from "../pdf/test-fixtures/scans";
import { A3_LANDSCAPE, a3Sheets, damagedPdf, encryptedPdf, LETTER, sheetPdf, type SheetPage } from "../pdf/test-fixtures/sheets";
import { DocumentEngine } from "./document-engine";

beforeAll(async () => {
  await initDocumentLibrary();
});

// What the engine answers at once: with bytes in memory it never waits to fetch any.
function now<T>(answer: T | Promise<T>): T {
  if (answer instanceof Promise) throw new Error("answered later");
  return answer;
}

test("the engine opening, sizing, previewing, splitting, saving and releasing leaves no handle to the garbage collector", () => {
  const sourceBytes = sheetPdf([
    { mediaBox: [0, 0, 1190.55, 841.89], annotation: true },
    { mediaBox: [0, 0, 841.89, 1190.55], rotate: 90, userUnit: 1.5, resources: "inherited" },
    { mediaBox: [10, 20, 1200.55, 861.89], cropBox: [15, 25, 1195, 850], blank: true },
  ]);
  const left = handlesLeftBy(() => {
    const engine = new DocumentEngine();
    const opened = now(engine.open(sourceBytes));
    engine.render(opened.document, 1, 0.5);
    engine.pageSizes(opened.document, 1, 2);
    const split = now(engine.split(opened.document, DEFAULT_SPLIT_OPTIONS));
    engine.render(split.document, 1, 0.5);
    engine.save(split.document);
    engine.release(split.document);
    engine.release(opened.document);
  });
  expect(left).toBe(0);
});

// The page asks for a file's first sizes and the previews of its first screen
// right after opening it, and Crop may come as soon as they show; each read of
// the file the library waits for costs a round trip in the window, so what
// these wait for must not grow with the file. The page objects are fetched
// without waiting, each once: the first look's before it, the rest after.
describe("the first look at a file", () => {
  // Scans past the first look and the page's first batch of sizes either way.
  const SHEETS = [40, 80];
  const scans = new Map(SHEETS.map((sheets) => [sheets, scanPdf(Array.from({ length: sheets }, () => ({})))]));

  beforeEach(() => {
    vi.stubGlobal("FileReaderSync", SliceReader);
    return () => vi.unstubAllGlobals();
  });

  const firstScreen = (engine: DocumentEngine, id: number) => [...Array(16).keys()].forEach((index) => engine.render(id, index, 0.25));
  const steps: [name: string, look: (engine: DocumentEngine, id: number) => unknown][] = [
    ["the first preview", (engine, id) => engine.render(id, 0, 0.25)],
    ["the first screen's previews", firstScreen],
    ["the first sheet's gap", (engine, id) => engine.findGap(id, 0)],
    ["the first batch of sizes, then the first preview", async (engine, id) => (await engine.pageSizes(id, 0, 32), engine.render(id, 0, 0.25))],
    ["the first preview, then Crop", (engine, id) => (engine.render(id, 0, 0.25), engine.split(id, DEFAULT_SPLIT_OPTIONS))],
    ["a jump to the middle", (engine, id) => engine.render(id, 30, 0.25)],
  ];
  test.each(steps)("opening a scan and %s wait for as many reads at 80 sheets as at 40", async (_, look) => {
    const [fewer, more] = await Promise.all(
      SHEETS.map(async (sheets) => {
        const file = new CountedFile(bytesAccess(scans.get(sheets)!));
        const engine = new DocumentEngine();
        const opened = await engine.open(file);
        await look(engine, opened.document);
        engine.release(opened.document);
        // The cross-reference table, then each page object once.
        expect(file.readsAhead).toBeLessThanOrEqual(1 + sheets);
        return file.reads;
      }),
    );
    // The library now and then reads the start of a picture again while it
    // draws it, so the counts may differ by a few; finding pages through its
    // table of pages, were the page objects not fetched, would wait for every
    // sheet's page object, 40 more.
    expect(Math.abs(more! - fewer!)).toBeLessThanOrEqual(4);
  });

  const LOOKED = [0, 3, 9, 20, 23, 2];
  const HALVES = [1, 6, 40, 47];
  test.each([
    ["the page objects fetched ahead", false],
    ["every fetch ahead failing", true],
  ])("sizes, previews, the split and its saving are as with the library's table of pages from the start, %s", async (_, failsAhead) => {
    // Sheets told apart by their labels, sizes and turns, so that a page
    // found in the wrong place shows.
    const sheets = Array.from({ length: 24 }, (_, i): SheetPage => ({
      mediaBox: i % 5 === 3 ? LETTER : A3_LANDSCAPE,
      rotate: i % 7 === 2 ? 90 : undefined,
      label: String(i + 1),
    }));
    const bytes = sheetPdf(sheets);
    const engine = new DocumentEngine();
    const file = new CountedFile(bytesAccess(bytes));
    file.failsAhead = failsAhead;
    const opened = await engine.open(file);
    const id = opened.document;
    // In the page's order: sizes first, previews in the first look, then beyond it.
    const sizes = await engine.pageSizes(id, 0, sheets.length);
    const looked: Blob[] = [];
    for (const index of LOOKED) looked.push(await engine.render(id, index, 0.5));
    const split = await engine.split(id, DEFAULT_SPLIT_OPTIONS);
    const halves: Blob[] = [];
    for (const index of HALVES) halves.push(await engine.render(split.document, index, 0.5));
    const saved = engine.save(split.document);
    engine.release(split.document);
    engine.release(id);
    const pictures = await Promise.all([...looked, ...halves].map(async (blob) => new Uint8Array(await blob.arrayBuffer())));

    withHandle(openPdfDocument(bytes), (document) => {
      expect(sizes).toEqual(sheets.map((_, index) => pageSize(document, index)));
      const plan = planSplit(document, DEFAULT_SPLIT_OPTIONS);
      expect(split.pages).toEqual(plannedSizes(plan));
      expect(pictures).toEqual([
        ...LOOKED.map((index) => renderPage(document, index, 0.5, "jpeg")),
        ...HALVES.map((index) => renderPart(document, plan.pages[index]!.sheet, plan.pages[index]!.box, 0.5, "jpeg")),
      ]);
      const mode = saveModeOf(document, bytesAccess(bytes));
      if (!("appended" in saved && "appended" in mode)) throw new Error("a sheet file is saved as an update");
      expect(new Uint8Array(saved.appended)).toEqual(appendedSplit(document, bytes.length, mode.appended, plan));
    });
  });
});

// A file the shell holds has its scanned pages' pictures decoded there (asked
// by where they lie in the file); the engine draws what comes back through the
// library. The previews and the gaps found must be the library's own, and
// every way that road can fail must end on the library's road.

const SCALE = 0.25;
const SHEETS: ScanPage[] = [{}, { picture: "grey" }, { picture: "cmyk" }, { rotate: 90 }, { cropBox: [100, 60, 1000, 800] }];
// Edges a pixel apart move a gap's middle by a step or two of the grey picture (see scanned-page.test.ts).
const GAP_STEPS_APART = 2;

function counting(decode: JpegDecoder): JpegDecoder & { asked: number } {
  const counted = Object.assign(
    async (...args: Parameters<JpegDecoder>) => {
      counted.asked++;
      return decode(...args);
    },
    { asked: 0 },
  );
  return counted;
}

async function apart(a: Blob | Promise<Blob>, b: Blob | Promise<Blob>): Promise<number> {
  const [one, other] = await Promise.all([a, b].map(async (blob) => decodeJpeg(new Uint8Array(await (await blob).arrayBuffer()))));
  return differing(one!, other!);
}

// Each sheet's gap and preview, and the first half of its split, by `engine`.
async function drawn(engine: DocumentEngine, bytes: Uint8Array) {
  const opened = await engine.open(bytes);
  const id = opened.document;
  const sheets = opened.pages.length;
  const gaps = await Promise.all(Array.from({ length: sheets }, (_, sheet) => engine.findGap(id, sheet)));
  const previews = Array.from({ length: sheets }, (_, sheet) => engine.render(id, sheet, SCALE));
  const split = await engine.split(id, DEFAULT_SPLIT_OPTIONS);
  const halves = Array.from({ length: split.pages.length }, (_, page) => engine.render(split.document, page, SCALE));
  await Promise.all([...previews, ...halves]);
  engine.release(split.document);
  engine.release(id);
  return { gaps, pictures: [...previews, ...halves] };
}

describe("scanned pages decoded by the shell", () => {
  // [the file, whether its pictures go to the shell's decoder]
  const FILES: [string, () => Uint8Array, boolean][] = [
    ["scans in a file with a cross-reference table", () => scanPdf(SHEETS), true],
    ["the same after an update, a table pointing back at the first", () => updatedOnce(scanPdf(SHEETS)), true],
    ["a cross-reference stream, with objects in object streams", () => withXrefStream(scanPdf(SHEETS)), true],
    ["the same after an update, a stream pointing back at the first", () => updatedOnce(withXrefStream(scanPdf(SHEETS))), true],
    ["a table that names a cross-reference stream too", () => hybrid(scanPdf(SHEETS)), true],
    ["text beside each picture", () => scanPdf(SHEETS.map((sheet) => ({ ...sheet, contents: `${overMediaBox([0, 0, 1190.55, 841.89])} BT /F1 30 Tf 100 100 Td (Note) Tj ET` }))), false],
  ];

  test.each(FILES)("%s: gaps, previews and halves as the library's", async (_name, make, decoded) => {
    const bytes = make();
    const decoder = counting(libraryJpegDecoder(bytes));
    const [shell, library] = await Promise.all([
      drawn(new DocumentEngine(() => decoder), bytes),
      drawn(new DocumentEngine(), bytes),
    ]);
    expect(decoder.asked > 0).toBe(decoded);
    expect(library.gaps.some((gap) => gap !== null)).toBe(true);
    shell.gaps.forEach((gap, sheet) => {
      const expected = library.gaps[sheet]!;
      if (expected === null) expect(gap, `sheet ${sheet + 1}`).toBeNull();
      else expect(Math.abs(gap! - expected), `sheet ${sheet + 1}`).toBeLessThanOrEqual(GAP_STEPS_APART);
    });
    for (const [i, picture] of shell.pictures.entries()) {
      expect(await apart(picture, library.pictures[i]!), `picture ${i + 1}`).toBeLessThan(MOST_PIXELS_ALIKE);
    }
  }, 120_000);

  test("a decoder that declines, fails or is gone leaves every picture to the library, unchanged", async () => {
    const bytes = scanPdf(SHEETS.slice(0, 2));
    const library = await drawn(new DocumentEngine(), bytes);
    const failing: JpegDecoder[] = [
      async () => null,
      async () => {
        throw new TypeError("Failed to fetch");
      },
      () => {
        throw new Error("no decoder");
      },
    ];
    for (const decode of failing) {
      const decoder = counting(decode);
      const shell = await drawn(new DocumentEngine(() => decoder), bytes);
      expect(decoder.asked).toBeGreaterThan(0);
      expect(shell.gaps).toEqual(library.gaps);
      for (const [i, picture] of shell.pictures.entries()) {
        expect(new Uint8Array(await (await picture).arrayBuffer())).toEqual(new Uint8Array(await (await library.pictures[i]!).arrayBuffer()));
      }
    }
  }, 120_000);

  test("a chosen file, whose decoder the shell is asked for first, has it once known, or the library", async () => {
    const bytes = scanPdf(SHEETS.slice(0, 2));
    const library = await drawn(new DocumentEngine(), bytes);
    const decoder = counting(libraryJpegDecoder(bytes));
    const known = await drawn(new DocumentEngine(() => Promise.resolve(decoder)), bytes);
    expect(decoder.asked).toBeGreaterThan(0);
    known.gaps.forEach((gap, sheet) => expect(Math.abs(gap! - library.gaps[sheet]!)).toBeLessThanOrEqual(GAP_STEPS_APART));
    const unknown = await drawn(new DocumentEngine(() => Promise.resolve(null)), bytes);
    expect(unknown.gaps).toEqual(library.gaps);
  }, 120_000);
});

// The widths of the file's pictures, page by page, as poppler lists them.
function pictureWidths(bytes: Uint8Array): number[] {
  const listed = execFileSync("pdfimages", ["-list", writeScratch(bytes)], { encoding: "utf8" });
  return listed.split("\n").slice(2).filter(Boolean).map((line) => Number(line.trim().split(/\s+/)[3]));
}

describe("saving", () => {
  const split = async (engine: DocumentEngine, bytes: Uint8Array) =>
    (await engine.split((await engine.open(bytes)).document, DEFAULT_SPLIT_OPTIONS)).document;

  test.each([
    ["a file saved as an update", () => withXrefStream(a3Sheets(2))],
    ["a file written whole", damagedPdf],
  ])("with hidden content kept, %s is saved byte for byte as before", async (_, make) => {
    const bytes = make();
    const before = withHandle(openPdfDocument(bytes), (document) => {
      const plan = planSplit(document);
      const mode = saveModeOf(document, bytesAccess(bytes));
      return "appended" in mode ? appendedSplit(document, bytes.length, mode.appended, plan) : wholeSplit(bytes, plan);
    });
    const engine = new DocumentEngine();
    const id = await split(engine, bytes);
    for (const options of [undefined, { removeHiddenContent: false }]) {
      const saved = now(engine.save(id, options));
      expect(new Uint8Array("appended" in saved ? saved.appended : "whole" in saved ? saved.whole : new ArrayBuffer(0))).toEqual(before);
    }
  });

  test("without hidden content, the file goes to the report in pieces with the progress, and the answer is its length", async () => {
    const bytes = a3Sheets(2);
    const engine = new DocumentEngine();
    const id = await split(engine, bytes);
    const heard: (number | string)[] = [];
    const saved = await engine.save(id, { removeHiddenContent: true }, {
      signal: new AbortController().signal,
      piece: (piece) => heard.push(piece.byteLength),
      progress: ({ done, total }) => heard.push(`${done} of ${total}`),
    });
    const pieces = heard.filter((item): item is number => typeof item === "number");
    expect(saved).toEqual({ wholeInPieces: pieces.reduce((sum, length) => sum + length, 0) });
    expect(heard.filter((item) => typeof item === "string")).toEqual(["1 of 4", "2 of 4", "3 of 4", "4 of 4"]);
  });

  const CUT_SCANS: [string, (bytes: Uint8Array) => Uint8Array][] = [
    ["a cross-reference table", (bytes) => bytes],
    ["a cross-reference stream", withXrefStream],
  ];
  test.each(CUT_SCANS)("without hidden content, a scan's pictures (%s) are cut by the shell by reference, and in the page where it gives no cut", async (_name, make) => {
    const bytes = make(scanPdf([{ coding: "baseline" }, { coding: "baseline" }, { coding: "baseline" }]));
    const text = new TextDecoder("latin1").decode(bytes);
    const save = async (cutter: JpegCutterByReference) => {
      const engine = new DocumentEngine(undefined, () => cutter);
      const id = await split(engine, bytes);
      const pieces: Uint8Array[] = [];
      await engine.save(id, { removeHiddenContent: true }, {
        signal: new AbortController().signal,
        piece: (piece) => void pieces.push(new Uint8Array(piece)),
        progress: () => undefined,
      });
      return Buffer.concat(pieces);
    };
    const asked: JpegReference[] = [];
    // The shell's cut is the page's own, made from the bytes it finds where the reference points.
    const byShell = await save(async (reference, wanted) => {
      asked.push(reference);
      const stream = text.indexOf("stream\n", reference.at) + "stream\n".length;
      expect(text.slice(reference.at)).toMatch(new RegExp(`^${reference.object} 0 obj`));
      return cutJpeg(bytes.subarray(stream, stream + reference.length), wanted);
    });
    expect(asked).toHaveLength(6);
    const inPage = await save(async () => undefined);
    // Cuts answered later may number the objects otherwise; the pages are the same.
    expect(renderedPages(byShell)).toEqual(renderedPages(inPage));
    // Each half's picture is its half of the sheet's and at most one block of 16 pixels more.
    const whole = pictureWidths(await save(async () => null));
    const halves = pictureWidths(inPage);
    expect(halves).toHaveLength(6);
    halves.forEach((width, i) => expect(width - whole[i]! / 2, `picture ${i + 1}`).toBeLessThanOrEqual(16));
  });
});

// Files that cannot be opened, and what the user is told of each.
const text = (words: string) => new TextEncoder().encode(words);
const tinyPng = () => {
  const png = new PNG({ width: 2, height: 2 });
  png.data.fill(200);
  return PNG.sync.write(png);
};
// A file that was chosen and then deleted: the browser gives it, but every read fails.
const deletedFile = () => {
  const file = new File([a3Sheets(1) as Uint8Array<ArrayBuffer>], "gone.pdf");
  Object.defineProperty(file, "slice", {
    value: () => {
      throw new DOMException("A requested file or directory could not be found", "NotFoundError");
    },
  });
  return file;
};
// The library's own words for these say nothing to a person ("no objects
// found", "invalid key in dict"): each file gets ours for its kind.
const cases: { name: string; file: () => Uint8Array | File; reason: string }[] = [
  { name: "a text file", file: () => text("Meeting notes\nnothing to see here\n"), reason: messages.notPdf },
  { name: "an empty file", file: () => new Uint8Array(0), reason: messages.emptyFile },
  { name: "a PDF cut off after 300 bytes", file: () => a3Sheets(3).slice(0, 300), reason: messages.damagedFile },
  { name: "a PNG picture", file: tinyPng, reason: messages.notPdf },
  { name: "a file deleted after it was chosen", file: deletedFile, reason: messages.fileGone },
  { name: "a PDF that needs a password", file: () => encryptedPdf("user-secret"), reason: messages.passwordProtected },
];

test.each(cases)("$name fails to open with our words, the library's in the console", async ({ file, reason }) => {
  const console = vi.spyOn(globalThis.console, "warn").mockImplementation(() => {});
  const engine = new DocumentEngine();
  await expect(Promise.resolve().then(() => engine.open(file()))).rejects.toThrowError(new Error(reason));
  // Where the library spoke, its words went to the console, with ours.
  for (const [said] of console.mock.calls) expect(String(said)).toContain(reason);
  console.mockRestore();
});

describe("blank halves", () => {
  test("a split's halves are judged from their sheet's grey picture: ink on a drawn sheet, none on an empty one", async () => {
    const engine = new DocumentEngine();
    const opened = await engine.open(sheetPdf([{ mediaBox: A3_LANDSCAPE, label: "1" }, { mediaBox: A3_LANDSCAPE, blank: true }]));
    const split = await engine.split(opened.document, DEFAULT_SPLIT_OPTIONS);
    const judged = await Promise.all(split.pages.map((_, page) => engine.isBlankPage(split.document, page)));
    expect(judged).toEqual([false, false, true, true]);
    expect(() => engine.isBlankPage(opened.document, 0), "only a split's pages").toThrow();
    engine.release(split.document);
    engine.release(opened.document);
  });

  test("text or drawings too small or light for the grey picture still count; invisible text and white paint do not", async () => {
    const engine = new DocumentEngine();
    const contents = [
      // Left half: the invisible layer of a scan, and a white rectangle.
      "BT 3 Tr /F1 12 Tf 100 400 Td (invisible words) Tj ET",
      "1 g 150 300 200 200 re f",
      // Right half: a footnote digit 1.5 mm tall in light grey.
      "BT 0 Tr /F1 4 Tf 0.75 g 900 300 Td (1) Tj ET",
    ].join("\n");
    const opened = await engine.open(scanPdf([{ contents }]));
    const split = await engine.split(opened.document, DEFAULT_SPLIT_OPTIONS);
    const judged = await Promise.all(split.pages.map((_, page) => engine.isBlankPage(split.document, page)));
    expect(judged).toEqual([true, false]);
    engine.release(split.document);
    engine.release(opened.document);
  });
});
