import { describe, expect, test } from "vitest";

import { findGapOffsetMm, type GreyPicture } from "../../imaging/gap-finder";
import { openPdfDocument, releaseDocument } from "../file/pdf-document";
import { findSheetGap } from "./sheet-picture";
import { sheetsOfPages, type PageKind, type Placement } from "../test-fixtures/real-pages";

// Made-up grey pictures of an A3 sheet (420 by 297 mm) at the size the engine
// renders them, drawn in millimetres.
const SHEET_MM = [420, 297] as const;
const WIDTH = 600;
const PER_MM = WIDTH / SHEET_MM[0];
const HEIGHT = Math.round(SHEET_MM[1] * PER_MM);
const PAPER = 245;

class Drawing {
  readonly pixels = new Uint8Array(WIDTH * HEIGHT).fill(PAPER);
  // A fixed sequence, so that every run draws the same "text".
  private seed = 12345;

  private random(): number {
    this.seed = (this.seed * 1103515245 + 12345) % 2 ** 31;
    return this.seed / 2 ** 31;
  }

  fill(x0: number, y0: number, x1: number, y1: number, value: number): this {
    const [c0, c1, r0, r1] = [x0, x1, y0, y1].map((mm) => Math.round(mm * PER_MM));
    for (let row = Math.max(0, r0!); row < Math.min(HEIGHT, r1!); row++) {
      for (let column = Math.max(0, c0!); column < Math.min(WIDTH, c1!); column++) this.pixels[row * WIDTH + column] = value;
    }
    return this;
  }

  /** Lines of words between x0 and x1 mm, top to bottom margins of 20 mm: a page of text. */
  text(x0: number, x1: number): this {
    for (let y = 20; y < SHEET_MM[1] - 20; y += 6) {
      let x = x0;
      while (x < x1) {
        const word = Math.min(x1, x + 4 + this.random() * 14);
        for (let letter = x; letter < word; letter += 1.6) this.fill(letter, y, Math.min(word, letter + 1.1), y + 3, 20);
        x = word + 1 + this.random() * 1.5;
      }
    }
    return this;
  }

  picture(): GreyPicture {
    return { width: WIDTH, height: HEIGHT, stride: WIDTH, pixels: this.pixels };
  }
}

const find = (drawing: Drawing) => findGapOffsetMm(drawing.picture(), { pixelsPerMm: PER_MM, reachMm: 60 });

describe("the gap between the two pages of a sheet", () => {
  const cases: [name: string, drawing: () => Drawing, offsetMm: number | null][] = [
    ["in the middle", () => new Drawing().text(20, 190).text(230, 400), 0],
    ["15 mm left of the middle", () => new Drawing().text(15, 180).text(210, 405), -15],
    ["15 mm right of the middle", () => new Drawing().text(20, 215).text(235, 400), 15],
    ["a narrow gap of 4 mm", () => new Drawing().text(20, 207).text(211, 400), -1],
    [
      "page numbers and specks in the gap",
      () =>
        new Drawing()
          .text(15, 180)
          .text(210, 405)
          .fill(192, 280, 193, 283.5, 20)
          .fill(193.6, 280, 194.6, 283.5, 20)
          .fill(196, 100, 196.7, 100.7, 0)
          .fill(188, 40, 188.7, 40.7, 0)
          .fill(201, 230, 201.7, 231, 0),
      // Not through the gap's middle, 0.4 mm from the number: in the widest
      // stretch beside it.
      -7.5,
    ],
    [
      "a faint shadow along the fold",
      () => {
        const drawing = new Drawing().text(20, 215).text(235, 400);
        for (let x = 215; x < 235; x += 0.5) drawing.fill(x, 0, x + 0.5, 297, Math.round(PAPER - 60 * (1 - Math.abs(x - 225) / 10)));
        return drawing;
      },
      15,
    ],
    [
      "a scanner's dark border along both edges",
      () => new Drawing().fill(0, 0, 6, 297, 40).fill(413, 0, 420, 297, 40).text(20, 215).text(235, 400),
      15,
    ],
    ["a rule across the whole sheet", () => new Drawing().text(20, 190).text(230, 400).fill(10, 10, 410, 10.5, 0), 0],
    ["the widest of two blank bands", () => new Drawing().text(20, 170).text(175, 195).text(210, 400), -7.5],
    ["no gap at all: a photograph across the middle", () => new Drawing().text(20, 120).fill(120, 30, 300, 270, 90).text(300, 400), null],
    ["a sheet full of text", () => new Drawing().text(5, 415), null],
    ["a blank band further than 60 mm from the middle", () => new Drawing().text(20, 270).text(285, 400), null],
    ["a blank sheet: the middle", () => new Drawing(), 0],
  ];
  test.each(cases)("%s", (_, drawing, offsetMm) => {
    const found = find(drawing());
    if (offsetMm === null) expect(found).toBeNull();
    else expect(Math.abs(found! - offsetMm)).toBeLessThanOrEqual(1);
  });

  test("a grey scan is judged by its own paper: the same page darker throughout", () => {
    const drawing = new Drawing().text(20, 215).text(235, 400);
    const darker = drawing.pixels.map((value) => Math.round(value * 0.7));
    expect(findGapOffsetMm({ ...drawing.picture(), pixels: darker }, { pixelsPerMm: PER_MM, reachMm: 60 })).toBeCloseTo(15, 0);
  });

  test("rows are read with their stride, not their width", () => {
    const drawing = new Drawing().text(20, 215).text(235, 400);
    const stride = WIDTH + 7;
    const padded = new Uint8Array(stride * HEIGHT).fill(0);
    for (let row = 0; row < HEIGHT; row++) padded.set(drawing.pixels.subarray(row * WIDTH, (row + 1) * WIDTH), row * stride);
    expect(findGapOffsetMm({ width: WIDTH, height: HEIGHT, stride, pixels: padded }, { pixelsPerMm: PER_MM, reachMm: 60 })).toBeCloseTo(15, 0);
  });
});

describe("the gap between two real pages, the sheet fed off-centre", () => {
  // Pages with blank bands of their own (the space before a table of
  // contents' page numbers, a column gutter, the empty side of a short page)
  // beside a page of text, on either side; their text blocks 8 mm apart (pages
  // cropped close) or 30 mm (two margins), the gap up to 20 mm off the middle.
  const pairs: [PageKind, PageKind][] = [
    ["contents", "text"],
    ["text", "contents"],
    ["contents", "contents"],
    ["two columns", "text"],
    ["text", "two columns"],
    ["short", "text"],
    ["text", "short"],
  ];
  const placements: Placement[] = [8, 30].flatMap((gapMm) => [-20, -10, 0, 10, 20].map((offsetMm) => ({ gapMm, offsetMm })));

  // Seventy sheets drawn by the library: more than the default five seconds on a busy machine.
  test("every cut lands in its gap", { timeout: 60_000 }, () => {
    const misses = pairs.flatMap(([left, right]) => {
      const document = openPdfDocument(sheetsOfPages(left, right, placements));
      try {
        return placements.flatMap(({ gapMm, offsetMm }, sheet) => {
          const found = findSheetGap(document, sheet);
          const inGap = found !== null && Math.abs(found - offsetMm) < gapMm / 2;
          return inGap ? [] : [`${left} | ${right}, ${gapMm} mm gap at ${offsetMm} mm: cut at ${found} mm`];
        });
      } finally {
        releaseDocument(document);
      }
    });
    expect(misses).toEqual([]);
  });

  // Either side of the space before the page numbers reads as the gap as well
  // as the gap itself: the finder says it found none rather than give the
  // page numbers to the other half.
  test("a table of contents beside a page of a few lines: a cut in the gap or none", { timeout: 60_000 }, () => {
    const document = openPdfDocument(sheetsOfPages("contents", "short", placements));
    try {
      const misses = placements.flatMap(({ gapMm, offsetMm }, sheet) => {
        const found = findSheetGap(document, sheet);
        return found === null || Math.abs(found - offsetMm) < gapMm / 2 ? [] : [`${gapMm} mm gap at ${offsetMm} mm: cut at ${found} mm`];
      });
      expect(misses).toEqual([]);
    } finally {
      releaseDocument(document);
    }
  });
});
