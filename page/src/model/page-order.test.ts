import { describe, expect, test } from "vitest";

import { messages } from "./messages";
import {
  pageOrder,
  type OrderOptions,
  type OutputPage,
} from "./page-order";

// A result page written as its sheet counted from 1 and L, R or W (whole).
const written = (order: OutputPage[]) =>
  order.map(({ sheet, part }) => `${sheet + 1}${{ left: "L", right: "R", whole: "W" }[part]}`).join(" ");

const LTR: OrderOptions = { readingOrder: "left-to-right", keepSinglePages: false, booklet: false };
const RTL: OrderOptions = { ...LTR, readingOrder: "right-to-left" };
const KEEP = { keepSinglePages: true };
const BOOKLET = { booklet: true };

// Sheets given as a string: "2" a two-page sheet, "1" a single page.
const singlesOf = (sheets: string) => [...sheets].map((kind) => kind === "1");

const cases: [name: string, options: OrderOptions, sheets: string, expected: string][] = [
  ["no sheets give no pages", LTR, "", ""],
  ["one sheet: left, then right", LTR, "2", "1L 1R"],
  ["two sheets", LTR, "22", "1L 1R 2L 2R"],
  ["three sheets", LTR, "222", "1L 1R 2L 2R 3L 3R"],
  ["right to left: the right half first on every sheet", RTL, "222", "1R 1L 2R 2L 3R 3L"],
  ["single pages are cut like any other unless kept", LTR, "121", "1L 1R 2L 2R 3L 3R"],
  ["kept singles pass whole where they stand", { ...LTR, ...KEEP }, "1221", "1W 2L 2R 3L 3R 4W"],
  ["kept singles in the middle too, without the booklet", { ...RTL, ...KEEP }, "212", "1R 1L 2W 3R 3L"],
  // Sides 8,1 / 2,7 / 6,3 / 4,5 scanned in that order.
  ["a booklet of 8 halves", { ...LTR, ...BOOKLET }, "2222", "1R 2L 3R 4L 4R 3L 2R 1L"],
  ["a booklet of 4 halves", { ...LTR, ...BOOKLET }, "22", "1R 2L 2R 1L"],
  ["a right-to-left booklet swaps the halves of each side", { ...RTL, ...BOOKLET }, "2222", "1L 2R 3L 4R 4L 3R 2L 1R"],
  ["a booklet of no sheets is empty", { ...LTR, ...BOOKLET }, "", ""],
  ["singles are counted as halves when not kept", { ...LTR, ...BOOKLET }, "12", "1R 2L 2R 1L"],
  ["kept singles at the start and end stay out of the booklet", { ...LTR, ...KEEP, ...BOOKLET }, "1122221",
    "1W 2W 3R 4L 5R 6L 6R 5L 4R 3L 7W"],
  ["a booklet of kept singles only", { ...LTR, ...KEEP, ...BOOKLET }, "11", "1W 2W"],
  ["single flags are ignored unless singles are kept", { ...LTR, ...BOOKLET }, "1111", "1R 2L 3R 4L 4R 3L 2R 1L"],
];

describe("the result's page order", () => {
  test.each(cases)("%s", (_, options, sheets, expected) => {
    expect(written(pageOrder(sheets.length, options, singlesOf(sheets)))).toBe(expected);
  });

  const refusals: [name: string, options: OrderOptions, sheets: string, message: string][] = [
    ["a booklet of 2 halves", { ...LTR, ...BOOKLET }, "2", messages.bookletNeedsMultipleOfFour],
    ["a booklet of 6 halves", { ...RTL, ...BOOKLET }, "222", messages.bookletNeedsMultipleOfFour],
    ["6 halves between kept covers", { ...LTR, ...KEEP, ...BOOKLET }, "12221", messages.bookletNeedsMultipleOfFour],
    ["a kept single between two-page sheets", { ...LTR, ...KEEP, ...BOOKLET }, "21222", messages.bookletSingleInTheMiddle],
  ];
  test.each(refusals)("refused: %s", (_, options, sheets, message) => {
    expect(() => pageOrder(sheets.length, options, singlesOf(sheets))).toThrowError(message);
  });

  test("the refusal reads as the user is meant to see it", () => {
    expect(messages.bookletNeedsMultipleOfFour).toBe("a booklet needs a multiple of 4 pages");
  });
});
