import { spawnSync } from "node:child_process";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";

import { bytesJoined } from "../../model/bytes-joined";
import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../../model/split-options";
import { bytesAccess } from "../file/byte-source";
import { HiddenContentRemover } from "./hidden-content";
import { pageJpegCutter, saveWithoutHiddenContent, type PieceSteps } from "./hidden-content-save";
import { initDocumentLibrary } from "../library";
import { openPdfDocument, withHandle } from "../file/pdf-document";
import { planSplit } from "../split/split";
import { wholeSplit } from "../split/split-save";
import { pdfinfoPages, pageObjectCount, qpdfCheck, writeScratch } from "../test-fixtures/read-back";
import { renderedPages } from "../test-fixtures/saved-split";
import { withXrefStream } from "../test-fixtures/awkward-files";
import { A3_LANDSCAPE, a3Sheets, damagedPdf, encryptedPdf, LETTER, sheetPdf } from "../test-fixtures/sheets";

beforeAll(async () => {
  await initDocumentLibrary();
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** Steps that keep the pieces and the progress, aborted after `stop` pages. */
function recorder(stop = Infinity) {
  const controller = new AbortController();
  const pieces: Uint8Array[] = [];
  const progress: { done: number; total: number }[] = [];
  const steps: PieceSteps = {
    signal: controller.signal,
    piece: (bytes) => void pieces.push(bytes),
    progress: (step) => {
      progress.push(step);
      if (progress.length >= stop) controller.abort();
    },
  };
  const file = () => bytesJoined(pieces);
  return { steps, progress, file };
}

const planOf = (bytes: Uint8Array, options: SplitOptions) => withHandle(openPdfDocument(bytes), (document) => planSplit(document, options));


describe("a split saved without hidden content", () => {
  test.each([
    ["a file otherwise saved as an update, a page kept whole among the sheets", () => sheetPdf([{ mediaBox: A3_LANDSCAPE }, { mediaBox: LETTER }, { mediaBox: A3_LANDSCAPE }])],
    ["a file of object streams, a page kept whole among the sheets, written with object streams again", () => withXrefStream(sheetPdf([{ mediaBox: A3_LANDSCAPE }, { mediaBox: LETTER }, { mediaBox: A3_LANDSCAPE }]))],
    ["a file that needed repair", damagedPdf],
    ["an encrypted file, written in the library and still encrypted", () => encryptedPdf("")],
  ])("%s: the pieces make the file, each half's content taken out just before it is written", async (name, make) => {
    const bytes = make();
    const options = { ...DEFAULT_SPLIT_OPTIONS, keepSinglePages: true };
    const removed: number[] = [];
    const released: number[] = [];
    vi.spyOn(HiddenContentRemover.prototype, "removeFrom").mockImplementation(async (index) => void removed.push(index));
    vi.spyOn(HiddenContentRemover.prototype, "release").mockImplementation((index) => void released.push(index));
    const { steps, progress, file } = recorder();
    const written = await saveWithoutHiddenContent(bytesAccess(bytes), planOf(bytes, options), pageJpegCutter, steps);
    const saved = file();
    expect(written).toBe(saved.byteLength);
    const check = qpdfCheck(saved);
    expect(check.status, check.output).toBe(0);
    const today = wholeSplit(bytes, planOf(bytes, options));
    expect(pdfinfoPages(saved)).toEqual(pdfinfoPages(today));
    expect(renderedPages(saved)).toEqual(renderedPages(today));
    const total = pdfinfoPages(today).length;
    expect(progress).toEqual(Array.from({ length: total }, (_, index) => ({ done: index + 1, total })));
    // The page kept whole (the second sheet, third in the result) has nothing hidden.
    expect(removed).toEqual([...Array(total).keys()].filter((index) => !(name.includes("kept whole") && index === 2)));
    expect(released.sort((a, b) => a - b)).toEqual([...Array(total).keys()]);
    // Nothing of the sheets' pages is left.
    expect(pageObjectCount(saved)).toBe(total);
    const encrypted = spawnSync("qpdf", ["--is-encrypted", writeScratch(saved)]).status === 0;
    expect(encrypted).toBe(name.includes("encrypted"));
    // Only a file that kept its objects in object streams does so again.
    const xref = spawnSync("qpdf", ["--show-xref", writeScratch(saved)], { encoding: "utf8" }).stdout;
    expect(/: compressed;/.test(xref)).toBe(name.includes("object streams"));
  });

  test("a save abandoned part of the way stops between pages", async () => {
    const bytes = a3Sheets(3);
    const { steps, progress } = recorder(2);
    const saving = saveWithoutHiddenContent(bytesAccess(bytes), planOf(bytes, DEFAULT_SPLIT_OPTIONS), pageJpegCutter, steps);
    await expect(saving).rejects.toMatchObject({ name: "AbortError" });
    expect(progress).toHaveLength(2);
  });
});
