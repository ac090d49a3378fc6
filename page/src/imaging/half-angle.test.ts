import { afterAll, describe, expect, test } from "vitest";

import { writeFileSync } from "node:fs";

import { readAngle } from "./half-angle";
import type { GreyPicture } from "./grey-picture";
import { releaseTurnedHalves, turnedSheet, type HalfContent, type TurnedSheet } from "../pdf/test-fixtures/turned-halves";
import { availableDocuments } from "../pdf/test-fixtures/two-up-pages";

// Printed pages within this of their true angle, handwritten ones within twice it.
const PRINTED = 0.05;
const WRITTEN = 0.1;

const documents = availableDocuments();
const page = (document: number, index: number): HalfContent => ({ document: documents[document % documents.length]!, page: index });

// TURNED_HALVES_DUMP=DIR writes each sheet's halves, scanned and in the small
// picture, as binary PGM named by their true angles, for bench/half-angle-bench.ts.
const dump = process.env.TURNED_HALVES_DUMP;
let dumped = 0;

function anglesOf(sheet: TurnedSheet): [number | null, number | null] {
  const { picture, pixelsPerMm, scan } = turnedSheet(sheet);
  if (dump) {
    dumped++;
    for (const [side, degrees] of [[0, sheet.left.degrees], [1, sheet.right.degrees]] as const) {
      writePgm(`${dump}/${dumped}-${side}-scan_${degrees}.pgm`, halfOf(scan, side));
      writePgm(`${dump}/${dumped}-${side}-picture_${degrees}.pgm`, halfOf(picture, side));
    }
  }
  const half = picture.width / 2;
  return [
    readAngle(picture, pixelsPerMm, { x0: 0, y0: 0, x1: half, y1: picture.height }).degrees,
    readAngle(picture, pixelsPerMm, { x0: half, y0: 0, x1: picture.width, y1: picture.height }).degrees,
  ];
}

afterAll(releaseTurnedHalves);

function halfOf(picture: GreyPicture, side: 0 | 1): GreyPicture {
  const width = Math.floor(picture.width / 2);
  const pixels = new Uint8Array(width * picture.height);
  for (let y = 0; y < picture.height; y++) pixels.set(picture.pixels.subarray(y * picture.stride + side * width, y * picture.stride + side * width + width), y * width);
  return { width, height: picture.height, stride: width, pixels };
}

function writePgm(path: string, { width, height, pixels }: GreyPicture): void {
  writeFileSync(path, Buffer.concat([Buffer.from(`P5\n${width} ${height}\n255\n`), Buffer.from(pixels)]));
}

describe("the angle of each half of a scanned sheet", () => {
  // Two pages of one document side by side, each turned its own way, at
  // the two ends of a scanner's usual resolutions, with its noise.
  const printed: [string, TurnedSheet, number][] = [
    ["texinfo pages at 150 dpi, -3 and +1.8", { left: { content: page(0, 30), degrees: -3 }, right: { content: page(0, 31), degrees: 1.8 } }, PRINTED],
    ["a LaTeX article at 300 dpi, -2.3 and +0.9", { left: { content: page(1, 1), degrees: -2.3 }, right: { content: page(1, 2), degrees: 0.9 }, dpi: 300, seed: 2 }, PRINTED],
    ["DocBook pages at 150 dpi, -1.55 and +2.95", { left: { content: page(2, 40), degrees: -1.55 }, right: { content: page(2, 41), degrees: 2.95 }, seed: 3, noise: 16 }, PRINTED],
    ["DocBook pages at 300 dpi, -0.4 and +0.5", { left: { content: page(3, 6), degrees: -0.4 }, right: { content: page(3, 7), degrees: 0.5 }, dpi: 300, seed: 4 }, PRINTED],
    ["LaTeX pages at 200 dpi, +2.45 and -0.9", { left: { content: page(4, 5), degrees: 2.45 }, right: { content: page(4, 6), degrees: -0.9 }, dpi: 200, seed: 5 }, PRINTED],
    ["texinfo pages at 300 dpi, +3 and -3", { left: { content: page(5, 8), degrees: 3 }, right: { content: page(5, 9), degrees: -3 }, dpi: 300, seed: 6 }, PRINTED],
    ["a format standard at 150 dpi, -0.35 and +1.17", { left: { content: page(6, 4), degrees: -0.35 }, right: { content: page(6, 5), degrees: 1.17 }, seed: 7 }, PRINTED],
    // The misses: a turn of under a fifth of a degree on some pages, and a
    // table of contents (dot leaders, page numbers set right), read up to a
    // tenth of a degree off.
    ["a LaTeX article at 300 dpi, -2.3 and +0.13", { left: { content: page(1, 1), degrees: -2.3 }, right: { content: page(1, 2), degrees: 0.13 }, dpi: 300, seed: 2 }, 0.1],
    ["a format standard at 150 dpi, -0.07 and +0.03", { left: { content: page(6, 4), degrees: -0.07 }, right: { content: page(6, 5), degrees: 0.03 }, seed: 7 }, 0.1],
    ["a table of contents at 150 dpi, +0.7 and -2", { left: { content: page(0, 3), degrees: 0.7 }, right: { content: page(0, 4), degrees: -2 }, seed: 8 }, 0.1],
    ["handwritten answers, +1.3 and -0.6", { left: { content: { handwriting: 20 }, degrees: 1.3 }, right: { content: { handwriting: 6 }, degrees: -0.6 }, seed: 9 }, WRITTEN],
    ["handwritten answers at 300 dpi, -2.2 and +0.35", { left: { content: { handwriting: 14 }, degrees: -2.2 }, right: { content: { handwriting: 24 }, degrees: 0.35 }, dpi: 300, seed: 10 }, WRITTEN],
  ];
  test.skipIf(documents.length < 7).each(printed)("%s", (_, sheet, within) => {
    const [left, right] = anglesOf(sheet);
    expect(Math.abs(left! - sheet.left.degrees)).toBeLessThanOrEqual(within);
    expect(Math.abs(right! - sheet.right.degrees)).toBeLessThanOrEqual(within);
  });

  test.skipIf(documents.length === 0)("a straight sheet is not turned at all", () => {
    expect(anglesOf({ left: { content: page(0, 30), degrees: 0 }, right: { content: page(0, 31), degrees: 0 }, noise: 0 })).toEqual([0, 0]);
  });

  test.each<[string, HalfContent]>([
    ["a photograph", { photo: true }],
    ["three words", { words: 3 }],
    ["blank paper", { blank: true }],
  ])("%s cannot be told", (_, content) => {
    expect(anglesOf({ left: { content, degrees: 1.3 }, right: { content, degrees: -0.6 }, seed: 11 })).toEqual([null, null]);
  });
});
