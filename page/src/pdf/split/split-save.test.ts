import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { bytesAccess } from "../file/byte-source";
import { initDocumentLibrary, mupdf } from "../library";
import { openPdfDocument, withHandle } from "../file/pdf-document";
import { saveModeOf } from "./split-save";
import { DEFAULT_SPLIT_OPTIONS } from "../../model/split-options";
import { hybrid, laterGenerations, linearized, untypedXrefStream, updatedOnce, withXrefStream } from "../test-fixtures/awkward-files";
import { navigation, pdfinfoPages, qpdfCheck } from "../test-fixtures/read-back";
import { bothSaves, renderedPages, savedSplit } from "../test-fixtures/saved-split";
import { scanPdf } from "../test-fixtures/scans";
import { a3Sheets, damagedPdf, encryptedPdf, navigationPdf } from "../test-fixtures/sheets";

beforeAll(async () => {
  await initDocumentLibrary();
});

afterEach(() => {
  vi.restoreAllMocks();
});

const modeOf = (bytes: Uint8Array) => withHandle(openPdfDocument(bytes), (document) => saveModeOf(document, bytesAccess(bytes)));

// The kind of the section a file's last startxref names.
const lastSectionKind = (bytes: Uint8Array) => {
  const mode = modeOf(bytes);
  return "appended" in mode ? mode.appended.kind : null;
};

const pageCount = (bytes: Uint8Array) => withHandle(openPdfDocument(bytes), (document) => document.countPages());

const cannotAdd = () => vi.spyOn(mupdf.PDFDocument.prototype, "canBeSavedIncrementally").mockReturnValue(false);

// Every file is split and saved both ways (savedSplit: qpdf --check passes on
// both, the appended save starts with the file's own bytes, and the library
// draws both alike); poppler must then see the same pages in both.
describe("the split saved after the file's own bytes, or written whole", () => {
  test.each<[string, () => Uint8Array, { appended: "table" | "stream" } | { whole: RegExp }, (() => void)?]>([
    ["one cross-reference table", () => a3Sheets(3), { appended: "table" }],
    ["one cross-reference stream", () => withXrefStream(a3Sheets(3)), { appended: "stream" }],
    ["a file updated once: a chain of tables", () => updatedOnce(a3Sheets(2)), { appended: "table" }],
    ["a file updated once after a stream: a stream with /Prev", () => updatedOnce(withXrefStream(a3Sheets(2))), { appended: "stream" }],
    ["a hybrid file, its table naming a stream with /XRefStm", () => hybrid(a3Sheets(2)), { appended: "table" }],
    ["a linearized file", () => linearized(a3Sheets(3)), { appended: "table" }],
    ["a linearized file with object streams", () => linearized(withXrefStream(a3Sheets(3))), { appended: "stream" }],
    ["objects at generations above 0, the catalog rewritten", () => laterGenerations(a3Sheets(2), 7), { appended: "table" }],
    // The halves share the sheet's resources written in the page itself,
    // which the whole file's renumbering must not reach twice.
    ["generations above 0, a scan's resources in its page", () => laterGenerations(scanPdf([{ picture: "rgb" }]), 4), { appended: "table" }],
    ["a file that needed repair", damagedPdf, { whole: /repair/ }],
    ["an encrypted file", () => encryptedPdf(""), { whole: /encrypted/ }],
    ["a file the library cannot add to", () => a3Sheets(2), { whole: /cannot add/ }, cannotAdd],
    ["a file whose last section's kind cannot be told", () => untypedXrefStream(a3Sheets(2)), { whole: /section was not found/ }],
  ])("%s", (_, make, expected, arrange) => {
    const bytes = make();
    arrange?.();
    const mode = modeOf(bytes);
    if ("whole" in expected) {
      expect("whole" in mode ? mode.whole : "appended").toMatch(expected.whole);
      const { appended, whole } = bothSaves(bytes);
      expect(appended).toBeNull();
      const check = qpdfCheck(whole);
      expect(check.status, check.output).toBe(0);
      expect(pdfinfoPages(whole)).toHaveLength(2 * pageCount(bytes));
      return;
    }
    expect(lastSectionKind(bytes)).toBe(expected.appended);
    const saved = savedSplit(bytes);
    const update = new TextDecoder("latin1").decode(saved.subarray(bytes.byteLength));
    expect(update.slice(0, update.lastIndexOf("startxref"))).toContain(expected.appended === "table" ? "xref" : "/XRef");
    expect(update).toMatch(new RegExp(`/Prev ${"appended" in mode ? mode.appended.startxref : -1}\\b`));
    const pages = pdfinfoPages(saved);
    expect(pages).toHaveLength(2 * pageCount(bytes));
    expect(pages).toEqual(pdfinfoPages(bothSaves(bytes).whole));
  });

  test("a file that does not end with a line break still gets its objects on lines of their own", () => {
    const bytes = a3Sheets(1);
    const trimmed = bytes.subarray(0, bytes.byteLength - 1);
    expect(renderedPages(savedSplit(trimmed))).toHaveLength(2);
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
        openAction: 3,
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
        openAction: 2,
        links: [[{ parent: 0, uri: "https://example.org/" }], [{ parent: 1, to: 2 }], [], []],
      },
    ],
  ] as const)("%s", (_, options, expected) => {
    const saved = savedSplit(navigationPdf(), { ...DEFAULT_SPLIT_OPTIONS, ...options });
    const read = navigation(saved);
    expect(read.outline).toEqual(expected.outline);
    expect(read.named).toEqual(expected.named);
    expect(read.openAction).toBe(expected.openAction);
    expect(read.links).toEqual(expected.links);
    // A range starts at the first half of the sheet it started at.
    expect(read.labels).toEqual(["i", "ii", "5", "6"]);
  });
});
