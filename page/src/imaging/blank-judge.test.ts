import { describe, expect, test } from "vitest";

import { judgeBlank } from "./blank-judge";
import { MANUAL_PAGES, scannedSheet, type ManualPage, type ScannedSheet } from "../pdf/test-fixtures/scanner-sheets";
import { BLANK_KINDS, INKED_KINDS, PIXELS_PER_MM, generatedHalf, randomFrom, type HalfKind } from "./blank-halves.fixture";

// The judge's weights were set on halves made from seed 1; it is held to
// halves made from another seed, which they were not set on.
const HELD_OUT_SEED = 2;
const HALVES_OF_EACH_KIND = 30;

describe("a half is blank when it holds no ink", () => {
  const random = randomFrom(HELD_OUT_SEED);
  const cases: { kind: HalfKind; blank: boolean }[] = [
    ...BLANK_KINDS.map((kind) => ({ kind, blank: true })),
    ...INKED_KINDS.map((kind) => ({ kind, blank: false })),
  ];
  test.each(cases)("$kind: blank $blank", ({ kind, blank }) => {
    const verdicts = Array.from({ length: HALVES_OF_EACH_KIND }, () => {
      const half = generatedHalf(kind, random);
      return judgeBlank(half, PIXELS_PER_MM, { x0: 0, y0: 0, x1: half.width, y1: half.height }).blank;
    });
    expect(verdicts.filter((verdict) => verdict !== blank)).toEqual([]);
  });

  test("only the region asked about counts: a mark on the other half does not", () => {
    const random = randomFrom(HELD_OUT_SEED + 100);
    const [paper, word] = [generatedHalf("paper", random), generatedHalf("one word", random)];
    // The two halves side by side, as on the sheet.
    const width = paper.width + word.width;
    const pixels = new Uint8Array(width * paper.height);
    for (let y = 0; y < paper.height; y++) {
      pixels.set(paper.pixels.subarray(y * paper.width, (y + 1) * paper.width), y * width);
      pixels.set(word.pixels.subarray(y * word.width, (y + 1) * word.width), y * width + paper.width);
    }
    const sheet = { width, height: paper.height, stride: width, pixels };
    expect(judgeBlank(sheet, PIXELS_PER_MM, { x0: 0, y0: 0, x1: paper.width, y1: paper.height }).blank).toBe(true);
    expect(judgeBlank(sheet, PIXELS_PER_MM, { x0: paper.width, y0: 0, x1: width, y1: paper.height }).blank).toBe(false);
  });
});

describe("halves of real pages scanned are never blank", () => {
  // Pages of a real manual set two to a sheet and scanned (see scanner-sheets):
  // material the judge's weights were not set on. Every page, the shortest
  // (three lines at the top) too, with the scanner's dust, a fold's shadow,
  // the lid's edge and a turned sheet.
  const pages = Object.keys(MANUAL_PAGES) as ManualPage[];
  const sheets: ScannedSheet[] = pages.map((left, i) => ({
    left,
    right: pages[(i + 5) % pages.length]!,
    gapMm: 20,
    offsetMm: 0,
    skewDegrees: i % 3 === 0 ? 0.6 : 0,
    paper: 228,
    ink: 38,
    noise: 18,
    dust: 40,
    foldShadow: i % 2 === 0,
    lid: i % 4 === 1 ? "left" : undefined,
    seed: 30 + i,
  }));
  test.each(sheets)("$left beside $right", (sheet) => {
    const { picture, pixelsPerMm } = scannedSheet(sheet);
    const middle = picture.width / 2;
    const halves = [
      { x0: 0, y0: 0, x1: middle, y1: picture.height },
      { x0: middle, y0: 0, x1: picture.width, y1: picture.height },
    ];
    expect(halves.map((half) => judgeBlank(picture, pixelsPerMm, half).blank)).toEqual([false, false]);
  });
});
