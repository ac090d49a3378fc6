import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { beforeAll, describe, expect, test } from "vitest";
import { bytesAccess } from "./byte-source";
import { initDocumentLibrary } from "./library";
import { openPdfDocument, withHandle } from "./pdf-document";
import { saveModeOf } from "./split-save";
import { DEFAULT_SPLIT_OPTIONS } from "../model/split-options";
import { navigation, pdfinfoPages, writeScratch } from "./test-fixtures/read-back";
import { bothSaves, renderedPages, savedSplit } from "./test-fixtures/saved-split";
import { a3Sheets, damagedPdf, encryptedPdf, navigationPdf } from "./test-fixtures/sheets";

beforeAll(async () => {
  await initDocumentLibrary();
});

const modeOf = (bytes: Uint8Array) => withHandle(openPdfDocument(bytes), (document) => saveModeOf(document, bytesAccess(bytes)));

// qpdf rewrites a file with its last cross-reference section as a stream.
function withXrefStream(bytes: Uint8Array): Uint8Array {
  const output = `${writeScratch(bytes)}.streams.pdf`;
  execFileSync("qpdf", ["--object-streams=generate", writeScratch(bytes), output]);
  return new Uint8Array(readFileSync(output));
}

describe("the split saved after the file's own bytes", () => {
  test.each([
    ["a cross-reference table", a3Sheets(3), "xref"],
    ["a cross-reference stream", withXrefStream(a3Sheets(3)), "/XRef"],
  ])("after %s, ends in a section of the same kind that poppler reads like the whole save", (_, bytes, kind) => {
    const mode = modeOf(bytes);
    expect(mode).toMatchObject({ appended: {} });
    const saved = savedSplit(bytes);
    const update = new TextDecoder("latin1").decode(saved.subarray(bytes.byteLength));
    const lastSection = update.slice(0, update.lastIndexOf("startxref"));
    expect(lastSection).toContain(kind);
    expect(update).toMatch(new RegExp(`/Prev ${"appended" in mode ? mode.appended.startxref : -1}\\b`));
    expect(pdfinfoPages(saved)).toHaveLength(6);
    // pdftoppm draws the halves: the output is no file only the library reads.
    const pngs = execFileSync("pdftoppm", ["-r", "9", "-png", writeScratch(saved)], { maxBuffer: 1 << 24 });
    expect(pngs.byteLength).toBeGreaterThan(0);
  });

  test("a file that does not end with a line break still gets its objects on lines of their own", () => {
    const bytes = a3Sheets(1);
    const trimmed = bytes.subarray(0, bytes.byteLength - 1);
    expect(renderedPages(savedSplit(trimmed))).toHaveLength(2);
  });
});

describe("files that are written whole", () => {
  test.each([
    ["one that needed repair", damagedPdf(), /repair/],
    ["an encrypted one", encryptedPdf(""), /encrypted/],
  ])("%s", (_, bytes, reason) => {
    const mode = modeOf(bytes);
    expect("whole" in mode ? mode.whole : "appended").toMatch(reason);
    const { appended, whole } = bothSaves(bytes);
    expect(appended).toBeNull();
    expect(pdfinfoPages(whole)).toHaveLength(2);
  });
});

describe("bookmarks, named destinations, links and page labels follow the halves", () => {
  test.each([
    [
      "left to right",
      {},
      {
        // Halves: 0 = 1L, 1 = 1R, 2 = 2L, 3 = 2R.
        outline: { "sheet 1 right": 1, "sheet 2 left": 2, "sheet 2 whole": 2, "by name": 3 },
        named: { chapter: 3, old: 0 },
        links: [[{ parent: 0, to: 3 }], [{ parent: 1, uri: "https://example.org/" }], [], []],
      },
    ],
    [
      "right to left",
      { readingOrder: "right-to-left" },
      {
        // Halves: 0 = 1R, 1 = 1L, 2 = 2R, 3 = 2L.
        outline: { "sheet 1 right": 0, "sheet 2 left": 3, "sheet 2 whole": 2, "by name": 2 },
        named: { chapter: 2, old: 0 },
        links: [[{ parent: 0, uri: "https://example.org/" }], [{ parent: 1, to: 2 }], [], []],
      },
    ],
  ] as const)("%s", (_, options, expected) => {
    const saved = savedSplit(navigationPdf(), { ...DEFAULT_SPLIT_OPTIONS, ...options });
    const read = navigation(saved);
    expect(read.outline).toEqual(expected.outline);
    expect(read.named).toEqual(expected.named);
    expect(read.links).toEqual(expected.links);
    // A range starts at the first half of the sheet it started at.
    expect(read.labels).toEqual(["i", "ii", "5", "6"]);
  });
});
