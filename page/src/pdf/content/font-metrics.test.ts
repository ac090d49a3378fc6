import { beforeAll, describe, expect, test } from "vitest";
import { initDocumentLibrary } from "../library";
import { openPdfDocument, releaseDocument, withHandle } from "../file/pdf-document";
import { writePdf } from "../test-fixtures/pdf-writer";
import { fontMetrics, type FontMetrics } from "./font-metrics";

beforeAll(async () => {
  await initDocumentLibrary();
});

// The font dictionary `font` (its descendant or descriptor as object 4), read as the filter reads it.
function metricsOf(font: string, other = "<< >>"): FontMetrics | null {
  const document = openPdfDocument(
    writePdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
      font,
      other,
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F 3 0 R >> >> >>",
    ]),
  );
  try {
    return withHandle(document.findPage(0), (page) => withHandle(page.get("Resources", "Font", "F"), fontMetrics));
  } finally {
    releaseDocument(document);
  }
}

// To a millionth: the library reads numbers in single precision.
const round = (value: number) => Math.round(value * 1e6) / 1e6;
const widths = (metrics: FontMetrics | null, codes: number[]) => metrics && codes.map((code) => round(metrics.width(code)));

describe("a font's advances as its dictionary gives them", () => {
  test.each([
    {
      name: "a simple font: widths from FirstChar on, the missing width elsewhere",
      font: "<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar 65 /Widths [500 600] /FontDescriptor 4 0 R >>",
      other: "<< /Type /FontDescriptor /MissingWidth 250 /FontBBox [-100 -200 900 800] >>",
      codes: [65, 66, 67],
      expected: [0.5, 0.6, 0.25],
      bounds: [-0.1, -0.2, 0.9, 0.8],
    },
    {
      name: "a composite font: its W array in both forms, its DW elsewhere",
      font: "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
      other: "<< /Type /Font /Subtype /CIDFontType2 /DW 900 /W [3 [300 400] 10 12 700] >>",
      codes: [3, 4, 5, 11, 13],
      expected: [0.3, 0.4, 0.9, 0.7, 0.9],
      bounds: null,
    },
    {
      name: "a Type 3 font: its widths through its font matrix",
      font: "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 80 70] /FirstChar 97 /Widths [100] /CharProcs << >> /Encoding << >> >>",
      codes: [97],
      expected: [1],
      bounds: [0, 0, 0.8, 0.7],
    },
    {
      name: "a standard font named without widths: the reader's own copy's",
      font: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      codes: [65, 0x20, 0xe9],
      expected: [0.667, 0.278, 0.556],
      bounds: null,
    },
  ])("$name", ({ font, other, codes, expected, bounds }) => {
    const metrics = metricsOf(font, other);
    expect(widths(metrics, codes)).toEqual(expected);
    expect(metrics?.bounds?.map(round) ?? null).toEqual(bounds);
  });

  test.each([
    { name: "a font set vertically", font: "<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [4 0 R] >>", other: "<< /Type /Font /Subtype /CIDFontType2 >>" },
    { name: "a composite font with a CMap of its own", font: "<< /Type /Font /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [4 0 R] >>", other: "<< /Type /Font /Subtype /CIDFontType2 >>" },
    { name: "a simple font without widths that is not a standard one", font: "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>" },
    { name: "a standard font with differences", font: "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [65 /B] >> >>" },
    { name: "a symbol font", font: "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>" },
  ])("$name is not read", ({ font, other }) => {
    expect(metricsOf(font, other)).toBeNull();
  });
});
