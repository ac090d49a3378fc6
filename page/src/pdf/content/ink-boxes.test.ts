import { describe, expect, test } from "vitest";

import { cutThroughInk, type SheetInk } from "../../model/cut-ink";
import { DocumentEngine } from "../../engine/document-engine";
import { inkIn } from "../drawing/sheet-picture";
import { initDocumentLibrary } from "../library";
import type { GreyPicture } from "../../imaging/gap-finder";
import { sheetsOfPages } from "../test-fixtures/real-pages";
import { scannedSheet, type ScannedSheet } from "../test-fixtures/scanner-sheets";
import { stream, writePdf } from "../test-fixtures/pdf-writer";
import { libraryJpegDecoder, scanPdf, overMediaBox } from "../test-fixtures/scans";
import type { JpegDecoder } from "../../model/jpeg-picture";

await initDocumentLibrary();

const A3 = [0, 0, 1190.55, 841.89];
const PT_PER_MM = 72 / 25.4;
// The sheet's middle, in points from its left edge.
const MIDDLE = A3[2]! / 2;
const at = (mm: number) => (MIDDLE + mm * PT_PER_MM).toFixed(2);

/** One A3 sheet drawing `content` (Helvetica as /F1). */
function sheetOf(content: string): Uint8Array {
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3.join(" ")}] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    stream("", content),
  ]);
}

async function inkOfSheet(bytes: Uint8Array): Promise<SheetInk> {
  const engine = new DocumentEngine();
  const { document } = await engine.open(bytes);
  try {
    return await engine.inkOf(document, 0);
  } finally {
    engine.release(document);
  }
}

describe("a cut against the ink of a page made of text and drawings", () => {
  // A word of 24-point type whose first letter starts 3 mm right of the middle.
  const word = sheetOf(`BT /F1 24 Tf ${at(3)} 400 Td (Hello) Tj ET`);
  const cases: [name: string, bytes: Uint8Array, cutMm: number, flagged: boolean][] = [
    ["a cut through the middle of a word", word, 10, true],
    ["a cut just left of its first letter's ink", word, 3, false],
    ["a cut in the white beside the word", word, -5, false],
    ["the gutter between two typeset pages", sheetsOfPages("text", "text", [{ gapMm: 14, offsetMm: 4 }]), 4, false],
    ["a line of prose in a typeset page", sheetsOfPages("text", "text", [{ gapMm: 14, offsetMm: 4 }]), -20, true],
    ["a drawing crossed (a red circle across the cut)", sheetOf(`1 0 0 RG 2 w ${at(-8)} 300 m ${at(8)} 300 l ${at(8)} 320 l S`), 0, true],
    ["a rule across the whole sheet is crossed by every cut", sheetOf(`0 0 0 RG 1 w 20 800 m 1170 800 l S`), 0, false],
    ["a page's white background", sheetOf(`1 1 1 rg 0 0 1190 842 re f 0 0 0 rg BT /F1 12 Tf 100 400 Td (left page) Tj ET`), 0, false],
    ["a small picture across the cut", sheetOf(`q 40 0 0 40 ${at(-5)} 300 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \u0000 EI Q`), 0, true],
    ["invisible text (an OCR layer) across the cut", sheetOf(`BT 3 Tr /F1 24 Tf ${at(-20)} 400 Td (invisible words over the gap) Tj ET`), 0, false],
  ];
  test.each(cases)("%s", async (_name, bytes, cutMm, flagged) => {
    expect(cutThroughInk(await inkOfSheet(bytes), cutMm)).toBe(flagged);
  });
});

describe("a cut against the ink of a scanned sheet", () => {
  const scan = { paper: 228, ink: 38, noise: 18, dust: 25 };
  const sheet: ScannedSheet = { left: "text", right: "reference", gapMm: 14, offsetMm: 6, ...scan, seed: 2 };
  const middleOfGap = (picture: ReturnType<typeof scannedSheet>) => (picture.clear.fromMm + picture.clear.toMm) / 2;

  // Artefacts drawn into the picture over the gap's middle.
  // Two pixels wide, grey 60 at its core, broken every few millimetres.
  const crease = (picture: GreyPicture, column: number) => {
    for (let row = 0; row < picture.height; row++) {
      if (row % 12 >= 10) continue;
      picture.pixels[row * picture.stride + column] = 60;
      picture.pixels[row * picture.stride + column + 1] = 110;
    }
  };
  const bed = (picture: GreyPicture) => {
    for (let row = 0; row < 30; row++) picture.pixels.fill(25, row * picture.stride, row * picture.stride + picture.width);
  };
  // Faint letters of the page behind, a tenth darker than the paper.
  const showThrough = (picture: GreyPicture, column: number) => {
    for (let line = 0; line < 40; line++) {
      for (let row = 40 + line * 9; row < 43 + line * 9; row++) {
        for (let at = column - 3; at <= column + 3; at++) picture.pixels[row * picture.stride + at] = 205;
      }
    }
  };
  const cases: [name: string, sheet: ScannedSheet, draw: ((picture: GreyPicture, column: number) => void) | null, cutFromGapMm: number | "left page", flagged: boolean][] = [
    ["a cut in the gap, with tone, noise and dust", sheet, null, 0, false],
    ["a cut in the gap under a fold shadow, turned", { ...sheet, foldShadow: true, skewDegrees: 0.4, seed: 5 }, null, 0, false],
    ["a crease down the gap", sheet, crease, 0, false],
    ["a dark scanner bed along the top", sheet, bed, 0, false],
    ["show-through in the gap", sheet, showThrough, 0, false],
    ["a cut through the lines of the left page", sheet, null, "left page", true],
    ["a cut 3 mm into the right page's text", sheet, null, 10, true],
  ];
  test.each(cases)("%s", (_name, sheet, draw, cutFromGapMm, flagged) => {
    const scanned = scannedSheet(sheet);
    const { picture, pixelsPerMm } = scanned;
    const gap = middleOfGap(scanned);
    if (draw) draw(picture, Math.round(picture.width / 2 + gap * pixelsPerMm));
    const ink = inkIn({ picture, pixelsPerMm, widthMm: picture.width / pixelsPerMm });
    const cut = cutFromGapMm === "left page" ? scanned.clear.fromMm - 30 : gap + cutFromGapMm;
    expect(cutThroughInk(ink, cut)).toBe(flagged);
  });

  // Sheets as scanners give them, each cut in the middle of its clear band: none is flagged.
  const noisy = { paper: 218, ink: 45, noise: 24, dust: 40 };
  const inTheirBand: [string, ScannedSheet][] = [
    ["a lid's strip, turned 0.4°", { left: "text", right: "reference", gapMm: 12, offsetMm: -18, ...scan, lid: "left", skewDegrees: 0.4, seed: 3 }],
    ["a rule down the inner edge", { left: "reference", right: "text", gapMm: 20, offsetMm: -10, rule: { page: "right", edge: "inner" } }],
    ["an index beside contents, heavy dust", { left: "index", right: "contentsMore", gapMm: 9, offsetMm: -15, ...noisy, seed: 21 }],
    ["8 mm apart, turned 0.6°, a fold shadow", { left: "text", right: "reference2", gapMm: 8, offsetMm: -12, skewDegrees: 0.6, foldShadow: true, ...noisy, seed: 25 }],
    ["everything at once", { left: "example", right: "contents", gapMm: 10, offsetMm: -14, skewDegrees: 0.5, foldShadow: true, lid: "right", ...scan, seed: 10 }],
  ];
  test.each(inTheirBand)("no flag in the band: %s", (_name, sheet) => {
    const scanned = scannedSheet(sheet);
    const ink = inkIn({ picture: scanned.picture, pixelsPerMm: scanned.pixelsPerMm, widthMm: 420 });
    expect(cutThroughInk(ink, middleOfGap(scanned))).toBe(false);
  });

  test("an OCR layer over a scan is not ink, its picture's gap is clear", async () => {
    // The scan of a sheet whose gap is 24 mm wide, 9 mm right of the middle,
    // with its words set again invisibly, right across the gap.
    const ocr = `BT 3 Tr /F1 30 Tf 300 420 Td (an invisible line of words set across the whole sheet) Tj ET`;
    const bytes = scanPdf([{ picture: "grey", contents: `${overMediaBox(A3 as [number, number, number, number])}\n${ocr}` }]);
    const ink = await inkOfSheet(bytes);
    expect(cutThroughInk(ink, 9)).toBe(false);
    expect(cutThroughInk(ink, -40)).toBe(true);
  });

  test("text over a scan counts with the picture's ink, whether the gap or the ink was asked for first", async () => {
    // A word written in the gap of the scan of the OCR test, across 10 mm right of the middle.
    const word = `BT /F1 20 Tf ${at(5)} 420 Td (gap) Tj ET`;
    const bytes = scanPdf([{ picture: "grey", contents: `${overMediaBox(A3 as [number, number, number, number])}\n${word}` }]);
    const engine = new DocumentEngine();
    const { document } = await engine.open(bytes);
    await engine.findGap(document, 0);
    const afterGap = await engine.inkOf(document, 0);
    engine.release(document);
    expect(afterGap).toEqual(await inkOfSheet(bytes));
    expect([cutThroughInk(afterGap, 10), cutThroughInk(afterGap, -40)]).toEqual([true, true]);
  });

  test("a scan decoded outside the library is decoded once for its gap and its ink", async () => {
    const bytes = scanPdf([{ picture: "grey" }]);
    const decode = libraryJpegDecoder(bytes);
    let decoded = 0;
    const counted: JpegDecoder = (...args) => {
      decoded++;
      return decode(...args);
    };
    const engine = new DocumentEngine(() => counted);
    const { document } = await engine.open(bytes);
    const [gap, ink] = await Promise.all([engine.findGap(document, 0), engine.inkOf(document, 0)]);
    expect([await engine.findGap(document, 0), await engine.inkOf(document, 0)]).toEqual([gap, ink]);
    expect(decoded).toBe(1);
    expect(gap !== null && !cutThroughInk(ink, gap)).toBe(true);
    engine.release(document);
  });
});
