import { beforeAll, describe, expect, test } from "vitest";

import { messages } from "../../model/messages";
import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../../model/split-options";
import type { PartOfSheet } from "../../model/part-of-sheet";
import { initDocumentLibrary } from "../library";
import { openPdfDocument, withHandle } from "../file/pdf-document";
import { bytesAccess } from "../file/byte-source";
import { navigation, qpdfCheck, qpdfJson, boxOf, streamText, type Navigation } from "../test-fixtures/read-back";
import { navigationPdf } from "../test-fixtures/sheets";
import { planSplit } from "./split";
import { withPagesLeftOut } from "./left-out";
import { appendedSplit, saveModeOf, wholeSplit } from "./split-save";

beforeAll(async () => {
  await initDocumentLibrary();
});

// Both saves of the split with some sheets kept whole and some parts left
// out, each checked by qpdf; the appended one is handed back, and the whole
// one must lead readers to the same places.
function saved(options: Partial<SplitOptions>, leftOut: PartOfSheet[]): Uint8Array {
  const bytes = navigationPdf();
  return withHandle(openPdfDocument(bytes), (document) => {
    const plan = withPagesLeftOut(planSplit(document, { ...DEFAULT_SPLIT_OPTIONS, ...options }), leftOut);
    const mode = saveModeOf(document, bytesAccess(bytes));
    if (!("appended" in mode)) throw new Error("the fixture is saved as an update");
    const update = appendedSplit(document, bytes.byteLength, mode.appended, plan);
    // The file's own bytes come first, unchanged, and the update holds no picture: nothing is drawn anew.
    expect(new TextDecoder("latin1").decode(update)).not.toMatch(/\/(Image|XObject)\b/);
    const appended = new Uint8Array(bytes.byteLength + update.byteLength);
    appended.set(bytes);
    appended.set(update, bytes.byteLength);
    const whole = wholeSplit(bytes, plan);
    for (const file of [appended, whole]) {
      const check = qpdfCheck(file);
      expect(check.status, check.output).toBe(0);
    }
    expect(navigation(whole)).toEqual(navigation(appended));
    return appended;
  });
}

// Each page as its sheet's label ("1", "2") and what of it it shows: L, R or W (whole).
function pages(file: Uint8Array): string[] {
  return qpdfJson(file).pages.map((page) => {
    const sheet = /\((\w)L\)/.exec(streamText(file, page.dict["/Contents"] as string))?.[1];
    const crop = boxOf(page, "CropBox");
    if (boxOf(page, "TrimBox") === undefined) return `${sheet}W`;
    return `${sheet}${crop?.[0] === 0 ? "L" : "R"}`;
  });
}

// The fixture's two sheets and where readers are led on them: bookmarks to
// 1R, 2L, 2 (whole) and 2R (by name); a link on 1L to 2R and one on 1R to
// the web; labels i, ii from sheet 1 and 5 on from sheet 2.
const cases: {
  name: string;
  options?: Partial<SplitOptions>;
  leftOut?: PartOfSheet[];
  pages: string[];
  led: Pick<Navigation, "outline" | "links" | "labels">;
}[] = [
  {
    name: "nothing chosen",
    pages: ["1L", "1R", "2L", "2R"],
    led: {
      outline: { "sheet 1 right": 1, "sheet 2 left": 2, "sheet 2 whole": 2, "by name": 3 },
      links: [[{ parent: 0, to: 3 }], [{ parent: 1, uri: "https://example.org/" }], [], []],
      labels: ["i", "ii", "5", "6"],
    },
  },
  {
    name: "sheet 2 kept whole",
    options: { sheetsKeptWhole: [1] },
    pages: ["1L", "1R", "2W"],
    led: {
      outline: { "sheet 1 right": 1, "sheet 2 left": 2, "sheet 2 whole": 2, "by name": 2 },
      links: [[{ parent: 0, to: 2 }], [{ parent: 1, uri: "https://example.org/" }], []],
      labels: ["i", "ii", "5"],
    },
  },
  {
    name: "both sheets kept whole, right to left",
    options: { sheetsKeptWhole: [0, 1], readingOrder: "right-to-left" },
    pages: ["1W", "2W"],
    led: {
      outline: { "sheet 1 right": 0, "sheet 2 left": 1, "sheet 2 whole": 1, "by name": 1 },
      links: [[{ parent: 0, to: 1 }, { parent: 0, uri: "https://example.org/" }], []],
      labels: ["i", "5"],
    },
  },
  {
    name: "1R left out: what led there leads to 2L",
    leftOut: [{ sheet: 0, part: "right" }],
    pages: ["1L", "2L", "2R"],
    led: {
      outline: { "sheet 1 right": 1, "sheet 2 left": 1, "sheet 2 whole": 1, "by name": 2 },
      // The link on the half left out goes with it.
      links: [[{ parent: 0, to: 2 }], [], []],
      labels: ["i", "5", "6"],
    },
  },
  {
    name: "2L left out, right to left: what led there leads to the next page, 2R's place after it",
    options: { readingOrder: "right-to-left" },
    leftOut: [{ sheet: 1, part: "left" }],
    pages: ["1R", "1L", "2R"],
    led: {
      outline: { "sheet 1 right": 0, "sheet 2 left": 2, "sheet 2 whole": 2, "by name": 2 },
      links: [[{ parent: 0, uri: "https://example.org/" }], [{ parent: 1, to: 2 }], []],
      labels: ["i", "ii", "5"],
    },
  },
  {
    name: "all of sheet 2 left out: the last page kept stands in, and its labels go",
    leftOut: [
      { sheet: 1, part: "left" },
      { sheet: 1, part: "right" },
    ],
    pages: ["1L", "1R"],
    led: {
      outline: { "sheet 1 right": 1, "sheet 2 left": 1, "sheet 2 whole": 1, "by name": 1 },
      links: [[{ parent: 0, to: 1 }], [{ parent: 1, uri: "https://example.org/" }]],
      labels: ["i", "ii"],
    },
  },
];

describe("sheets kept whole and pages left out", () => {
  test.each(cases)("$name", ({ options = {}, leftOut = [], pages: expected, led }) => {
    const file = saved(options, leftOut);
    expect(pages(file)).toEqual(expected);
    const read = navigation(file);
    expect(read.outline).toEqual(led.outline);
    expect(read.links).toEqual(led.links);
    expect(read.labels).toEqual(led.labels);
  });

  test("nothing chosen is byte for byte the plain split", () => {
    const bytes = navigationPdf();
    withHandle(openPdfDocument(bytes), (document) => {
      const mode = saveModeOf(document, bytesAccess(bytes));
      if (!("appended" in mode)) throw new Error("the fixture is saved as an update");
      const plain = planSplit(document, DEFAULT_SPLIT_OPTIONS);
      const chosen = withPagesLeftOut(planSplit(document, { ...DEFAULT_SPLIT_OPTIONS, sheetsKeptWhole: [] }), []);
      expect(appendedSplit(document, bytes.byteLength, mode.appended, chosen)).toEqual(
        appendedSplit(document, bytes.byteLength, mode.appended, plain),
      );
    });
  });

  test("leaving out every page is refused, not saved as a file of no pages", () => {
    withHandle(openPdfDocument(navigationPdf()), (document) => {
      const plan = planSplit(document, { ...DEFAULT_SPLIT_OPTIONS, sheetsKeptWhole: [0, 1] });
      expect(() => withPagesLeftOut(plan, [{ sheet: 0, part: "whole" }, { sheet: 1, part: "whole" }])).toThrow(messages.everyPageBlank);
    });
  });
});
