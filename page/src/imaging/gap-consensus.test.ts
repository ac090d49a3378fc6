import { describe, expect, test } from "vitest";

import { commonCut, cutWithNeighbours } from "./gap-consensus";
import type { GapReading } from "./gap-finder";

const found = (offsetMm: number | null, ...clearMm: [number, number][]): GapReading => ({
  offsetMm,
  clearMm: clearMm.map(([fromMm, toMm]) => ({ fromMm, toMm })),
});

describe("the cut neighbouring sheets agree on", () => {
  test.each<[string, (number | null)[], number | null]>([
    ["two alike", [12, 13], 12.5],
    ["three, one far off", [12, 13, 40], 12.5],
    ["answers and sheets without", [null, -8, null, -9, -8], -8.5],
    ["one answer is no agreement", [12, null, null], null],
    ["two apart", [-20, 20], null],
    ["no more than half near", [0, 20, 40], null],
    ["none", [], null],
  ])("%s", (_, offsets, expected) => {
    expect(commonCut(offsets.map((offsetMm) => found(offsetMm)))).toBe(expected);
  });
});

describe("a sheet's cut beside its neighbours'", () => {
  const neighbours = [found(10), found(11), found(null), found(10.5)];
  test.each<[string, GapReading, number | null]>([
    ["its own answer stands, even far from theirs", found(-30, [-35, -25], [5, 15]), -30],
    ["without one, theirs where its band holds it", found(null, [2, 18]), 10.5],
    ["not at a band's edge", found(null, [9.5, 30]), null],
    ["not where its text is", found(null, [-40, -20], [20, 30]), null],
    ["no band at all", found(null), null],
  ])("%s", (_, own, expected) => {
    expect(cutWithNeighbours(own, neighbours)).toBe(expected);
  });

  test("without neighbours that agree, no answer stays no answer", () => {
    expect(cutWithNeighbours(found(null, [-50, 50]), [found(-20), found(20)])).toBeNull();
  });
});
