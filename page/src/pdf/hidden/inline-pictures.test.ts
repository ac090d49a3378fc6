import { beforeAll, describe, expect, test } from "vitest";
import { initDocumentLibrary, mupdf } from "../library";
import { openPdfDocument, withHandle } from "../file/pdf-document";
import { pageJpegCutter } from "./hidden-content-save";
import { inlinePictureObject, inlinePictureParts } from "./inline-pictures";
import { wholeSplitOf } from "../test-fixtures/hidden-split";
import { writeJpeg } from "../test-fixtures/jpeg-writer";
import { stream, writePdf } from "../test-fixtures/pdf-writer";
import { pixelsOtherwise, popplerPictureCounts } from "../test-fixtures/split-compared";
import { A3_LANDSCAPE } from "../test-fixtures/sheets";

beforeAll(async () => {
  await initDocumentLibrary();
});

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const HALF = A3_LANDSCAPE[2] / 2;

describe("an inline picture as a picture object", () => {
  test.each([
    ["abbreviations written out", "/W 4 /H 2 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null << /Predictor 1 >>] /I true", { Width: 4, Height: 2, BitsPerComponent: 8, ColorSpace: "DeviceGray", Filter: ["ASCIIHexDecode", "FlateDecode"], Interpolate: true }],
    ["a colour space the resources name", "/W 1 /H 1 /BPC 8 /CS /CS0", null],
    ["an indexed colour space with its table", "/W 2 /H 1 /BPC 1 /CS [/I /RGB 1 <ff0000 00ff00>] /IM false", { ColorSpace: ["Indexed", "DeviceRGB", 1], ImageMask: false }],
    ["a mask, its decode array", "/IM true /W 8 /H 1 /D [1 0]", { ImageMask: true, Decode: [1, 0] }],
  ])("%s", (_, entries, expected) => {
    const document = new mupdf.PDFDocument();
    try {
      const resources = document.newDictionary();
      const spaces = document.newDictionary();
      spaces.put("CS0", document.newArray());
      withHandle(spaces.get("CS0"), (space) => space.push(document.newName("CalRGB")));
      resources.put("ColorSpace", spaces);
      const text = `q BI ${entries} ID \x00\xff EI Q`;
      const parts = inlinePictureParts(latin1(text), text.indexOf("BI"), text.indexOf(" EI") + 3)!;
      expect([...parts.data]).toEqual([0x00, 0xff]);
      const picture = inlinePictureObject(document, parts.dictionary, parts.data, resources);
      if (picture === null) throw new Error("not made");
      const dictionary = picture.resolve().asJS() as Record<string, unknown>;
      // The table's bytes as they were, and only the table's.
      const table = withHandle(picture.get("ColorSpace"), (space) => (space.isArray() && space.length === 4 ? withHandle(space.get(3), (item) => [...item.asByteString()]) : null));
      if (table) expect(table).toEqual([0xff, 0, 0, 0, 0xff, 0]);
      if (Array.isArray(dictionary["ColorSpace"])) dictionary["ColorSpace"] = dictionary["ColorSpace"].slice(0, 3);
      expect(dictionary).toMatchObject({ Type: "XObject", Subtype: "Image", ...(expected ?? { ColorSpace: ["CalRGB"] }) });
      expect([...withHandle(picture.readRawStream(), (buffer) => buffer.asUint8Array())]).toEqual([0x00, 0xff]);
    } finally {
      document.destroy();
    }
  });

  test("one that cannot be read stays inline", () => {
    const document = new mupdf.PDFDocument();
    try {
      expect(inlinePictureObject(document, latin1("/W 1 /H 1 /CS /Missing"), new Uint8Array(1), document.newDictionary())).toBeNull();
      expect(inlinePictureObject(document, latin1("/W 1 /H"), new Uint8Array(1), document.newDictionary())).toBeNull();
    } finally {
      document.destroy();
    }
  });
});

// A sheet with text on both halves and inline JPEGs: one in the left half,
// one in the right half, and one across the cut if asked.
function inlineJpegs(jpeg: Uint8Array, across: boolean): Uint8Array {
  const inline = (x: number) => [`q 120 0 0 120 ${x} 300 cm BI /W 64 /H 64 /BPC 8 /CS /G /F /DCT ID `, jpeg, " EI Q\n"];
  const parts = [
    "BT /F1 20 Tf 14 TL 100 700 Td (left) Tj T* (words) Tj ET\n",
    "BT /F1 20 Tf 14 TL 700 700 Td (right) Tj T* (words) Tj ET\n",
    ...inline(100),
    ...(across ? inline(HALF - 60) : []),
    ...inline(900),
  ];
  const bytes = parts.flatMap((part) => (typeof part === "string" ? [...latin1(part)] : [...part]));
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>`,
    stream("", Uint8Array.from(bytes)),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  ]);
}

test("a form without resources of its own still finds its fonts, its inline picture drawn", async () => {
  const picture = "q 100 0 0 100 50 50 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x00\xff EI Q";
  const bytes = writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /Font << /F1 5 0 R >> /XObject << /Fm0 6 0 R >> >> /Contents 4 0 R >>`,
    stream("", "/Fm0 Do BT /F1 20 Tf 700 700 Td (right) Tj ET"),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    stream(`/Type /XObject /Subtype /Form /BBox [0 0 ${HALF} 800]`, `${picture} BT /F1 20 Tf 100 700 Td (formword) Tj ET`),
  ]);
  const [plain, kept] = [await wholeSplitOf(bytes), await wholeSplitOf(bytes, pageJpegCutter)];
  expect(pixelsOtherwise(plain, kept, 1)).toBe(0);
});

test("inline JPEGs on a page the redaction rewrites are kept whole, cut or taken out, none damaged", async () => {
  const jpeg = writeJpeg({ width: 64, height: 64, sampling: [[1, 1]] });
  // Away from the cut, each half is drawn as the plain split's. (A picture
  // cut smaller is sampled anew by renderers all over, so none is across here.)
  const apart = inlineJpegs(jpeg, false);
  const [plain, alone] = [await wholeSplitOf(apart), await wholeSplitOf(apart, pageJpegCutter)];
  for (const page of [1, 2]) expect(pixelsOtherwise(plain, alone, page), `page ${page}`).toBe(0);
  // Each half draws its own picture and its part of the one across the cut.
  const kept = await wholeSplitOf(inlineJpegs(jpeg, true), pageJpegCutter);
  expect([...popplerPictureCounts(kept)]).toEqual([[1, 2], [2, 2]]);
  // The picture wholly in a half is the original's bytes, end marker and all.
  const whole = withHandle(openPdfDocument(kept), (document) => {
    const found: Uint8Array[] = [];
    for (let num = 1; num < document.countObjects(); num++) {
      withHandle(document.newIndirect(num), (object) => {
        if (object.isStream() && withHandle(object.get("Width"), (width) => width.isNumber() && width.asNumber() === 64)) {
          found.push(withHandle(object.readRawStream(), (buffer) => buffer.asUint8Array().slice()));
        }
      });
    }
    return found;
  });
  expect(whole.length).toBeGreaterThan(0);
  for (const data of whole) expect([...data]).toEqual([...jpeg]);
});
