import { describe, expect, test } from "vitest";

import {
  cutPercent,
  cutPosition,
  halfBoxes,
  isSinglePage,
  leavesNarrowHalf,
  offsetAtFraction,
  POINTS_PER_MM,
  type Box,
} from "./cut-geometry";

const A3: Box = [0, 0, 1190.55, 841.89];
const mm = (value: number) => value * POINTS_PER_MM;

describe("where the cut falls", () => {
  const cases: [name: string, box: Box, offsetMm: number, cut: number][] = [
    ["no offset: the middle", A3, 0, 595.275],
    ["10 mm to the right", A3, 10, 595.275 + mm(10)],
    ["-30 mm: 30 mm to the left", A3, -30, 595.275 - mm(30)],
    ["a half-step offset", A3, 0.5, 595.275 + mm(0.5)],
    ["a box that does not start at 0", [100, 50, 300, 150], 5, 200 + mm(5)],
    ["past the right edge: kept 3 points inside it", [0, 0, 60, 100], 30, 57],
    ["past the left edge: kept 3 points inside it", [10, 0, 70, 100], -30, 13],
    ["a sheet narrower than 6 points: the middle", [0, 0, 4, 10], 30, 2],
    ["an offset that is not a number: the middle", A3, Number.NaN, 595.275],
  ];
  test.each(cases)("%s", (_, box, offsetMm, cut) => {
    expect(cutPosition(box, offsetMm)).toBeCloseTo(cut, 9);
  });

  test("with no offset the middle is computed exactly as the split always did", () => {
    const [x0, , x1] = [0.1, 0, 1190.3];
    expect(cutPosition([x0, 0, x1, 10], 0)).toBe(x0 + (x1 - x0) / 2);
  });

  test("one millimetre is 72/25.4 points: 25.4 mm move the cut by one inch", () => {
    expect(cutPosition(A3, 25.4) - cutPosition(A3, 0)).toBeCloseTo(72, 9);
  });

  test("the halves meet at the cut and keep the sheet's full height", () => {
    expect(halfBoxes([20, 30, 620, 430], 10)).toEqual({
      left: [20, 30, 320 + mm(10), 430],
      right: [320 + mm(10), 30, 620, 430],
    });
  });

  test("the line over a preview stands where the cut falls, as a share of the width", () => {
    expect(cutPercent(A3, 0)).toBe(50);
    expect(cutPercent(A3, 30)).toBeCloseTo(50 + (mm(30) / 1190.55) * 100, 9);
    expect(cutPercent([0, 0, 0, 10], 10)).toBe(50);
  });
});

describe("a cut too far out", () => {
  // A3 is 420 mm wide: a quarter is 105 mm, so the cut may go 105 mm from the middle.
  const cases: [name: string, box: Box, offsetMm: number, narrow: boolean][] = [
    ["the middle", A3, 0, false],
    ["60 mm to the right of an A3 sheet", A3, 60, false],
    ["just inside a quarter of the sheet from the middle", A3, 104.9, false],
    ["just past a quarter, to the left", A3, -105.5, true],
    ["an A5 sheet, 60 mm to the right", [0, 0, mm(210), mm(148)], 60, true],
    ["an A5 sheet, 50 mm to the left", [0, 0, mm(210), mm(148)], -50, false],
  ];
  test.each(cases)("%s", (_, box, offsetMm, narrow) => {
    expect(leavesNarrowHalf(box, offsetMm)).toBe(narrow);
  });
});

test("a point on the preview gives back the offset whose line stands there", () => {
  for (const offsetMm of [-60, -12.5, 0, 7, 60]) expect(offsetAtFraction(A3, cutPercent(A3, offsetMm) / 100)).toBeCloseTo(offsetMm, 9);
});

describe("which pages are single", () => {
  const cases: [name: string, box: Box, single: boolean][] = [
    ["A3 landscape: two pages side by side", A3, false],
    ["A4 portrait", [0, 0, 595.28, 841.89], true],
    ["a square page", [0, 0, 500, 500], true],
    ["a box away from the origin, wider than tall", [100, 100, 401, 400], false],
  ];
  test.each(cases)("%s", (_, box, single) => {
    expect(isSinglePage(box)).toBe(single);
  });
});
