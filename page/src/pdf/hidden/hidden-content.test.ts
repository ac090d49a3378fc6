import { execFileSync } from "node:child_process";
import { deflateSync } from "node:zlib";
import { beforeAll, describe, expect, test } from "vitest";
import { initDocumentLibrary, mupdf } from "../library";
import { openPdfDocument, releaseDocument, withHandle } from "../file/pdf-document";
import { renderPage } from "../drawing/preview";
import { HiddenContentRemover } from "./hidden-content";
import { pageJpegCutter } from "./hidden-content-save";
import { bilevelScanPdf, splitDocument, twoUpManualPdf, wholeSplitOf } from "../test-fixtures/hidden-split";
import { differing, MOST_PIXELS_ALIKE } from "../test-fixtures/pictures-alike";
import { decodePng, navigation, qpdfCheck, writeScratch, type Image } from "../test-fixtures/read-back";
import { pageContent, sheetsOfPages } from "../test-fixtures/real-pages";
import { overMediaBox, scanPdf } from "../test-fixtures/scans";
import { navigationPdf, sheetPdf, A3_LANDSCAPE, type Box } from "../test-fixtures/sheets";
import { stream, writePdf } from "../test-fixtures/pdf-writer";
import { pixelsOtherwise } from "../test-fixtures/split-compared";
import { contentInTwoStreams, formPagesOverflowing, PAST_THE_BOX, watermarked } from "../test-fixtures/text-sheets";

beforeAll(async () => {
  await initDocumentLibrary();
});

// Invisible words over a scan, as recognised text lies: one on each half.
const OCR_TEXT = "BT 3 Tr /F1 20 Tf 100 400 Td (leftword) Tj ET BT 3 Tr /F1 20 Tf 700 400 Td (rightword) Tj ET";
const ACROSS = "ACROSS";
const TIE = "TIE";
const HALF = A3_LANDSCAPE[2] / 2;

// Two pages of text set straight into the sheet's content, two words the cut
// runs through (60 % of one's R on the left, the other's I cut in the
// middle), and on the right page drawings
// of every kind: a path, a rule the whole height of the sheet, a clipped
// shading, a form with a word of its own and an inline picture; a short line
// crosses the cut.
function twoUpText(): Uint8Array {
  const advance = (c: string) => withHandle(new mupdf.Font("Helvetica"), (font) => font.advanceGlyph(font.encodeCharacter(c)) * 20);
  const start = HALF - advance("A") - advance("C") - 0.6 * advance("R");
  const tieStart = HALF - advance("T") - 0.5 * advance("I");
  const content = [
    `q ${pageContent("text", 1)} Q`,
    `q 1 0 0 1 ${HALF} 0 cm ${pageContent("text", 2)} Q`,
    `BT /F1 20 Tf ${start} 40 Td (${ACROSS}) Tj ET`,
    `BT /F1 20 Tf ${tieStart} 70 Td (${TIE}) Tj ET`,
    "0.2 0.4 0.8 rg 700 760 100 50 re f",
    "0 0 0 RG 2 w 1160 10 m 1160 830 l S",
    "q 700 20 80 15 re W n /Sh0 sh Q",
    "q 1 0 0 1 1000 15 cm /Fx Do Q",
    "q 60 0 0 60 900 300 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80 EI Q",
    "0 0 0 RG 1 w 585 820 m 605 820 l S",
  ].join("\n");
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /Font << /F1 3 0 R >> /Shading << /Sh0 6 0 R >> /XObject << /Fx 7 0 R >> >> /Contents 5 0 R >>`,
    stream("", content),
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [700 0 780 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
    stream("/Type /XObject /Subtype /Form /BBox [0 0 120 30] /Resources << /Font << /F1 3 0 R >> >>", "0.9 0.6 0.1 rg 0 0 120 30 re f BT /F1 12 Tf 10 10 Td (formword) Tj ET"),
  ]);
}

// Labelled sheets with bookmarks and labels, and a link across the cut that
// the split puts on the half holding its middle.
function withLinkAcross(): Uint8Array {
  return sheetPdf([{ mediaBox: A3_LANDSCAPE, label: "1" }, { mediaBox: A3_LANDSCAPE, label: "2" }], undefined, {
    catalog: "/PageLabels << /Nums [0 << /S /r >>] >> /Outlines 13 0 R",
    annots: [["15 0 R"]],
    objects: [
      "<< /Type /Outlines /First 14 0 R /Last 14 0 R /Count 1 >>",
      "<< /Title (sheet 2 right) /Parent 13 0 R /Dest [10 0 R /XYZ 900 700 0] >>",
      "<< /Type /Annot /Subtype /Link /Rect [560 300 700 330] /Dest [10 0 R /XYZ 100 800 0] >>",
    ],
  });
}

// A picture across the cut with a soft mask twice as fine, both deflated
// with PNG predictors, 20 of the picture's 40 columns on either side.
function maskedPicture(): Uint8Array {
  const rows = (width: number, height: number, components: number, sample: (x: number, y: number, c: number) => number) => {
    const data = new Uint8Array(height * (1 + width * components));
    for (let y = 0, at = 0; y < height; y++) {
      data[at++] = 0;
      for (let x = 0; x < width; x++) for (let c = 0; c < components; c++) data[at++] = sample(x, y, c);
    }
    return deflateSync(data);
  };
  const predicted = (colors: number, columns: number) => `/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors ${colors} /Columns ${columns} >>`;
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>`,
    stream("", `q 400 0 0 200 ${HALF - 200} 300 cm /Im0 Do Q`),
    stream(
      `/Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R ${predicted(3, 40)}`,
      rows(40, 20, 3, (x, y, c) => (c === 0 ? x * 6 : c === 1 ? y * 12 : (x * y) % 256)),
    ),
    stream(`/Type /XObject /Subtype /Image /Width 80 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8 ${predicted(1, 80)}`, rows(80, 40, 1, (x, y) => ((x + y) % 8) * 32)),
  ]);
}

const OFFSET_MEDIA: Box = [-40, -30, 1250, 900];

interface PictureSeen {
  enc: string;
  color: string;
  bpc: number;
  width: number;
  height: number;
}
type Expected = { enc: string; color?: string; bpc?: number; width?: [number, number]; height?: [number, number] };

// Kept by the lossless cut: the half's pixels widened to its blocks (16 at most).
const blocks = (pixels: number): [number, number] => [pixels, pixels + 15];
const exactly = (pixels: number): [number, number] => [pixels, pixels];
const SCAN_HALF = Math.ceil(1667 / 2);

interface Kind {
  name: string;
  make: () => Uint8Array;
  /** What each half draws, in poppler's words. */
  pictures?: Expected[][];
  /** A word that the cut runs through, and the parts of it each half keeps. */
  across?: { word: string; parts: [string, string] }[];
  /** Every pixel of the cut pictures falls on whole pixels of a rendering at 2 per point. */
  pixelExact?: boolean;
  /** Nothing crosses the crop box by more than the JPEG's blocks, so beyond that each half's page is blank. */
  blankBeyond?: boolean;
  /** Words in the plain half's crop box that a form's box hides: in neither half. */
  hidden?: string[];
  /** No picture is cut: poppler draws each half as the plain half, away from the cut, to the pixel. */
  drawnAsPlain?: boolean;
}

const KINDS: Kind[] = [
  { name: "two-up text", make: twoUpText, blankBeyond: true, pictures: [[], [{ enc: "image", width: exactly(2) }]], across: [{ word: ACROSS, parts: ["ACR", "ROSS"] }, { word: TIE, parts: ["TI", "IE"] }] },
  { name: "a two-up manual: real pages, their fonts and kerning", make: twoUpManualPdf, blankBeyond: true, drawnAsPlain: true },
  { name: "a form XObject across the cut", make: () => sheetsOfPages("text", "text", [{ gapMm: 20, offsetMm: 0 }]), blankBeyond: true, drawnAsPlain: true },
  // The words under the watermark's letters go with their page; each letter stays where its ink reaches.
  { name: "a watermark across the cut", make: () => watermarked(), drawnAsPlain: true, across: [{ word: "DRAFT", parts: ["DRA", "AFT"] }] },
  { name: "a form's line past its box", make: formPagesOverflowing, drawnAsPlain: true, hidden: [PAST_THE_BOX] },
  { name: "content in two streams, the other page a form", make: contentInTwoStreams, drawnAsPlain: true },
  { name: "text in a font not placed here", make: () => watermarked("Arial", false), blankBeyond: true },
  {
    name: "a JPEG scan with recognised text",
    blankBeyond: true,
    make: () => scanPdf([{ picture: "rgb", coding: "baseline", contents: `${overMediaBox(A3_LANDSCAPE)} ${OCR_TEXT}` }]),
    pictures: [[{ enc: "jpeg", color: "rgb", width: blocks(SCAN_HALF), height: exactly(1179) }], [{ enc: "jpeg", color: "rgb", width: blocks(SCAN_HALF), height: exactly(1179) }]],
  },
  {
    // Pictures alone: nothing for the redaction, each half's own copy of the content cut.
    name: "a JPEG scan without text, in a marked content sequence",
    blankBeyond: true,
    make: () => scanPdf([{ picture: "rgb", coding: "baseline", contents: `/Artifact BMC ${overMediaBox(A3_LANDSCAPE)} EMC` }, { picture: "grey", coding: "baseline" }]),
    pictures: [
      [{ enc: "jpeg", color: "rgb", width: blocks(SCAN_HALF), height: exactly(1179) }],
      [{ enc: "jpeg", color: "rgb", width: blocks(SCAN_HALF), height: exactly(1179) }],
      [{ enc: "jpeg", color: "gray", width: blocks(SCAN_HALF), height: exactly(1179) }],
      [{ enc: "jpeg", color: "gray", width: blocks(SCAN_HALF), height: exactly(1179) }],
    ],
  },
  {
    // Its blocks are not coded one after another: the picture stays whole, hidden as before.
    name: "a progressive JPEG scan",
    blankBeyond: false,
    make: () => scanPdf([{ picture: "rgb", contents: `${overMediaBox(A3_LANDSCAPE)} ${OCR_TEXT}` }]),
    pictures: [[{ enc: "jpeg", color: "rgb", width: exactly(1667), height: exactly(1179) }], [{ enc: "jpeg", color: "rgb", width: exactly(1667), height: exactly(1179) }]],
  },
  {
    // Turned a quarter: the cut runs across the picture's rows.
    name: "a rotated sheet",
    blankBeyond: true,
    make: () => scanPdf([{ picture: "grey", coding: "baseline", mediaBox: [0, 0, 841.89, 1190.55], rotate: 90, contents: `${overMediaBox([0, 0, 841.89, 1190.55])} ${OCR_TEXT}` }]),
    pictures: [[{ enc: "jpeg", color: "gray", width: exactly(1667), height: blocks(590) }], [{ enc: "jpeg", color: "gray", width: exactly(1667), height: blocks(590) }]],
  },
  {
    // The picture reaches past the crop box on the left and below; deflated,
    // its samples are cut exactly, and each of its pixels is a whole number
    // of the rendering's pixels, so nothing in view may change at all.
    name: "an offset crop box",
    make: () =>
      scanPdf([{ picture: "deflated rgb", mediaBox: OFFSET_MEDIA, cropBox: [10, 20, 1200, 862], contents: `q 833.5 0 0 589.5 -20 -10 cm /Im0 Do Q ${OCR_TEXT}` }]),
    pictures: [[{ enc: "image", color: "rgb", width: exactly(1190), height: exactly(1119) }], [{ enc: "image", color: "rgb", width: exactly(417), height: exactly(1119) }]],
    pixelExact: true,
  },
  {
    name: "a masked picture with predictors",
    make: maskedPicture,
    blankBeyond: true,
    pictures: [
      [{ enc: "image", width: exactly(20) }, { enc: "image", width: exactly(40) }],
      [{ enc: "image", width: exactly(20) }, { enc: "image", width: exactly(40) }],
    ],
  },
  {
    name: "a CMYK JPEG",
    blankBeyond: true,
    make: () => scanPdf([{ picture: "inverted cmyk", coding: "baseline" }]),
    pictures: [[{ enc: "jpeg", color: "cmyk", width: blocks(SCAN_HALF) }], [{ enc: "jpeg", color: "cmyk", width: blocks(SCAN_HALF) }]],
  },
  {
    name: "a bilevel scan",
    blankBeyond: true,
    make: bilevelScanPdf,
    pictures: [[{ enc: "image", color: "gray", bpc: 1, width: exactly(596) }], [{ enc: "image", color: "gray", bpc: 1, width: exactly(596) }]],
  },
  {
    // The crop box in single precision reaches 2.4e-5 pt into the right
    // picture: a ten-thousandth of its pixels, which shows nothing.
    name: "two pictures meeting at the cut",
    blankBeyond: true,
    make: () => scanPdf([{ picture: "rgb", coding: "baseline", contents: `q ${HALF} 0 0 841.89 0 0 cm /Im0 Do Q q ${HALF} 0 0 841.89 ${HALF} 0 cm /Im0 Do Q` }]),
    pictures: [[{ enc: "jpeg", width: exactly(1667) }], [{ enc: "jpeg", width: exactly(1667) }]],
  },
  {
    name: "a picture wholly on one side",
    blankBeyond: true,
    make: () => scanPdf([{ picture: "rgb", contents: `q 500 0 0 700 40 70 cm /Im0 Do Q ${OCR_TEXT}` }]),
    pictures: [[{ enc: "jpeg", width: exactly(1667) }], []],
  },
  // Read back as the plain split's: the view the file opens on, named destinations by both roads.
  { name: "bookmarks, named destinations, links and the opening view", make: navigationPdf },
  {
    name: "links, bookmarks and labels, a link across the cut",
    make: withLinkAcross,
    pictures: [[{ enc: "image" }], [{ enc: "image" }], [{ enc: "image" }], [{ enc: "image" }]],
  },
];

describe("each half keeps only what lies in it", () => {
  test.each(KINDS)("$name", async ({ make, pictures, across, pixelExact, blankBeyond, drawnAsPlain, hidden }) => {
    const bytes = make();
    const plain = await wholeSplitOf(bytes);
    const kept = await wholeSplitOf(bytes, pageJpegCutter);

    const check = qpdfCheck(kept);
    expect(check.status, check.output).toBe(0);
    expect(navigation(kept)).toEqual(navigation(plain));

    const pages = pageCountOf(plain);
    expect(pageCountOf(kept)).toBe(pages);
    const ignored = (word: string) => across?.some(({ word: cut }) => cut.includes(word)) ?? false;
    for (let page = 1; page <= pages; page++) {
      // The words poppler shows in the plain half's crop box, no more and no fewer.
      const inView = words(plain, page, true).filter((word) => !ignored(word) && !hidden?.includes(word));
      expect(words(kept, page, false).filter((word) => !ignored(word)), `page ${page}`).toEqual(inView);
    }
    for (const { word: cut, parts } of across ?? []) {
      expect([1, 2].map((page) => words(kept, page, false).find((word) => cut.includes(word) && word.length > 1))).toEqual(parts);
    }
    if (pictures) {
      const seen = picturesOf(kept);
      pictures.forEach((expected, page) => {
        const drawn = seen.filter((picture) => picture.page === page + 1);
        expect(drawn, `page ${page + 1}`).toHaveLength(expected.length);
        expected.forEach((want, i) => {
          const { enc, color, bpc, width, height } = drawn[i]!;
          expect({ enc, color, bpc }).toMatchObject({ enc: want.enc, ...(want.color && { color: want.color }), ...(want.bpc && { bpc: want.bpc }) });
          if (want.width) expect(width).toSatisfy((w: number) => w >= want.width![0] && w <= want.width![1]);
          if (want.height) expect(height).toSatisfy((h: number) => h >= want.height![0] && h <= want.height![1]);
        });
      });
    }
    // Renderers fit a picture's edges to whole pixels, so a picture cut
    // elsewhere than on them is drawn a fraction of a pixel away.
    const [before, after] = [renderAll(plain, 0.5), renderAll(kept, 0.5)];
    before.forEach((picture, page) => expect(differing(decodePng(picture), decodePng(after[page]!)), `page ${page + 1}`).toBeLessThan(MOST_PIXELS_ALIKE));
    if (blankBeyond) {
      for (let page = 0; page < pages; page++) expect(inkBeyondCropBox(kept, page), `page ${page + 1}`).toBe(0);
    }
    if (drawnAsPlain) {
      for (let page = 1; page <= pages; page++) expect(pixelsOtherwise(plain, kept, page), `page ${page}`).toBe(0);
    }
    if (pixelExact) {
      const [fine, fineKept] = [renderAll(plain, 2), renderAll(kept, 2)];
      fine.forEach((picture, page) => expect(largestDifference(decodePng(picture), decodePng(fineKept[page]!)), `page ${page + 1}`).toBeLessThanOrEqual(2));
    }
  });
});

// A 600-sheet scan must not keep every cut picture in the library's memory
// until the file is written.
test("once a half is written, what was made for it is let go of, and nothing else", async () => {
  const { document } = splitDocument(scanPdf([{ picture: "deflated rgb" }, { picture: "rgb" }]));
  try {
    const remover = new HiddenContentRemover(document, pageJpegCutter);
    for (let index = 0; index < 4; index++) await remover.removeFrom(index);
    const drawnBy = (index: number) =>
      withHandle(document.findPage(index), (page) => {
        const numbers: number[] = [];
        withHandle(page.get("Resources", "XObject"), (xobjects) => xobjects.forEach((value) => numbers.push(withHandle(value, (ref) => ref.asIndirect()))));
        withHandle(page.get("Contents"), (contents) => numbers.push(contents.asIndirect()));
        return numbers;
      });
    const [first, others] = [drawnBy(0), [1, 2, 3].flatMap(drawnBy)];
    const isStream = (num: number) => withHandle(document.newIndirect(num), (object) => object.isStream());
    expect([...first, ...others].every(isStream)).toBe(true);
    remover.release(0);
    expect(first.filter(isStream)).toEqual([]);
    expect(others.every(isStream)).toBe(true);
  } finally {
    releaseDocument(document);
  }
});

function pageCountOf(bytes: Uint8Array): number {
  return withHandle(openPdfDocument(bytes), (document) => document.countPages());
}

// Poppler's words of one page, sorted: within its crop box only, or all it finds.
function words(bytes: Uint8Array, page: number, cropped: boolean): string[] {
  const args = ["-f", String(page), "-l", String(page), "-bbox", ...(cropped ? ["-cropbox"] : []), writeScratch(bytes), "-"];
  const html = execFileSync("pdftotext", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  return [...html.matchAll(/<word [^>]*>([^<]*)<\/word>/g)].map((match) => match[1]!).sort();
}

function picturesOf(bytes: Uint8Array): (PictureSeen & { page: number })[] {
  const list = execFileSync("pdfimages", ["-list", writeScratch(bytes)], { encoding: "utf8" });
  return list
    .split("\n")
    .slice(2)
    .filter((line) => line.trim())
    .map((line) => {
      const [page, , , width, height, color, , bpc, enc] = line.trim().split(/\s+/);
      return { page: Number(page), width: Number(width), height: Number(height), color: color!, bpc: Number(bpc), enc: enc! };
    });
}

function renderAll(bytes: Uint8Array, scale: number): Uint8Array[] {
  const document = openPdfDocument(bytes);
  try {
    return Array.from({ length: document.countPages() }, (_, index) => renderPage(document, index, scale, "png"));
  } finally {
    releaseDocument(document);
  }
}

function largestDifference(a: Image, b: Image): number {
  expect([a.width, a.height]).toEqual([b.width, b.height]);
  let largest = 0;
  for (let i = 0; i < a.data.length; i++) largest = Math.max(largest, Math.abs(a.data[i]! - b.data[i]!));
  return largest;
}

// Pixels that are not white on page `index` drawn whole (its crop box taken
// away: the library clips to it), further than a JPEG's blocks from its crop box.
function inkBeyondCropBox(bytes: Uint8Array, index: number): number {
  const scale = 0.5;
  const margin = 20;
  return withHandle(openPdfDocument(bytes), (document) => {
    // The crop box from the media box's corner: page space starts at the crop box's.
    const [cx0, cy0, cx1, cy1] = withHandle(document.loadPage(index), (page) => {
      const [crop, [mx, my]] = [page.getBounds("CropBox"), page.getBounds("MediaBox")];
      return [crop[0] - mx, crop[1] - my, crop[2] - mx, crop[3] - my];
    });
    withHandle(document.findPage(index), (object) => object.delete("CropBox"));
    return withHandle(document.loadPage(index), (page) => {
      return withHandle(page.toPixmap([scale, 0, 0, scale, 0, 0], mupdf.ColorSpace.DeviceRGB, false, true, "View", "MediaBox"), (pixmap) => {
        const [width, height, samples] = [pixmap.getWidth(), pixmap.getHeight(), pixmap.getPixels()];
        let ink = 0;
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            const [px, py] = [x / scale, y / scale];
            if (px > cx0 - margin && px < cx1 + margin && py > cy0 - margin && py < cy1 + margin) continue;
            const at = 3 * (y * width + x);
            if (Math.min(samples[at]!, samples[at + 1]!, samples[at + 2]!) < 240) ink++;
          }
        }
        return ink;
      });
    });
  });
}
