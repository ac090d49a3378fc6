import { execFileSync } from "node:child_process";
import { beforeAll, expect, test } from "vitest";
import { initDocumentLibrary } from "../library";
import { pageJpegCutter } from "./hidden-content-save";
import { wholeSplitOf } from "../test-fixtures/hidden-split";
import { writeJpeg } from "../test-fixtures/jpeg-writer";
import { stream, writePdf } from "../test-fixtures/pdf-writer";
import { writeScratch } from "../test-fixtures/read-back";
import { popplerWords } from "../test-fixtures/split-compared";
import { A3_LANDSCAPE } from "../test-fixtures/sheets";

beforeAll(async () => {
  await initDocumentLibrary();
});

const HALF = A3_LANDSCAPE[2] / 2;

// A sheet whose whole content is one form, as two-up tools wrap a page,
// scaled by a half into a sheet twice its size: a word on either half, a
// JPEG of 64 x 64 pixels across the cut and one in each half.
function sheetInAForm(): Uint8Array {
  const jpeg = writeJpeg({ width: 64, height: 64, sampling: [[1, 1]] });
  const [w, h] = [A3_LANDSCAPE[2] * 2, A3_LANDSCAPE[3] * 2];
  const form = [
    `BT /F1 40 Tf 200 1400 Td (leftword) Tj ${HALF * 2} 0 Td (rightword) Tj ET`,
    `q 400 0 0 400 ${HALF * 2 - 200} 600 cm /Im0 Do Q`,
    "q 300 0 0 300 100 100 cm /Im0 Do Q",
    `q 300 0 0 300 ${w - 400} 100 cm /Im0 Do Q`,
  ].join("\n");
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /XObject << /Fm0 5 0 R >> >> /Contents 4 0 R >>`,
    stream("", "q 0.5 0 0 0.5 0 0 cm /Fm0 Do Q"),
    stream(`/Type /XObject /Subtype /Form /BBox [0 0 ${w} ${h}] /Resources << /Font << /F1 7 0 R >> /XObject << /Im0 6 0 R >> >>`, form),
    stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode", jpeg),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  ]);
}

test("a form across the cut is filtered: its pictures of the other half go, the one across is cut", async () => {
  const kept = await wholeSplitOf(sheetInAForm(), pageJpegCutter);
  const list = execFileSync("pdfimages", ["-list", writeScratch(kept)], { encoding: "utf8" });
  const pictures = list
    .split("\n")
    .slice(2)
    .filter((line) => line.trim())
    .map((line) => line.trim().split(/\s+/))
    .map(([page, , , width]) => [Number(page), Number(width)]);
  // Each half: its own whole picture, and its 32 columns of the one across.
  expect(pictures.sort()).toEqual([[1, 32], [1, 64], [2, 32], [2, 64]]);
  expect([1, 2].map((page) => popplerWords(kept, page, false))).toEqual([["leftword"], ["rightword"]]);
});
