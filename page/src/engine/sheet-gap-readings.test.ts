import { expect, test } from "vitest";

import { SheetGapReadings } from "./sheet-gap-readings";

const clear = [{ fromMm: -30, toMm: 30 }];

test("a sheet without an answer takes the cut of its neighbours read before it, not of sheets further off", () => {
  const gaps = new SheetGapReadings();
  expect(gaps.told(0, { offsetMm: 8, clearMm: clear })).toBe(8);
  expect(gaps.told(1, { offsetMm: 9, clearMm: clear })).toBe(9);
  expect(gaps.told(2, { offsetMm: null, clearMm: clear })).toBe(8.5);
  // Sheets 0 and 1 are more than three sheets away.
  expect(gaps.told(5, { offsetMm: null, clearMm: clear })).toBeNull();
});

test("read again, a sheet counts once", () => {
  const gaps = new SheetGapReadings();
  gaps.told(3, { offsetMm: -12, clearMm: clear });
  gaps.told(3, { offsetMm: -12, clearMm: clear });
  expect(gaps.told(4, { offsetMm: null, clearMm: clear })).toBeNull();
});
