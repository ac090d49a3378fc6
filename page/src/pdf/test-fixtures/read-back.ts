// Reads our output back with tools that share no code with the library we call:
// qpdf for structure and exact box numbers, poppler for rotation and sizes,
// pngjs for preview pixels.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PNG } from "pngjs";

const scratch = mkdtempSync(join(tmpdir(), "sheetcleave-document-"));
let fileCount = 0;

export function writeScratch(bytes: Uint8Array, name = "file.pdf"): string {
  const path = join(scratch, `${++fileCount}-${name}`);
  writeFileSync(path, bytes);
  return path;
}

export interface QpdfCheck {
  status: number | null;
  output: string;
}

// Exit status 0 means no errors and no warnings.
export function qpdfCheck(bytes: Uint8Array): QpdfCheck {
  const run = spawnSync("qpdf", ["--check", writeScratch(bytes)], { encoding: "utf8" });
  return { status: run.status, output: `${run.stdout}${run.stderr}` };
}

type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
type Dict = { [key: string]: JsonValue };

export interface QpdfPage {
  dict: Dict;
  // Resolves an indirect reference such as "4 0 R" to its value or stream dictionary.
  resolve(value: JsonValue): JsonValue;
}

export interface QpdfFile {
  pages: QpdfPage[];
  objects: Map<string, { value?: JsonValue; stream?: { dict: Dict } }>;
}

export function qpdfJson(bytes: Uint8Array): QpdfFile {
  const text = execFileSync("qpdf", ["--json=2", "--json-key=pages", "--json-key=qpdf", writeScratch(bytes)], {
    encoding: "utf8",
    maxBuffer: 1 << 28,
  });
  const json = JSON.parse(text) as {
    pages: { object: string }[];
    qpdf: [unknown, Record<string, { value?: JsonValue; stream?: { dict: Dict } }>];
  };
  const objects = new Map<string, { value?: JsonValue; stream?: { dict: Dict } }>();
  for (const [key, object] of Object.entries(json.qpdf[1])) {
    if (key.startsWith("obj:")) objects.set(key.slice(4), object);
  }
  const resolve = (value: JsonValue): JsonValue => {
    if (typeof value === "string" && / \d+ R$/.test(value)) {
      const object = objects.get(value);
      return object?.value ?? object?.stream?.dict ?? null;
    }
    return value;
  };
  const pages = json.pages.map((page) => ({ dict: resolve(page.object) as Dict, resolve }));
  return { pages, objects };
}

// How many page objects the file holds, in its page tree or not.
export function pageObjectCount(bytes: Uint8Array): number {
  return [...qpdfJson(bytes).objects.values()].filter(({ value }) => {
    const type = value && typeof value === "object" && !Array.isArray(value) ? value["/Type"] : null;
    return type === "/Page";
  }).length;
}

// A box entry as the four 32-bit floats the library handled.
export function boxOf(page: QpdfPage, name: string): number[] | undefined {
  const box = page.resolve(page.dict[`/${name}`] ?? null);
  return Array.isArray(box) ? box.map((v) => Math.fround(page.resolve(v) as number)) : undefined;
}

export const float32 = (values: number[]) => values.map(Math.fround);

export interface PopplerPage {
  size: [number, number];
  rotation: number;
}

export function pageCount(bytes: Uint8Array): number {
  return Number(execFileSync("qpdf", ["--show-npages", writeScratch(bytes)], { encoding: "utf8" }));
}

// Displayed size and rotation of every page, as poppler sees them. Poppler
// refuses a file without pages, so those are counted by qpdf first.
export function pdfinfoPages(bytes: Uint8Array): PopplerPage[] {
  const count = pageCount(bytes);
  if (count === 0) return [];
  const path = writeScratch(bytes);
  const text = execFileSync("pdfinfo", ["-f", "1", "-l", String(count), path], { encoding: "utf8" });
  const sizes = [...text.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)];
  const rotations = [...text.matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)];
  return sizes.map((size, i) => ({
    size: [Number(size[1]), Number(size[2])],
    rotation: Number(rotations[i]?.[1]),
  }));
}

export interface Image {
  width: number;
  height: number;
  colorType: number;
  bitDepth: number;
  // RGBA, as pngjs gives it.
  data: Uint8Array;
}

export function decodePng(bytes: Uint8Array): Image {
  const png = PNG.sync.read(Buffer.from(bytes));
  // The header's own fields; pngjs always hands back RGBA data.
  const header = Buffer.from(bytes.subarray(24, 26));
  return { width: png.width, height: png.height, bitDepth: header[0]!, colorType: header[1]!, data: png.data };
}

export function pixel(image: Image, x: number, y: number): [number, number, number] {
  const at = 4 * (y * image.width + x);
  return [image.data[at]!, image.data[at + 1]!, image.data[at + 2]!];
}

// Share of pixels in a width x height window at the given offsets whose colour
// differs by more than `tolerance` in some channel. Edges that fall on a
// different sub-pixel position anti-alias differently, so a small share of
// mismatches is expected even when two images show the same thing.
export function mismatch(
  a: Image,
  [ax, ay]: [number, number],
  b: Image,
  [bx, by]: [number, number],
  width: number,
  height: number,
  tolerance = 48,
): number {
  let differing = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const pa = pixel(a, ax + x, ay + y);
      const pb = pixel(b, bx + x, by + y);
      if (pa.some((value, c) => Math.abs(value - pb[c]!) > tolerance)) differing++;
    }
  }
  return differing / (width * height);
}

// The decoded data of a stream object such as "7 0 R".
export function streamText(bytes: Uint8Array, ref: string): string {
  const id = ref.split(" ")[0]!;
  return execFileSync("qpdf", [`--show-object=${id}`, "--filtered-stream-data", writeScratch(bytes)], {
    encoding: "latin1",
  });
}

export interface Navigation {
  outline: Record<string, number | null>;
  named: Record<string, number | null>;
  /** The page the reader opens on, where the file names one. */
  openAction: number | null;
  links: { parent: number | null; to?: number | null; uri?: string }[][];
  labels: string[];
}

// Where bookmarks, named destinations and links lead, and the page labels, as
// pypdf reads them (page indexes from 0).
export function navigation(bytes: Uint8Array): Navigation {
  const script = join(import.meta.dirname, "navigation.py");
  return JSON.parse(execFileSync("/usr/bin/python3", [script, writeScratch(bytes)], { encoding: "utf8" })) as Navigation;
}
