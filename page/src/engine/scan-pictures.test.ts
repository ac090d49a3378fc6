import { beforeAll, describe, expect, test } from "vitest";

import { DEFAULT_SPLIT_OPTIONS } from "../model/split-options";
import { initDocumentLibrary } from "../pdf/library";
import type { JpegDecoder } from "../pdf/jpeg-decoder";
import { hybrid, updatedOnce, withXrefStream } from "../pdf/test-fixtures/awkward-files";
import { decodeJpeg, differing, MOST_PIXELS_ALIKE } from "../pdf/test-fixtures/pictures-alike";
import { libraryJpegDecoder, overMediaBox, scanPdf, type ScanPage } from "../pdf/test-fixtures/scans";
import { DocumentEngine } from "./document-engine";

// A file the shell holds has its scanned pages' pictures decoded there (asked
// by where they lie in the file); the engine draws what comes back through the
// library. The previews and the gaps found must be the library's own, and
// every way that road can fail must end on the library's road.

beforeAll(async () => {
  await initDocumentLibrary();
});

const SCALE = 0.25;
const SHEETS: ScanPage[] = [{}, { picture: "grey" }, { picture: "cmyk" }, { rotate: 90 }, { cropBox: [100, 60, 1000, 800] }];
// Edges a pixel apart move a gap's middle by a step or two of the grey picture (see scanned-page.test.ts).
const GAP_STEPS_APART = 2;

function counting(decode: JpegDecoder): JpegDecoder & { asked: number } {
  const counted = Object.assign(
    async (...args: Parameters<JpegDecoder>) => {
      counted.asked++;
      return decode(...args);
    },
    { asked: 0 },
  );
  return counted;
}

async function apart(a: Blob | Promise<Blob>, b: Blob | Promise<Blob>): Promise<number> {
  const [one, other] = await Promise.all([a, b].map(async (blob) => decodeJpeg(new Uint8Array(await (await blob).arrayBuffer()))));
  return differing(one!, other!);
}

// Each sheet's gap and preview, and the first half of its split, by `engine`.
async function drawn(engine: DocumentEngine, bytes: Uint8Array) {
  const opened = engine.open(bytes);
  const id = opened.document;
  const sheets = opened.pages.length;
  const gaps = await Promise.all(Array.from({ length: sheets }, (_, sheet) => engine.findGap(id, sheet)));
  const previews = Array.from({ length: sheets }, (_, sheet) => engine.render(id, sheet, SCALE));
  const split = engine.split(id, DEFAULT_SPLIT_OPTIONS);
  const halves = Array.from({ length: split.pages.length }, (_, page) => engine.render(split.document, page, SCALE));
  await Promise.all([...previews, ...halves]);
  engine.release(split.document);
  engine.release(id);
  return { gaps, pictures: [...previews, ...halves] };
}

describe("scanned pages decoded by the shell", () => {
  // [the file, whether its pictures go to the shell's decoder]
  const FILES: [string, () => Uint8Array, boolean][] = [
    ["scans in a file with a cross-reference table", () => scanPdf(SHEETS), true],
    ["the same after an update, a table pointing back at the first", () => updatedOnce(scanPdf(SHEETS)), true],
    ["a cross-reference stream", () => withXrefStream(scanPdf(SHEETS)), false],
    ["a table that names a cross-reference stream too", () => hybrid(scanPdf(SHEETS)), false],
    ["text beside each picture", () => scanPdf(SHEETS.map((sheet) => ({ ...sheet, contents: `${overMediaBox([0, 0, 1190.55, 841.89])} BT /F1 30 Tf 100 100 Td (Note) Tj ET` }))), false],
  ];

  test.each(FILES)("%s: gaps, previews and halves as the library's", async (_name, make, decoded) => {
    const bytes = make();
    const decoder = counting(libraryJpegDecoder(bytes));
    const [shell, library] = await Promise.all([
      drawn(new DocumentEngine(() => decoder), bytes),
      drawn(new DocumentEngine(), bytes),
    ]);
    expect(decoder.asked > 0).toBe(decoded);
    shell.gaps.forEach((gap, sheet) => {
      expect(gap, `sheet ${sheet + 1}`).not.toBeNull();
      expect(Math.abs(gap! - library.gaps[sheet]!), `sheet ${sheet + 1}`).toBeLessThanOrEqual(GAP_STEPS_APART);
    });
    for (const [i, picture] of shell.pictures.entries()) {
      expect(await apart(picture, library.pictures[i]!), `picture ${i + 1}`).toBeLessThan(MOST_PIXELS_ALIKE);
    }
  }, 120_000);

  test("a decoder that declines, fails or is gone leaves every picture to the library, unchanged", async () => {
    const bytes = scanPdf(SHEETS.slice(0, 2));
    const library = await drawn(new DocumentEngine(), bytes);
    const failing: JpegDecoder[] = [
      async () => null,
      async () => {
        throw new TypeError("Failed to fetch");
      },
      () => {
        throw new Error("no decoder");
      },
    ];
    for (const decode of failing) {
      const decoder = counting(decode);
      const shell = await drawn(new DocumentEngine(() => decoder), bytes);
      expect(decoder.asked).toBeGreaterThan(0);
      expect(shell.gaps).toEqual(library.gaps);
      for (const [i, picture] of shell.pictures.entries()) {
        expect(new Uint8Array(await (await picture).arrayBuffer())).toEqual(new Uint8Array(await (await library.pictures[i]!).arrayBuffer()));
      }
    }
  }, 120_000);

  test("a chosen file, whose decoder the shell is asked for first, has it once known, or the library", async () => {
    const bytes = scanPdf(SHEETS.slice(0, 2));
    const library = await drawn(new DocumentEngine(), bytes);
    const decoder = counting(libraryJpegDecoder(bytes));
    const known = await drawn(new DocumentEngine(() => Promise.resolve(decoder)), bytes);
    expect(decoder.asked).toBeGreaterThan(0);
    known.gaps.forEach((gap, sheet) => expect(Math.abs(gap! - library.gaps[sheet]!)).toBeLessThanOrEqual(GAP_STEPS_APART));
    const unknown = await drawn(new DocumentEngine(() => Promise.resolve(null)), bytes);
    expect(unknown.gaps).toEqual(library.gaps);
  }, 120_000);
});
