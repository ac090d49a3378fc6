import { beforeAll, describe, expect, test } from "vitest";
import { initDocumentLibrary } from "../library";
import { openPdfDocument, releaseDocument } from "../file/pdf-document";
import { renderPage, renderPart, renderScannedPage, renderScannedPart } from "../drawing/preview";
import { scannedPicture, soleDrawing } from "./scanned-page";
import { findSheetGap, gapIn, renderGreyPicture, scannedGreyPicture } from "../drawing/sheet-picture";
import { decodePng } from "../test-fixtures/read-back";
import { differing, MOST_PIXELS_ALIKE } from "../test-fixtures/pictures-alike";
import { libraryJpegDecoder, overMediaBox, scanPdf, type ScanPage } from "../test-fixtures/scans";
import type { Box } from "../test-fixtures/sheets";
import type { JpegDecoder } from "../../model/jpeg-picture";
import { bytesAccess } from "../file/byte-source";
import { allObjectOffsets, readXrefTail, type ObjectOffsets } from "../file/cross-reference";

beforeAll(async () => {
  await initDocumentLibrary();
});

const A3: Box = [0, 0, 1190.55, 841.89];

// [what the page is, the page, whether its picture is decoded natively]
const PAGES: [string, ScanPage, boolean][] = [
  ["a converter's scan: one RGB JPEG over the page", {}, true],
  ["a grey scan", { picture: "grey" }, true],
  ["a CMYK scan", { picture: "cmyk" }, true],
  ["a CMYK scan stored inverted", { picture: "inverted cmyk" }, true],
  ["a turned page", { rotate: 90 }, true],
  ["a crop box off the media box's corner", { cropBox: [100, 60, 1000, 800] }, true],
  ["a user unit", { mediaBox: [0, 0, 595.275, 420.945], userUnit: 2 }, true],
  ["the picture placed by several cm, with a harmless comment", { contents: "q 2 0 0 2 0 0 cm % scanned\nq 595.275 0 0 420.945 0 0 cm /Im0 Do Q Q" }, true],
  ["text beside the picture", { contents: `${overMediaBox(A3)} BT /F1 30 Tf 100 100 Td (Note) Tj ET` }, false],
  ["the picture drawn twice", { contents: `q 595 0 0 842 0 0 cm /Im0 Do Q q 595 0 0 842 595 0 cm /Im0 Do Q` }, false],
  ["a clip before the picture", { contents: `0 0 500 500 re W n ${overMediaBox(A3)}` }, false],
  ["a picture with a colour-key mask", { pictureExtra: "/Mask [0 10 0 10 0 10]" }, false],
  ["a picture with other decoding parameters", { pictureExtra: "/DecodeParms << /ColorTransform 0 >>" }, false],
  ["a deflated (not JPEG) scan", { picture: "deflated rgb" }, false],
];

const SCALE = 0.5;

// The test's decoder shrinks a picture by averaging, where a DCT decoded at a
// fraction of the size filters it; a gap's edges, found to a pixel of the
// grey picture, may move by one or two, and its middle by up to this many mm.
const GAP_STEPS_APART = 2;

async function offsetsIn(bytes: Uint8Array): Promise<ObjectOffsets> {
  const access = bytesAccess(bytes);
  return (await allObjectOffsets(async (at, length) => access.read(at, length), readXrefTail(access)!.startxref))!;
}

describe("scanned pages", () => {
  const bytes = scanPdf(PAGES.map(([, page]) => page));
  let offsets: ObjectOffsets;
  beforeAll(async () => {
    offsets = await offsetsIn(bytes);
  });
  const libraryJpeg = libraryJpegDecoder(bytes);

  test.each(PAGES.map(([name, , native], index) => [name, index, native] as const))(
    "%s: the native road %#",
    async (_name, index, native) => {
      const document = openPdfDocument(bytes);
      try {
        expect(scannedPicture(document, index, offsets) !== null).toBe(native);
        if (!native) {
          expect(renderScannedPage(document, index, SCALE, "png", offsets, libraryJpeg)).toBeNull();
          return;
        }
        // The whole page, its right half and the gap finder's grey picture, each as the library draws them.
        const page = await renderScannedPage(document, index, SCALE, "png", offsets, libraryJpeg);
        expect(differing(decodePng(page!), decodePng(renderPage(document, index, SCALE, "png")))).toBeLessThan(MOST_PIXELS_ALIKE);

        const half: [number, number, number, number] = [300, 0, 595, 400];
        const part = await renderScannedPart(document, index, half, SCALE, "png", offsets, libraryJpeg);
        expect(differing(decodePng(part!), decodePng(renderPart(document, index, half, SCALE, "png")))).toBeLessThan(MOST_PIXELS_ALIKE);

        const grey = await scannedGreyPicture(document, index, offsets, libraryJpeg);
        const library = renderGreyPicture(document, index);
        expect([grey!.picture.width, grey!.picture.height, grey!.widthMm]).toEqual([library.picture.width, library.picture.height, library.widthMm]);
        // Ink edges a pixel apart move the band's middle by a step or two.
        expect(Math.abs(gapIn(grey!)! - findSheetGap(document, index)!)).toBeLessThanOrEqual(GAP_STEPS_APART);
      } finally {
        releaseDocument(document);
      }
    },
    60_000,
  );

  test("a decoder that declines or answers with another picture leaves the page to the library", async () => {
    const file = scanPdf([{}]);
    const offsets = await offsetsIn(file);
    const document = openPdfDocument(file);
    try {
      const declines: JpegDecoder = async () => null;
      const otherSize: JpegDecoder = async (jpeg, scale, samples) => {
        const decoded = await libraryJpegDecoder(file)(jpeg, scale, samples);
        return decoded && { ...decoded, width: decoded.width - 1 };
      };
      expect(await renderScannedPage(document, 0, SCALE, "png", offsets, declines)).toBeNull();
      expect(await renderScannedPage(document, 0, SCALE, "png", offsets, otherSize)).toBeNull();
      expect(await scannedGreyPicture(document, 0, offsets, declines)).toBeNull();
    } finally {
      releaseDocument(document);
    }
  });
});

describe("the content stream of a scanned page", () => {
  test.each([
    ["q 10 0 0 20 0 0 cm /Im0 Do Q", [10, 0, 0, 20, 0, 0]],
    ["q 1 0 0 1 5 5 cm q 10 0 0 20 0 0 cm /Im0 Do Q Q", [10, 0, 0, 20, 5, 5]],
    ["/GS0 gs\n10 0 0 20 0 0 cm\r\n/Im0 Do", [10, 0, 0, 20, 0, 0]],
    ["q 10 0 0 20 0 0 cm /Im0 Do Q /Im0 Do", null],
    ["q 10 0 0 cm /Im0 Do Q", null],
    ["q 10 0 0 20 0 0 cm /Im0 Do Q 1 0 0 rg", null],
    ["BI /W 1 /H 1 ID x EI", null],
    ["q 10 0 0 20 0 0 cm (text) Tj /Im0 Do Q", null],
    ["", null],
  ])("%j", (contents, ctm) => {
    expect(soleDrawing(Uint8Array.from(contents, (c) => c.charCodeAt(0)))?.ctm ?? null).toEqual(ctm);
  });
});
