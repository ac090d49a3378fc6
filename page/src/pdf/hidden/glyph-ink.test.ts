import { beforeAll, expect, test } from "vitest";
import { initDocumentLibrary } from "../library";
import { pageJpegCutter } from "./hidden-content-save";
import { wholeSplitOf } from "../test-fixtures/hidden-split";
import { stream, writePdf } from "../test-fixtures/pdf-writer";
import { pixelsOtherwise } from "../test-fixtures/split-compared";
import { A3_LANDSCAPE } from "../test-fixtures/sheets";

beforeAll(async () => {
  await initDocumentLibrary();
});

const HALF = A3_LANDSCAPE[2] / 2;

// Glyphs of a Type 3 font 100 pt wide whose ink is a bar at one end of the
// box, as a full stop's is in a Japanese font: `a` inks 5 to 25 % of its
// box, `b` 80 to 95 %. Each is set so that the cut leaves most of its box on
// the side its ink is not on: `a` with 30 % of its box on the left, `b` with
// 70 %; and `c`, inked all across, is cut in its middle.
function inkAtOneEnd(): Uint8Array {
  const glyph = (x0: number, x1: number) => stream("", `1000 0 ${x0} 0 ${x1} 700 d1 ${x0} 0 ${x1 - x0} 700 re f`);
  const content = [
    `BT /T3 100 Tf ${HALF - 30} 400 Td (a) Tj ET`,
    `BT /T3 100 Tf ${HALF - 70} 200 Td (b) Tj ET`,
    `BT /T3 100 Tf ${HALF - 50} 600 Td (c) Tj ET`,
    `BT /F1 20 Tf 100 700 Td (left) Tj ${HALF} 0 Td (right) Tj ET`,
  ].join("\n");
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /Font << /T3 5 0 R /F1 9 0 R >> >> /Contents 4 0 R >>`,
    stream("", content),
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 700] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>",
    glyph(50, 250),
    glyph(800, 950),
    glyph(0, 1000),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  ]);
}

test("a glyph stays on every side its ink reaches, whatever its box", async () => {
  const bytes = inkAtOneEnd();
  const plain = await wholeSplitOf(bytes);
  const kept = await wholeSplitOf(bytes, pageJpegCutter);
  for (const page of [1, 2]) expect(pixelsOtherwise(plain, kept, page), `page ${page}`).toBe(0);
});
