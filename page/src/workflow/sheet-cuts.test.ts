import { describe, expect, test } from "vitest";

import { offsetAfterKey } from "./sheet-cuts";

describe("a cut line's keys", () => {
  const cases: [key: string, from: number, to: number | "common" | null][] = [
    ["ArrowRight", 0, 1],
    ["ArrowUp", 12.5, 13.5],
    ["ArrowLeft", 0, -1],
    ["ArrowDown", -59.5, -60],
    ["PageUp", 55, 60],
    ["PageDown", -55, -60],
    ["ArrowRight", 60, 60],
    ["Home", 17, "common"],
    ["End", 17, null],
    ["a", 17, null],
  ];
  test.each(cases)("%s from %s mm", (key, from, to) => {
    expect(offsetAfterKey(key, from)).toBe(to);
  });
});
