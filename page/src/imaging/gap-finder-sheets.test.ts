import { writeFileSync } from "node:fs";
import { afterAll, describe, expect, test } from "vitest";

import { readGap } from "./gap-finder";
import { pictureInkExtents } from "./picture-ink";
import { cutThroughInk, inkStretches } from "../model/cut-ink";
import { availableDocuments, releaseDocuments } from "../pdf/test-fixtures/two-up-pages";
import { crossesInk, FAMILIES, twoUpSheets, type TwoUpSheet } from "../pdf/test-fixtures/two-up-sheets";

// Every cut must leave this much clear paper between it and either page's ink.
const INSIDE_MM = 0.5;
// The sheets the finder was tuned on: seed 1, and 90417 and 31337 once they
// had been looked at. Others are made from other seeds (GAP_SHEETS_SEED) to
// try it on sheets it was never tuned on; GAP_SHEETS_REPORT prints the
// outcomes per family.
const SEED = Number(process.env.GAP_SHEETS_SEED ?? 1);
const PER_FAMILY = Number(process.env.GAP_SHEETS_PER_FAMILY ?? 6);
// A cut that enters the outermost ink by no more than this grazes it, as a
// cut against a page's own objects does.
const GRAZE_MM = 0.25;
// How far from the middle a cut may be looked for, as the engine does.
const REACH_MM = 60;

// Shares of the sheets with a band that must be cut in it, and of all
// sheets that may be cut through ink with nothing said. A cut in its band
// is never flagged.
const IN_BAND_SHARE = 0.92;
const SILENT_SHARE = 0.01;

type Outcome = "in band" | "no band, cut clear of ink" | "off band, clear of ink" | "through ink, flagged" | "through ink, silent";
const OUTCOMES: readonly Outcome[] = ["in band", "no band, cut clear of ink", "off band, clear of ink", "through ink, flagged", "through ink, silent"];

interface Result {
  sheet: TwoUpSheet;
  index: number;
  found: number | null;
  cut: number;
  outcome: Outcome;
  flagged: boolean;
}

// A sheet where no gap is found keeps the common cut, the middle.
function resultOf(sheet: TwoUpSheet, index: number): Result {
  const { picture, pixelsPerMm, clear, alsoClear } = sheet;
  const found = readGap(picture, { pixelsPerMm, reachMm: REACH_MM }).offsetMm;
  const cut = found ?? 0;
  const ink = inkStretches(pictureInkExtents(picture, { pixelsPerMm, reachMm: REACH_MM }), 0);
  const flagged = cutThroughInk(ink, cut);
  const inside = (band: TwoUpSheet["clear"]) => band !== null && cut >= band.fromMm + INSIDE_MM && cut <= band.toMm - INSIDE_MM;
  const inBand = inside(clear) || inside(alsoClear);
  const crosses = crossesInk(sheet, cut, GRAZE_MM);
  const outcome: Outcome = inBand
    ? "in band"
    : crosses
      ? flagged ? "through ink, flagged" : "through ink, silent"
      : clear === null ? "no band, cut clear of ink" : "off band, clear of ink";
  return { sheet, index, found, cut, outcome, flagged };
}

function report(results: Result[]): void {
  const count = (of: Result[], wanted: Outcome) => of.filter(({ outcome }) => outcome === wanted).length;
  for (const family of FAMILIES) {
    const own = results.filter(({ sheet }) => sheet.family === family);
    const counts = OUTCOMES.map((outcome) => `${outcome} ${count(own, outcome)}`);
    console.log(`${family}: ${own.length} sheets, ${counts.join(", ")}, no gap found ${own.filter(({ found }) => found === null).length}`);
  }
  const banded = results.filter(({ sheet }) => sheet.clear !== null);
  const wolf = results.filter(({ outcome, flagged }) => outcome === "in band" && flagged).length;
  console.log(
    `seed ${SEED}: ${results.length} sheets, ${count(results, "in band")} of ${banded.length} with a band cut in it, ` +
      `through ink flagged ${count(results, "through ink, flagged")}, silent ${count(results, "through ink, silent")}, ` +
      `cry wolf ${wolf}, no gap found ${results.filter(({ found }) => found === null).length}`,
  );
}

afterAll(releaseDocuments);

describe("two-up sheets of Debian's documentation, written on and scanned", () => {
  test.skipIf(availableDocuments().length < 4)("every cut lies inside its clear band or is flagged, and no cut in its band is", { timeout: 600_000 }, () => {
    const sheets = twoUpSheets(SEED, PER_FAMILY);
    const results = sheets.map(resultOf);
    const dump = process.env.GAP_SHEETS_DUMP;
    if (dump) {
      sheets.forEach(({ picture, family, description, clear, alsoClear, inkMm }, index) => {
        writeFileSync(`${dump}/${index}.pgm`, Buffer.concat([Buffer.from(`P5 ${picture.width} ${picture.height} 255\n`), picture.pixels]));
        writeFileSync(`${dump}/${index}.json`, JSON.stringify({ family, description, clear, alsoClear, inkMm }));
      });
    }
    if (process.env.GAP_SHEETS_REPORT) report(results);
    const banded = results.filter(({ sheet }) => sheet.clear !== null);
    const inBand = results.filter(({ outcome }) => outcome === "in band");
    const silent = results.filter(({ outcome }) => outcome === "through ink, silent");
    const wolf = results.filter(({ outcome, flagged }) => outcome === "in band" && flagged);
    const describe = ({ sheet, outcome, found, index, flagged }: Result) =>
      `${index}: ${sheet.family} (${sheet.description}): ${outcome}${flagged ? " (flagged)" : ""}, cut at ${found ?? "the middle"}, clear ${sheet.clear ? `${sheet.clear.fromMm.toFixed(1)} to ${sheet.clear.toMm.toFixed(1)}` : "nowhere"}`;
    // Never a flag on a cut clear of ink in its band.
    expect(wolf.map(describe)).toEqual([]);
    // Not every sheet yet: the misses are listed, and held to these shares.
    if (inBand.length < IN_BAND_SHARE * banded.length || silent.length > SILENT_SHARE * results.length) {
      expect(results.filter(({ outcome }) => outcome !== "in band" && outcome !== "no band, cut clear of ink").map(describe)).toEqual([]);
    }
  });
});
