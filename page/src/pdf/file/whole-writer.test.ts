import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { beforeAll, describe, expect, test } from "vitest";

import { DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../../model/split-options";
import { initDocumentLibrary } from "../library";
import { openPdfDocument, releaseDocument, withHandle } from "./pdf-document";
import { planSplit } from "../split/split";
import { splitDocument, wholeSplit } from "../split/split-save";
import { hybrid, laterGenerations, withXrefStream } from "../test-fixtures/awkward-files";
import { navigation, pdfinfoPages, pageObjectCount, qpdfCheck, qpdfJson, writeScratch } from "../test-fixtures/read-back";
import { renderedPages } from "../test-fixtures/saved-split";
import { scanPdf } from "../test-fixtures/scans";
import { A3_LANDSCAPE, a3Sheets, damagedPdf, encryptedPdf, LETTER, navigationPdf, sheetPdf } from "../test-fixtures/sheets";
import { writeWholeInPieces, type WholeWriterHooks, type WholeWriterOptions } from "./whole-writer";
import { bytesAccess } from "./byte-source";
import { keepsObjectStreams } from "./cross-reference";

beforeAll(async () => {
  await initDocumentLibrary();
});

const manualPages = () => new Uint8Array(readFileSync(new URL("../test-fixtures/manual-pages.pdf", import.meta.url)));

/** The split of `bytes` written by writeWholeInPieces (packed as the save packs it, unless told), its pieces as they came, joined. */
async function writtenInPieces(
  bytes: Uint8Array,
  options: SplitOptions = DEFAULT_SPLIT_OPTIONS,
  hooks: (document: ReturnType<typeof openPdfDocument>) => WholeWriterHooks = () => ({}),
  writer: WholeWriterOptions = {},
): Promise<{ file: Uint8Array; pieces: Uint8Array[]; written: number }> {
  const plan = withHandle(openPdfDocument(bytes), (document) => planSplit(document, options));
  const { document } = splitDocument(bytes, plan);
  try {
    const pieces: Uint8Array[] = [];
    const packed = writer.packed ?? (await keepsObjectStreams(bytesAccess(bytes)));
    const written = await writeWholeInPieces(document, hooks(document), (piece) => void pieces.push(piece), { ...writer, packed });
    const file = new Uint8Array(written);
    let at = 0;
    for (const piece of pieces) {
      file.set(piece, at);
      at += piece.byteLength;
    }
    return { file, pieces, written };
  } finally {
    releaseDocument(document);
  }
}

const navigationInObjectStreams = () => withXrefStream(navigationPdf());

const wholeToday = (bytes: Uint8Array, options: SplitOptions = DEFAULT_SPLIT_OPTIONS) =>
  wholeSplit(bytes, withHandle(openPdfDocument(bytes), (document) => planSplit(document, options)));

// Each page's boxes as qpdf reads them.
const boxes = (bytes: Uint8Array) =>
  qpdfJson(bytes).pages.map((page) =>
    ["/MediaBox", "/CropBox", "/TrimBox", "/Rotate"].map((key) => JSON.stringify(page.resolve(page.dict[key] ?? null))),
  );

const text = (bytes: Uint8Array) => execFileSync("pdftotext", ["-layout", writeScratch(bytes), "-"], { encoding: "utf8" });

// How the file keeps its objects, as qpdf reads its cross-reference: "table"
// (every object at an offset, a table), or "packed" (a cross-reference stream,
// and every object in an object stream but those that may not be: streams
// and objects at a generation above 0).
function layout(bytes: Uint8Array): "table" | "packed" | string {
  const entries = execFileSync("qpdf", ["--show-xref", writeScratch(bytes)], { encoding: "utf8" }).trim().split("\n");
  const { objects } = qpdfJson(bytes);
  const misplaced = entries.filter((entry) => {
    const [, num, gen, kind] = /^(\d+)\/(\d+): (\w+)/.exec(entry)!;
    const stream = objects.get(`${num} ${gen} R`)?.stream !== undefined;
    return kind === "compressed" ? stream || gen !== "0" : !stream && gen === "0";
  });
  const tail = new TextDecoder("latin1").decode(bytes.subarray(bytes.byteLength - 64));
  const startxref = Number(/startxref\s+(\d+)/.exec(tail)![1]);
  const xrefStream = /^\d+ 0 obj\s*<< \/Type \/XRef /.test(new TextDecoder("latin1").decode(bytes.subarray(startxref, startxref + 40)));
  if (!xrefStream && entries.every((entry) => entry.includes("uncompressed"))) return "table";
  if (xrefStream && misplaced.length === 0) return "packed";
  return `a cross-reference ${xrefStream ? "stream" : "table"}, misplaced: ${misplaced.join(", ")}`;
}


describe("a split written whole in pieces reads as the library's whole save of it", () => {
  test.each<[string, () => Uint8Array, Partial<SplitOptions>?]>([
    ["plain sheets, one cross-reference table", () => a3Sheets(3)],
    ["a cross-reference stream and object streams", () => withXrefStream(a3Sheets(3))],
    ["a hybrid file", () => hybrid(a3Sheets(2))],
    ["bookmarks, named destinations, links and page labels", navigationPdf],
    ["the same, right to left", navigationPdf, { readingOrder: "right-to-left" }],
    ["the same, in object streams", navigationInObjectStreams],
    ["a file that needed repair", damagedPdf],
    ["objects at generations above 0, the catalog among them", () => laterGenerations(a3Sheets(2), 7)],
    [
      "entries the split leaves naming the sheets: an open action and a structure tree",
      () =>
        sheetPdf([{ mediaBox: A3_LANDSCAPE }, { mediaBox: A3_LANDSCAPE }], undefined, {
          catalog: "/OpenAction [10 0 R /Fit] /StructTreeRoot 13 0 R /MarkInfo << /Marked true >>",
          objects: ["<< /Type /StructTreeRoot /K [14 0 R] >>", "<< /Type /StructElem /S /P /P 13 0 R /Pg 7 0 R >>"],
        }),
    ],
    ["a page kept whole among sheets", () => sheetPdf([{ mediaBox: [0, 0, 1190.55, 841.89] }, { mediaBox: LETTER }]), { keepSinglePages: true }],
    ["scanned sheets (JPEG pictures)", () => scanPdf([{ picture: "rgb" }, { picture: "cmyk" }, { picture: "deflated rgb" }])],
    ["pages of a real manual", manualPages],
  ])("%s", async (_, make, options) => {
    const bytes = make();
    const split = { ...DEFAULT_SPLIT_OPTIONS, ...options };
    const { file, written } = await writtenInPieces(bytes, split);
    const today = wholeToday(bytes, split);
    expect(written).toBe(file.byteLength);
    expect(new TextDecoder("latin1").decode(file.subarray(0, 15))).toMatch(/^%PDF-\d\.\d\n%[\x80-\xff]{4}\n/);
    const check = qpdfCheck(file);
    expect(check.status, check.output).toBe(0);
    expect(pdfinfoPages(file)).toEqual(pdfinfoPages(today));
    expect(boxes(file)).toEqual(boxes(today));
    expect(text(file)).toBe(text(today));
    expect(renderedPages(file)).toEqual(renderedPages(today));
    // The sheets' page objects are not in the file at all.
    expect(pageObjectCount(file)).toBe(pdfinfoPages(today).length);
    if (make === navigationPdf || make === navigationInObjectStreams) expect(navigation(file)).toEqual(navigation(today));
    // A file that kept its objects in object streams is written so again; any other stays a table.
    expect(layout(file)).toBe((await keepsObjectStreams(bytesAccess(bytes))) ? "packed" : "table");
  });
});

test("an encrypted document is left to the library, whose save encrypts it", async () => {
  await expect(writtenInPieces(encryptedPdf(""))).rejects.toThrow(/encrypted/);
});

describe("pieces and hooks", () => {
  test("the pieces are all of the asked size but the last, each its own buffer, and make the same file", async () => {
    const bytes = scanPdf([{ picture: "rgb" }, { picture: "grey" }]);
    const whole = await writtenInPieces(bytes);
    const { file, pieces } = await writtenInPieces(bytes, undefined, undefined, { pieceBytes: 1000 });
    expect(file).toEqual(whole.file);
    expect(pieces.length).toBe(Math.ceil(file.byteLength / 1000));
    for (const piece of pieces) {
      expect(piece.byteOffset).toBe(0);
      expect(piece.buffer.byteLength).toBe(piece.byteLength);
    }
    expect(pieces.slice(0, -1).every((piece) => piece.byteLength === 1000)).toBe(true);
  });

  test("each page is written between its hooks, and what a hook puts on a page is what the file holds, the catalog too", async () => {
    const events: string[] = [];
    let contents = 0;
    const { file } = await writtenInPieces(a3Sheets(2), undefined, (document) => ({
      beforePage(index) {
        events.push(`before ${index}`);
        // Each half of the first sheet draws a content stream of its own; the sheet's goes unused.
        if (index > 1) return;
        // The catalog reached from the first page, and through it the page tree's root.
        if (index === 0) {
          withHandle(document.getTrailer(), (trailer) =>
            withHandle(trailer.get("Root"), (root) => withHandle(document.findPage(0), (page) => page.put("PieceInfo", root))),
          );
        }
        withHandle(document.findPage(index), (page) =>
          withHandle(page.get("Contents"), (old) => {
            contents = old.asIndirect();
            withHandle(document.addStream(`BT /F1 40 Tf 100 400 Td (half ${index}) Tj ET`, {}), (fresh) => page.put("Contents", fresh));
          }),
        );
      },
      afterPage: (index) => events.push(`after ${index}`),
    }), { pieceBytes: 64 });
    expect(events).toEqual(["before 0", "after 0", "before 1", "after 1", "before 2", "after 2", "before 3", "after 3"]);
    const check = qpdfCheck(file);
    expect(check.status, check.output).toBe(0);
    expect(text(file).split("\f").slice(0, 2).map((page) => page.trim())).toEqual(["half 0", "half 1"]);
    expect(qpdfJson(file).objects.has(`${contents} 0 R`)).toBe(false);
  });
});

describe("objects packed into object streams", () => {
  // Object numbers to where qpdf finds them: "offset" or the object stream's number.
  const places = (bytes: Uint8Array) =>
    new Map(
      execFileSync("qpdf", ["--show-xref", writeScratch(bytes)], { encoding: "utf8" })
        .trim()
        .split("\n")
        .map((entry) => {
          const [, num, stream] = /^(\d+)\/\d+: (?:uncompressed|compressed; stream = (\d+))/.exec(entry)!;
          return [Number(num), stream === undefined ? "offset" : Number(stream)] as const;
        }),
    );

  test("many objects go into several streams of at most 200, in the order written, and read alike in pieces of any size", async () => {
    const bytes = withXrefStream(a3Sheets(120));
    const { file } = await writtenInPieces(bytes);
    const { file: small } = await writtenInPieces(bytes, undefined, undefined, { pieceBytes: 4096 });
    expect(small).toEqual(file);
    const check = qpdfCheck(file);
    expect(check.status, check.output).toBe(0);
    expect(layout(file)).toBe("packed");
    const { objects } = qpdfJson(file);
    const counts = [...objects.values()].flatMap(({ stream }) => (stream?.dict["/Type"] === "/ObjStm" ? [stream.dict["/N"] as number] : []));
    expect(counts.length).toBeGreaterThanOrEqual(2);
    expect(Math.max(...counts)).toBeLessThanOrEqual(200);
    // The first half page's object is in an earlier stream than the last one's.
    const [where, refs] = [places(file), pagesRefs(file)];
    const streamOf = (ref: string) => where.get(Number(ref.split(" ")[0]));
    expect(streamOf(refs[0]!)).toBeLessThan(streamOf(refs.at(-1)!) as number);
    expect(pdfinfoPages(file)).toEqual(pdfinfoPages(wholeToday(bytes)));
    expect(pypdfPages(file)).toBe(refs.length);
  });

  test("an object at a generation above 0 stays at an offset of its own, and its references lead to it", async () => {
    const bytes = laterGenerations(a3Sheets(2), 7);
    const { file } = await writtenInPieces(bytes, undefined, undefined, { packed: true });
    const check = qpdfCheck(file);
    expect(check.status, check.output).toBe(0);
    expect(layout(file)).toBe("packed");
    // The catalog, at generation 1.
    expect(places(file).get(1)).toBe("offset");
    expect(text(file)).toBe(text(wholeToday(bytes)));
    expect(pdfinfoPages(file)).toEqual(pdfinfoPages(wholeToday(bytes)));
  });

  test("told not to pack, a file of object streams is written as plain objects and a table", async () => {
    const { file } = await writtenInPieces(withXrefStream(a3Sheets(2)), undefined, undefined, { packed: false });
    expect(layout(file)).toBe("table");
  });
});

// The object references of the pages, in order, as qpdf lists them.
function pagesRefs(bytes: Uint8Array): string[] {
  const json = JSON.parse(execFileSync("qpdf", ["--json=2", "--json-key=pages", writeScratch(bytes)], { encoding: "utf8" })) as {
    pages: { object: string }[];
  };
  return json.pages.map(({ object }) => object);
}

// How many pages pypdf reads in the file, strictly.
const pypdfPages = (bytes: Uint8Array) =>
  Number(
    execFileSync("/usr/bin/python3", ["-c", "import sys, pypdf; print(len(pypdf.PdfReader(sys.argv[1], strict=True).pages))", writeScratch(bytes)], {
      encoding: "utf8",
    }).trim(),
  );
