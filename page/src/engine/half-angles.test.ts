import { afterAll, beforeAll, describe, expect, test } from "vitest";

import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../model/split-options";
import { readAngle } from "../imaging/half-angle";
import { initDocumentLibrary, type mupdf } from "../pdf/library";
import { openPdfDocument, withHandle } from "../pdf/file/pdf-document";
import { renderGreyPicture } from "../pdf/drawing/sheet-picture";
import { qpdfCheck } from "../pdf/test-fixtures/read-back";
import { libraryJpegDecoder } from "../pdf/test-fixtures/scans";
import { releaseTurnedHalves, turnedScanPdf, type TurnedSheet } from "../pdf/test-fixtures/turned-halves";
import { availableDocuments } from "../pdf/test-fixtures/two-up-pages";
import { straighteningTurn, turnedBounds } from "../model/half-turn";
import { DocumentEngine } from "./document-engine";

// Where the fixture's link lies on the right half of the first sheet.
const LINK_RECT = [800, 400, 900, 440];

beforeAll(async () => {
  await initDocumentLibrary();
});
afterAll(releaseTurnedHalves);

const documents = availableDocuments();
const printed = (page: number, degrees: number) => ({ content: { document: documents[0]!, page }, degrees });
const sheets: TurnedSheet[] = [
  { left: printed(30, -1.2), right: printed(31, 2.1), dpi: 100 },
  { left: printed(32, 0.6), right: { content: { photo: true }, degrees: 1 }, dpi: 100, seed: 2 },
];
const STRAIGHTEN: SplitOptions = { ...DEFAULT_SPLIT_OPTIONS, straightenPages: true };

interface Case {
  name: string;
  options: SplitOptions;
  removeHiddenContent?: boolean;
  /** Through the decoder outside the library, as the shell decodes a file it holds. */
  decoded?: boolean;
  /** The sheets' gaps looked for first: the angles come with their pictures. */
  gapsFirst?: boolean;
  /** Each page's sheet half, in the result's order, and the angle it is found at. */
  pages: [number, "left" | "right", number | null][];
}

// Each half's angle as the sheets were made, found again on its own.
const angleOf = (sheet: number, side: "left" | "right") => sheets[sheet]![side].degrees;

describe.skipIf(documents.length === 0)("halves straightened", () => {
  const file = turnedScanPdf(sheets, { textLayer: true, link: true });
  const cases: Case[] = [
    { name: "left to right, by the library", options: STRAIGHTEN, pages: [[0, "left", -1.2], [0, "right", 2.1], [1, "left", 0.6], [1, "right", null]] },
    { name: "through the decoder", options: STRAIGHTEN, decoded: true, pages: [[0, "left", -1.2], [0, "right", 2.1], [1, "left", 0.6], [1, "right", null]] },
    { name: "read with the gaps, by the library", options: STRAIGHTEN, gapsFirst: true, pages: [[0, "left", -1.2], [0, "right", 2.1], [1, "left", 0.6], [1, "right", null]] },
    { name: "read with the gaps, through the decoder", options: STRAIGHTEN, gapsFirst: true, decoded: true, pages: [[0, "left", -1.2], [0, "right", 2.1], [1, "left", 0.6], [1, "right", null]] },
    { name: "right to left", options: { ...STRAIGHTEN, readingOrder: "right-to-left" }, pages: [[0, "right", 2.1], [0, "left", -1.2], [1, "right", null], [1, "left", 0.6]] },
    // Sheet 1 outside, sheet 2 inside: 4,1 / 2,3.
    { name: "a booklet", options: { ...STRAIGHTEN, booklet: true }, pages: [[0, "right", 2.1], [1, "left", 0.6], [1, "right", null], [0, "left", -1.2]] },
    { name: "with hidden content removed", options: STRAIGHTEN, removeHiddenContent: true, pages: [[0, "left", -1.2], [0, "right", 2.1], [1, "left", 0.6], [1, "right", null]] },
  ];

  test.each(cases)("$name", async ({ options, removeHiddenContent, decoded, gapsFirst, pages }) => {
    const engine = new DocumentEngine(decoded ? () => libraryJpegDecoder(file.bytes) : () => null);
    const opened = await engine.open(file.bytes);
    if (gapsFirst) for (const sheet of sheets.keys()) await engine.findGap(opened.document, sheet);
    const split = await engine.split(opened.document, options);
    const found = await Promise.all(split.pages.map((_, page) => engine.halfAngle(split.document, page)));
    pages.forEach(([sheet, side, expected], page) => {
      if (expected === null) expect(found[page], `page ${page + 1}`).toBeNull();
      else expect(Math.abs(found[page]! - angleOf(sheet, side)), `page ${page + 1}: ${found[page]}`).toBeLessThanOrEqual(0.1);
    });
    const saved = await savedBytes(engine, split.document, removeHiddenContent ?? false, file.bytes);
    const check = qpdfCheck(saved);
    expect(check.status, check.output).toBe(0);
    // Without hidden content, each half shows what it shows straightened with it, corners turned in included.
    const shown = removeHiddenContent ? greyPages(await savedBytes(engine, split.document, false, file.bytes)) : null;

    withHandle(openPdfDocument(saved), (document) => {
      pages.forEach(([sheet, side, expected], page) => {
        // Drawn again from the saved file, every half lies straight, or as it was when its angle was not told.
        const drawn = renderGreyPicture(document, page);
        const { degrees } = readAngle(drawn.picture, drawn.pixelsPerMm, { x0: 0, y0: 0, x1: drawn.picture.width, y1: drawn.picture.height });
        if (expected !== null) expect(Math.abs(degrees!), `page ${page + 1} drawn at ${degrees}`).toBeLessThanOrEqual(0.1);
        if (shown) expect(differingPixels(drawn.picture.pixels, shown[page]!), `page ${page + 1} without hidden content`).toBe(0);
        withHandle(document.loadPage(page), (loaded) => {
          const object = loaded.getObject();
          // Without hidden content the picture is cut to what shows of the half once turned.
          if (removeHiddenContent) {
            const widths = withHandle(object.get("Resources", "XObject"), (pictures) => {
              const found: number[] = [];
              pictures.forEach((picture) => void found.push(withHandle(picture.get("Width"), (width) => width.asNumber())));
              return found;
            });
            expect(widths, `page ${page + 1}'s picture`).toHaveLength(1);
            expect(widths[0]!, `page ${page + 1}'s picture`).toBeLessThan(0.6 * file.widths[sheet]!);
          }
          // The picture is the sheet's own, byte for byte, where it was not cut.
          if (!removeHiddenContent) {
            const raw = withHandle(object.get("Resources", "XObject", "Im0"), (picture) => withHandle(picture.readRawStream(), (buffer) => buffer.asUint8Array().slice()));
            expect(raw.length, `page ${page + 1}'s picture`).toBe(file.pictures[sheet]!.length);
            expect(Buffer.compare(Buffer.from(raw), Buffer.from(file.pictures[sheet]!)), `page ${page + 1}'s picture`).toBe(0);
          }
          // The text layer's words turn with the picture they label: level again.
          if (side === "left" && sheet === 0) expect(Math.abs(wordSlope(loaded)), `page ${page + 1}'s words`).toBeLessThan(Math.tan((0.05 * Math.PI) / 180));
          // The link turns with its half, about the half's centre in the file's space.
          if (side === "right" && sheet === 0) {
            const rect = withHandle(object.get("Annots"), (annots) => withHandle(annots.get(0), (link) => withHandle(link.get("Rect"), (value) => [0, 1, 2, 3].map((i) => withHandle(value.get(i), (n) => n.asNumber())))));
            const turn = straighteningTurn(found[page]!, (595.275 + 1190.55) / 2, 841.89 / 2);
            turnedBounds(turn, LINK_RECT).forEach((value, i) => expect(rect[i], `page ${page + 1}'s link`).toBeCloseTo(value, 1));
          }
        });
      });
    });
    engine.release(split.document);
    engine.release(opened.document);
  });

  test("with the option off, the save is the plain split's, byte for byte", async () => {
    const engine = new DocumentEngine();
    const opened = await engine.open(file.bytes);
    const plain = await engine.split(opened.document, DEFAULT_SPLIT_OPTIONS);
    const off = await engine.split(opened.document, { ...DEFAULT_SPLIT_OPTIONS, straightenPages: false });
    expect(Buffer.from(await savedBytes(engine, off.document, false, file.bytes))).toEqual(Buffer.from(await savedBytes(engine, plain.document, false, file.bytes)));
  });
});

// The saved file as the page puts it together: the file and its update, or the file written whole.
async function savedBytes(engine: DocumentEngine, split: number, removeHiddenContent: boolean, original: Uint8Array): Promise<Uint8Array> {
  const pieces: Buffer[] = [];
  const saved = await engine.save(split, { removeHiddenContent }, {
    piece: (bytes) => void pieces.push(Buffer.from(bytes)),
    progress: () => {},
    signal: new AbortController().signal,
  });
  if ("whole" in saved) return new Uint8Array(saved.whole);
  if ("wholeInPieces" in saved) return new Uint8Array(Buffer.concat(pieces));
  return new Uint8Array(Buffer.concat([Buffer.from(original), Buffer.from(saved.appended)]));
}

function greyPages(bytes: Uint8Array): Uint8Array[] {
  return withHandle(openPdfDocument(bytes), (document) => Array.from({ length: document.countPages() }, (_, page) => renderGreyPicture(document, page).picture.pixels));
}

// Pixels that differ by more than the anti-aliasing of an edge.
function differingPixels(a: Uint8Array, b: Uint8Array): number {
  let count = 0;
  for (let i = 0; i < a.length; i++) if (Math.abs(a[i]! - b[i]!) > 40) count++;
  return count;
}

// The slope of the line from the first letter's origin of the page's text to its last, down to the right.
function wordSlope(page: mupdf.PDFPage): number {
  const origins: mupdf.Point[] = [];
  withHandle(page.toStructuredText("preserve-whitespace"), (text) => text.walk({ onChar: (_, origin) => void origins.push(origin) }));
  const [first, last] = [origins[0]!, origins.at(-1)!];
  return (last[1] - first[1]) / (last[0] - first[0]);
}
