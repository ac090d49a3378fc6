// The document module's side of the benchmark, run by bench/run.mjs in a fresh
// Node process per measurement so that peak memory belongs to one job.
//
//   split INPUT OUTPUT [--whole | --pieces | --without-hidden | --fresh-copies]
//                                         open, split, save as the program does (the
//                                         file followed by an update where it can);
//                                         --whole writes the whole file anew in the
//                                         library; --pieces writes it whole in pieces
//                                         (as a save without hidden content does, with
//                                         nothing removed), the file read from disk as
//                                         the engine reads it and each piece written out
//                                         as it comes; --without-hidden saves as the
//                                         engine does with "Remove hidden content" on,
//                                         from the same reader; --fresh-copies uses a new graft map
//                                         for every copied object
//   preview INPUT                          open, preview every page, split,
//                                          preview every half, as the app does
//   vector OUTPUT PAGES                    writes the vector test file
//   text OUTPUT PAGES                      writes the same pages with their text alone
//   ink INPUT                              reads every sheet's ink as the engine does for the
//                                          check of the cuts, then checks 241 cuts (-60 to
//                                          +60 mm) against each; milliseconds per sheet
//   first-look INPUT                       opens INPUT as the engine opens a chosen file, then
//                                          asks for what the page asks for first (a batch of
//                                          sizes, the first preview, the rest of the first
//                                          screen), then Crop and the save; counts the file's reads in
//                                          each phase that are waited for, which in the
//                                          window cost a round trip each, and apart those
//                                          fetched ahead without waiting
//
// Prints one JSON object: wall and processor seconds per phase, the WebAssembly memory size at the
// end (its peak: it never shrinks) and the output size.
import { appendFileSync, closeSync, copyFileSync, fstatSync, openSync, readFileSync, readSync, writeFileSync, writeSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { mupdf } from "../page/src/pdf/library";
import { initDocumentLibrary } from "../page/src/pdf/library";
import {
  countPages,
  openPdfDocument,
  releaseDocument,
  saveToBytes,
  type PdfDocument,
} from "../page/src/pdf/file/pdf-document";
import { bytesAccess } from "../page/src/pdf/file/byte-source";
import { renderPart } from "../page/src/pdf/drawing/preview";
import { planSplit } from "../page/src/pdf/split/split";
import { appendedSplit, wholeSplit, saveModeOf, splitDocument } from "../page/src/pdf/split/split-save";
import { writeWholeInPieces } from "../page/src/pdf/file/whole-writer";
import { keepsObjectStreams } from "../page/src/pdf/file/cross-reference";
import { pageJpegCutter, saveWithoutHiddenContent } from "../page/src/pdf/hidden/hidden-content-save";
import type { RandomAccessBytes } from "../page/src/model/random-access-bytes";
import { DocumentEngine } from "../page/src/engine/document-engine";
import { DEFAULT_SPLIT_OPTIONS } from "../page/src/model/split-options";
import { cutThroughInk } from "../page/src/model/cut-ink";
import { CountedFile, SliceReader } from "../page/src/pdf/test-fixtures/counted-file";
import { createPdfDocument, renderPagePng } from "../page/src/pdf/test-fixtures/documents";
import { stream, writePdf, type PdfObjectSource } from "../page/src/pdf/test-fixtures/pdf-writer";

const wasmBytes = (): number =>
  (globalThis as { $libmupdf_wasm_Module?: { HEAPU8?: Uint8Array } }).$libmupdf_wasm_Module?.HEAPU8?.byteLength ?? 0;

// Wall and processor seconds of one phase. The processor time is what to
// compare on a busy machine; the wall time is what a user would wait.
function timed<T>(times: Record<string, number>, phase: string, work: () => T): T {
  const start = performance.now();
  const cpu = process.cpuUsage();
  const result = work();
  const used = process.cpuUsage(cpu);
  times[phase] = (performance.now() - start) / 1000;
  times[`${phase}Cpu`] = (used.user + used.system) / 1e6;
  return result;
}

// The split as first written: every graftObject call copies afresh, so the two
// halves of a page, and pages that share a resource, each get their own copy.
// Kept only to show what referring to the file's own objects saves.
function splitWithFreshCopies(source: PdfDocument): PdfDocument {
  const target = createPdfDocument();
  const empty = new mupdf.Buffer();
  const count = source.countPages();
  for (let i = 0; i < count; i++) {
    const page = source.loadPage(i);
    const object = page.getObject();
    const bounds = page.getBounds();
    for (let copy = 0; copy < 2; copy++) {
      const resources = target.newDictionary();
      const added = target.addPage(bounds, 0, resources, empty);
      for (const key of ["Contents", "Resources"]) {
        const value = object.get(key);
        if (!value.isNull()) {
          const grafted = target.graftObject(value);
          added.put(key, grafted);
          grafted.destroy();
        }
        value.destroy();
      }
      target.insertPage(-1, added);
      [added, resources].forEach((handle) => handle.destroy());
    }
    object.destroy();
    page.destroy();
  }
  empty.destroy();
  for (let j = 0; j < 2 * count; j++) {
    const page = target.loadPage(j);
    const [, , w, h] = page.getBounds();
    page.setPageBox("CropBox", j % 2 === 0 ? [0, 0, w / 2, h] : [w / 2, 0, w, h]);
    page.setPageBox("TrimBox", [0, 0, 595.28, 841.89]);
    page.destroy();
  }
  return target;
}

// Reads the file as the engine's reader does, a read at a time, so that the
// input is not held in memory.
function diskReader(input: string): RandomAccessBytes {
  const descriptor = openSync(input, "r");
  const size = fstatSync(descriptor).size;
  return {
    size,
    read: (position, length) => {
      const bytes = new Uint8Array(Math.max(0, Math.min(length, size - position)));
      readSync(descriptor, bytes, 0, bytes.length, position);
      return bytes;
    },
  };
}

async function splitInPieces(input: string, output: string, withoutHidden: boolean) {
  const times: Record<string, number> = {};
  const reader = diskReader(input);
  const source = timed(times, "open", () => openPdfDocument(reader));
  const plan = timed(times, "split", () => planSplit(source));
  const [start, cpu] = [performance.now(), process.cpuUsage()];
  const out = openSync(output, "w");
  let pieces = 0;
  const sink = (piece: Uint8Array) => {
    pieces++;
    writeSync(out, piece);
  };
  let written: number;
  if (withoutHidden) {
    written = await saveWithoutHiddenContent(reader, plan, pageJpegCutter, { piece: sink });
  } else {
    const { document } = splitDocument(reader, plan);
    // Packed as the save without hidden content packs it.
    written = await writeWholeInPieces(document, {}, sink, { packed: await keepsObjectStreams(reader) });
    releaseDocument(document);
  }
  closeSync(out);
  const used = process.cpuUsage(cpu);
  times.save = (performance.now() - start) / 1000;
  times.saveCpu = (used.user + used.system) / 1e6;
  releaseDocument(source);
  const saving = withoutHidden ? "whole in pieces, without hidden content" : "whole in pieces";
  return { ...times, pages: plan.pages.length, saving, pieces, outputBytes: written, wasmBytes: wasmBytes() };
}

function split(input: string, output: string, flag: string | undefined) {
  const times: Record<string, number> = {};
  const file = readFileSync(input);
  const source = timed(times, "open", () => openPdfDocument(file));
  if (flag === "--fresh-copies") {
    const result = timed(times, "split", () => splitWithFreshCopies(source));
    const bytes = timed(times, "save", () => {
      const saved = saveToBytes(result);
      writeFileSync(output, saved);
      return saved;
    });
    const pages = countPages(result);
    releaseDocument(result);
    releaseDocument(source);
    return { ...times, pages, saving: "whole", outputBytes: bytes.length, wasmBytes: wasmBytes() };
  }
  const plan = timed(times, "split", () => planSplit(source));
  const mode = saveModeOf(source, bytesAccess(file));
  let saving: string;
  if (flag === "--whole" || "whole" in mode) {
    saving = "whole" in mode ? `whole (${mode.whole})` : "whole";
    timed(times, "save", () => writeFileSync(output, wholeSplit(file, plan)));
  } else {
    saving = "appended";
    // As the page does it: the file as it is, then the update.
    timed(times, "save", () => {
      const update = appendedSplit(source, file.byteLength, mode.appended, plan);
      copyFileSync(input, output);
      appendFileSync(output, update);
    });
  }
  releaseDocument(source);
  return { ...times, pages: plan.pages.length, saving, wasmBytes: wasmBytes() };
}

function previewAll(document: PdfDocument): number {
  let pngBytes = 0;
  for (let i = 0; i < countPages(document); i++) pngBytes += renderPagePng(document, i).length;
  return pngBytes;
}

async function preview(input: string) {
  await initDocumentLibrary();
  const times: Record<string, number> = {};
  const file = readFileSync(input);
  const source = timed(times, "open", () => openPdfDocument(file));
  timed(times, "previewSource", () => previewAll(source));
  const plan = timed(times, "split", () => planSplit(source));
  timed(times, "previewSplit", () =>
    plan.pages.reduce((bytes, { sheet, box }) => bytes + renderPart(source, sheet, box, 1, "png").length, 0),
  );
  releaseDocument(source);
  return { ...times, wasmBytes: wasmBytes() };
}

// As the page asks: sizes in batches of 32, previews about 300 pixels wide
// on an A3 sheet, visible ones first.
const SIZE_BATCH = 32;
const PREVIEW_SCALE = 0.25;
const FIRST_SCREEN = 16;

async function firstLook(input: string) {
  await initDocumentLibrary();
  const descriptor = openSync(input, "r");
  const size = fstatSync(descriptor).size;
  const file = new CountedFile({
    size,
    read: (position, length) => {
      const bytes = new Uint8Array(Math.max(0, Math.min(length, size - position)));
      readSync(descriptor, bytes, 0, bytes.length, position);
      return bytes;
    },
  });
  (globalThis as { FileReaderSync?: unknown }).FileReaderSync = SliceReader;
  const times: Record<string, number> = {};
  const reads: Record<string, number> = {};
  const readsAhead: Record<string, number> = {};
  // A phase lasts until its answer is in. Fetches ahead go on between
  // phases; each counts for the phase it was started in or after.
  let [readsSoFar, aheadSoFar] = [0, 0];
  const phase = async <T>(name: string, work: () => T | Promise<T>): Promise<T> => {
    const [start, cpu] = [performance.now(), process.cpuUsage()];
    const result = await work();
    const used = process.cpuUsage(cpu);
    times[name] = (performance.now() - start) / 1000;
    times[`${name}Cpu`] = (used.user + used.system) / 1e6;
    [reads[name], readsAhead[name]] = [file.reads - readsSoFar, file.readsAhead - aheadSoFar];
    [readsSoFar, aheadSoFar] = [file.reads, file.readsAhead];
    return result;
  };
  const engine = new DocumentEngine();
  const { document, pages } = await phase("open", () => engine.open(file));
  await phase("sizes", () => engine.pageSizes(document, 0, SIZE_BATCH));
  await phase("firstPreview", () => engine.render(document, 0, PREVIEW_SCALE));
  await phase("firstScreen", async () => {
    for (let index = 1; index < Math.min(FIRST_SCREEN, pages.length); index++) await engine.render(document, index, PREVIEW_SCALE);
  });
  const split = await phase("crop", () => engine.split(document, DEFAULT_SPLIT_OPTIONS));
  await phase("save", () => engine.save(split.document));
  engine.release(split.document);
  engine.release(document);
  return { pages: pages.length, reads, readsAhead, ...times, wasmBytes: wasmBytes() };
}

// An A3 landscape drawing per page: a dense grid of strokes, some filled
// shapes and a few hundred words of text in one shared font, compressed as
// producers usually do.
function vector(output: string, pages: number, drawing = true) {
  const first = 4;
  const objects: PdfObjectSource[] = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Count ${pages} /Kids [${Array.from({ length: pages }, (_, i) => `${first + 2 * i} 0 R`).join(" ")}] >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  ];
  for (let p = 0; p < pages; p++) {
    const ops: string[] = ["0.3 w"];
    for (let k = 0; drawing && k < 1500; k++) {
      const x = (k * 37 + p * 11) % 1180;
      const y = (k * 53 + p * 7) % 830;
      ops.push(`${x + 5} ${y + 5} m ${(x * 7) % 1180 + 5} ${(y * 3) % 830 + 5} l S`);
    }
    for (let k = 0; drawing && k < 120; k++) {
      ops.push(`${(k % 10) / 10} 0.4 ${(k % 7) / 7} rg ${(k * 97) % 1100} ${(k * 61) % 780} 40 25 re f`);
    }
    ops.push("0 0 0 rg BT /F1 9 Tf 40 800 Td 11 TL");
    for (let line = 0; line < 70; line++) ops.push(`(Sheet ${p + 1} line ${line + 1}: the quick brown fox jumps over the lazy dog, twice over, left and right.) '`);
    ops.push("ET");
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1190.55 841.89] /Resources << /Font << /F1 3 0 R >> >> /Contents ${first + 2 * p + 1} 0 R >>`,
    );
    objects.push(stream("/Filter /FlateDecode", deflateSync(Buffer.from(ops.join("\n"), "latin1"))));
  }
  writeFileSync(output, writePdf(objects));
  return { pages };
}

// The check of the cuts against the sheets' ink: reading each sheet's ink,
// which the app does once, behind every preview, and checking one cut
// against it, which it does whenever a cut moves. Milliseconds per sheet.
async function ink(input: string) {
  await initDocumentLibrary();
  const engine = new DocumentEngine();
  const { document, pages } = await engine.open(new Uint8Array(readFileSync(input)));
  const reads: number[] = [];
  const checks: number[] = [];
  let crossed = 0;
  for (let sheet = 0; sheet < pages.length; sheet++) {
    let start = performance.now();
    const stretches = await engine.inkOf(document, sheet);
    reads.push(performance.now() - start);
    start = performance.now();
    for (let cut = -60; cut <= 60; cut += 0.5) if (cutThroughInk(stretches, cut)) crossed++;
    checks.push((performance.now() - start) / 241);
  }
  const spread = (ms: number[]) => {
    const sorted = [...ms].sort((x, y) => x - y);
    return { medianMs: sorted[Math.floor(sorted.length / 2)], worstMs: sorted.at(-1) };
  };
  return { sheets: pages.length, read: spread(reads), check: spread(checks), crossed, wasmBytes: wasmBytes() };
}

const [mode, a, b, flag] = process.argv.slice(2);
const result =
  mode === "split"
    ? flag === "--pieces" || flag === "--without-hidden"
      ? await splitInPieces(a!, b!, flag === "--without-hidden")
      : split(a!, b!, flag)
    : mode === "preview"
      ? await preview(a!)
      : mode === "vector"
        ? vector(a!, Number(b))
        : mode === "text"
          ? vector(a!, Number(b), false)
          : mode === "first-look"
            ? await firstLook(a!)
            : mode === "ink"
              ? await ink(a!)
            : (() => {
                throw new Error(`unknown mode ${mode}`);
              })();
console.log(JSON.stringify(result));
