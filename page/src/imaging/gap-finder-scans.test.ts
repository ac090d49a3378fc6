import { describe, expect, test } from "vitest";

import { findGapOffsetMm } from "./gap-finder";
import { scannedSheet, type ScannedSheet } from "../pdf/test-fixtures/scanner-sheets";

// Every cut must leave this much clear paper between it and either page's ink.
const INSIDE_MM = 0.5;
const scan = { paper: 228, ink: 38, noise: 18, dust: 25 };

function misses(sheets: [name: string, sheet: ScannedSheet][]): string[] {
  return sheets.flatMap(([name, sheet]) => {
    const { picture, pixelsPerMm, clear } = scannedSheet(sheet);
    const found = findGapOffsetMm(picture, { pixelsPerMm, reachMm: 60 });
    const inside = found !== null && found >= clear.fromMm + INSIDE_MM && found <= clear.toMm - INSIDE_MM;
    return inside ? [] : [`${name}: cut at ${found} mm, clear from ${clear.fromMm.toFixed(1)} to ${clear.toMm.toFixed(1)} mm`];
  });
}

describe("the gap between two pages of a manual, as scanners give them", () => {
  // Pages of a real manual: tables of contents and an index with sparse dot
  // leaders, function descriptions with a ragged column of tags, a program
  // listing, pages of a few lines; their ink 8 to 30 mm apart, the gap up to
  // 20 mm off the middle.
  const sheets: [string, ScannedSheet][] = [
    ["index beside text, 8 mm gap 20 mm right", { left: "index", right: "text", gapMm: 8, offsetMm: 20 }],
    ["text beside contents, 8 mm gap 20 mm left", { left: "text", right: "contents", gapMm: 8, offsetMm: -20 }],
    ["index beside contents", { left: "index", right: "contentsMore", gapMm: 8, offsetMm: -15 }],
    // Its page number stands 25 mm beyond its entries, in the gap.
    ["contents beside contents, 8 mm gap 20 mm right", { left: "contents", right: "contentsMore", gapMm: 8, offsetMm: 20 }],
    ["contents beside reference, scanned", { left: "contentsMore", right: "reference3", gapMm: 9, offsetMm: 1, skewDegrees: 0.2, ...scan, lid: "left", seed: 11 }],
    ["reference beside index, turned 0.3°", { left: "reference", right: "index", gapMm: 10, offsetMm: 0, skewDegrees: 0.3 }],
    ["a program listing beside an index", { left: "example", right: "index2", gapMm: 12, offsetMm: 8 }],
    ["a rule down the left page's outer edge, a short page beside it", { left: "text", right: "short", gapMm: 10, offsetMm: -5, rule: { page: "left", edge: "outer" } }],
    ["a rule down the right page's inner edge", { left: "reference", right: "text", gapMm: 20, offsetMm: -10, rule: { page: "right", edge: "inner" } }],
    ["a rule down the left page's inner edge, turned", { left: "reference2", right: "index", gapMm: 14, offsetMm: 16, rule: { page: "left", edge: "inner" }, skewDegrees: -0.4 }],
    ["a short page on the left", { left: "short", right: "reference", gapMm: 12, offsetMm: 15 }],
    ["a page of a few lines on the right, scanned", { left: "reference3", right: "copyright", gapMm: 24, offsetMm: -12, ...scan }],
    ["paper tone, noise and dust", { left: "reference", right: "text", gapMm: 14, offsetMm: 12, ...scan, seed: 2 }],
    ["a lid's strip on the left, turned 0.4°", { left: "text", right: "reference", gapMm: 12, offsetMm: -18, ...scan, lid: "left", skewDegrees: 0.4, seed: 3 }],
    ["a lid's strip on the right", { left: "reference2", right: "text", gapMm: 16, offsetMm: 10, ...scan, lid: "right", seed: 4 }],
    ["a fold shadow beside a short page", { left: "reference", right: "short", gapMm: 16, offsetMm: 10, ...scan, foldShadow: true, seed: 5 }],
    ["a fold shadow over a narrow gap", { left: "index2", right: "text", gapMm: 8, offsetMm: -6, ...scan, foldShadow: true, seed: 6 }],
    ["turned 0.6° clockwise", { left: "text", right: "index", gapMm: 12, offsetMm: 5, skewDegrees: 0.6, ...scan, seed: 7 }],
    ["turned 0.6° anticlockwise, 8 mm gap", { left: "text", right: "contents", gapMm: 8, offsetMm: -5, skewDegrees: -0.6 }],
    ["30 mm apart, 20 mm left", { left: "reference2", right: "reference3", gapMm: 30, offsetMm: -20, ...scan, seed: 8 }],
    ["30 mm apart, 20 mm right, turned, a fold shadow", { left: "text", right: "reference", gapMm: 30, offsetMm: 20, skewDegrees: -0.5, foldShadow: true, ...scan, seed: 9 }],
    ["everything at once", { left: "example", right: "contents", gapMm: 10, offsetMm: -14, skewDegrees: 0.5, foldShadow: true, lid: "right", rule: { page: "left", edge: "outer" }, ...scan, seed: 10 }],
  ];
  test("every cut lies inside the clear band", { timeout: 120_000 }, () => {
    expect(misses(sheets)).toEqual([]);
  });
});

describe("more sheets of the same kinds", () => {
  // Other pages, gaps, places, angles and noise than the table's.
  const noisy = { paper: 218, ink: 45, noise: 24, dust: 40 };
  const sheets: [string, ScannedSheet][] = [
    ["reference beside contents, lid left, turned", { left: "reference3", right: "contentsMore", gapMm: 9, offsetMm: -17, skewDegrees: -0.45, lid: "left", ...noisy, seed: 21 }],
    ["two indexes, a fold shadow", { left: "index", right: "index2", gapMm: 11, offsetMm: 13, foldShadow: true, ...noisy, seed: 22 }],
    ["a listing beside text, a rule inside, turned", { left: "example", right: "text", gapMm: 18, offsetMm: -8, rule: { page: "left", edge: "inner" }, skewDegrees: 0.55, seed: 23 }],
    ["two pages of a few lines", { left: "copyright", right: "short", gapMm: 26, offsetMm: 19, ...noisy, seed: 24 }],
    ["8 mm apart, turned 0.6°, a fold shadow", { left: "text", right: "reference2", gapMm: 8, offsetMm: -12, skewDegrees: 0.6, foldShadow: true, ...noisy, seed: 25 }],
    ["a short page beside an index, lid right", { left: "short", right: "index2", gapMm: 15, offsetMm: 3, lid: "right", skewDegrees: -0.3, ...noisy, seed: 26 }],
    ["an index beside reference, a rule outside", { left: "index2", right: "reference3", gapMm: 22, offsetMm: -19, rule: { page: "right", edge: "outer" }, seed: 27 }],
    ["reference beside a listing, turned the other way", { left: "reference", right: "example", gapMm: 13, offsetMm: 7, skewDegrees: -0.6, ...noisy, seed: 28 }],
  ];
  test("every cut lies inside the clear band", { timeout: 120_000 }, () => {
    expect(misses(sheets)).toEqual([]);
  });
});
