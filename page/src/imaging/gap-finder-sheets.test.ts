import { writeFileSync } from "node:fs";
import { afterAll, describe, expect, test } from "vitest";

import { findGapOffsetMm } from "./gap-finder";
import { availableDocuments, releaseDocuments } from "../pdf/test-fixtures/two-up-pages";
import { FAMILIES, twoUpSheets, type TwoUpSheet } from "../pdf/test-fixtures/two-up-sheets";

// Every cut must leave this much clear paper between it and either page's ink.
const INSIDE_MM = 0.5;
// The sheets the finder was tuned on. Others are made from other seeds
// (GAP_SHEETS_SEED) to try it on sheets it was never tuned on: seed 90417
// was set aside before any tuning and run once, at the end (GAP_SHEETS_REPORT
// prints the shares per family).
const SEED = Number(process.env.GAP_SHEETS_SEED ?? 1);
const PER_FAMILY = Number(process.env.GAP_SHEETS_PER_FAMILY ?? 6);

// Shares of the sheets that must be cut in their band or found without a
// gap where none is, and that may at most be cut through ink.
const RIGHT_SHARE = 0.8;
const THROUGH_INK_SHARE = 0.02;

type Outcome = "in band" | "no gap, none there" | "no gap, one there" | "through ink";

function outcome(sheet: TwoUpSheet): { outcome: Outcome; found: number | null } {
  const found = findGapOffsetMm(sheet.picture, { pixelsPerMm: sheet.pixelsPerMm, reachMm: 60 });
  const { clear } = sheet;
  if (found === null) return { outcome: clear ? "no gap, one there" : "no gap, none there", found };
  const inside = clear !== null && found >= clear.fromMm + INSIDE_MM && found <= clear.toMm - INSIDE_MM;
  return { outcome: inside ? "in band" : "through ink", found };
}

afterAll(releaseDocuments);

describe("two-up sheets of Debian's documentation, written on and scanned", () => {
  test.skipIf(availableDocuments().length < 4)("every cut lies inside its clear band, or no gap is found where there is none", { timeout: 600_000 }, () => {
    const sheets = twoUpSheets(SEED, PER_FAMILY);
    const results = sheets.map((sheet, index) => ({ sheet, index, ...outcome(sheet) }));
    const dump = process.env.GAP_SHEETS_DUMP;
    if (dump) sheets.forEach(({ picture }, index) => writeFileSync(`${dump}/${index}.pgm`, Buffer.concat([Buffer.from(`P5 ${picture.width} ${picture.height} 255\n`), picture.pixels])));
    if (process.env.GAP_SHEETS_REPORT) {
      for (const family of FAMILIES) {
        const own = results.filter(({ sheet }) => sheet.family === family);
        const count = (wanted: Outcome) => own.filter(({ outcome: got }) => got === wanted).length;
        console.log(`${family}: ${own.length} sheets, in band ${count("in band")}, honest no gap ${count("no gap, none there")}, no gap where one is ${count("no gap, one there")}, through ink ${count("through ink")}`);
      }
      const good = results.filter(({ outcome: got }) => got === "in band" || got === "no gap, none there").length;
      console.log(`seed ${SEED}: ${good} of ${results.length} right, ${results.filter(({ outcome: got }) => got === "through ink").length} through ink`);
    }
    const right = results.filter(({ outcome: got }) => got === "in band" || got === "no gap, none there");
    const throughInk = results.filter(({ outcome: got }) => got === "through ink");
    const wrong = results
      .filter(({ outcome: got }) => got !== "in band" && got !== "no gap, none there")
      .map(({ sheet, outcome: got, found, index }) => `${index}: ${sheet.family} (${sheet.description}): ${got}, cut at ${found}, clear ${sheet.clear ? `${sheet.clear.fromMm.toFixed(1)} to ${sheet.clear.toMm.toFixed(1)}` : "nowhere"}`);
    // Not every sheet yet: the misses are listed, and held to these shares.
    if (right.length < RIGHT_SHARE * results.length || throughInk.length > THROUGH_INK_SHARE * results.length) expect(wrong).toEqual([]);
  });
});
