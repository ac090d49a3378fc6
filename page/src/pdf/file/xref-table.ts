// Where a file's cross-reference sections (tables and streams) say its objects
// start, read without the library, which keeps that to itself. Used only to fetch objects' bytes
// before the library asks for them: an offset read wrong costs a wasted read,
// never a wrong byte, so anything unexpected ends the reading with what was
// found so far.

/** A read of the file that is not waited for. */
export type ReadLater = (position: number, length: number) => Promise<Uint8Array>;

// Each table entry is 20 bytes; the trailer after the last is short.
const ENTRY_BYTES = 20;
const TRAILER_BYTES = 4096;
// A file updated more often than this is read from its newest updates only.
const MAX_SECTIONS = 16;
// A section is read whole, as long as its trailer's /Size says it may be, up
// to this (a table of 400 000 objects); a damaged /Size asks for no more.
const MAX_SECTION_BYTES = 8 << 20;

export interface XrefSection {
  /** Object number to offset, for the objects in use that were asked for. */
  offsets: Map<number, number>;
  /** Object numbers the section frees or puts in an object stream, whose older offsets no longer count. */
  unplaced: Set<number>;
  /** Where the section before it is, if it names one. */
  prev: number | null;
}

/** One cross-reference table and its trailer, from its "xref" on; null where it is not one. */
export function parseXrefTable(text: string, wanted: ReadonlySet<number>): XrefSection | null {
  const start = /\s*xref\b/y;
  if (!start.test(text)) return null;
  const header = /\s*(\d+)\s+(\d+)[ \t]*(?=[\r\n])/y;
  const entry = /\s*(\d{10})\s(\d{5})\s([nf])/y;
  const offsets = new Map<number, number>();
  const unplaced = new Set<number>();
  let at = start.lastIndex;
  for (;;) {
    header.lastIndex = at;
    const subsection = header.exec(text);
    if (!subsection) break;
    const first = Number(subsection[1]);
    const count = Number(subsection[2]);
    at = header.lastIndex;
    // Past the end of what was read: the table is longer than its trailer said.
    if (at + count * (ENTRY_BYTES - 1) > text.length) return null;
    for (let number = first; number < first + count; number++) {
      entry.lastIndex = at;
      const found = entry.exec(text);
      if (!found) return null;
      at = entry.lastIndex;
      if (!wanted.has(number)) continue;
      if (found[3] === "n") offsets.set(number, Number(found[1]));
      else unplaced.add(number);
    }
  }
  const trailer = /\s*trailer\b/y;
  trailer.lastIndex = at;
  if (!trailer.test(text)) return null;
  const rest = text.slice(trailer.lastIndex);
  const ends = rest.indexOf("startxref");
  const prev = /\/Prev\s+(\d+)/.exec(ends < 0 ? rest : rest.slice(0, ends))?.[1];
  return { offsets, unplaced, prev: prev === undefined ? null : Number(prev) };
}

/**
 * Where objects `wanted` start, by the file's tables from the newest
 * (at `startxref`) back, tables or streams; `entries` is the trailer's /Size.
 * Objects they do not place (freed, in an object stream, in a section read
 * here only by the library) are left out.
 */
export async function objectOffsets(
  read: ReadLater,
  startxref: number,
  entries: number,
  wanted: ReadonlySet<number>,
): Promise<Map<number, number>> {
  const offsets = new Map<number, number>();
  const decided = new Set<number>();
  const seen = new Set<number>();
  let section: number | null = startxref;
  while (section !== null && !seen.has(section) && seen.size < MAX_SECTIONS && decided.size < wanted.size) {
    seen.add(section);
    const bytes = await read(section, Math.min(MAX_SECTION_BYTES, entries * ENTRY_BYTES + TRAILER_BYTES));
    const table = parseXrefTable(latin1(bytes), wanted) ?? (await parseXrefStream(bytes, wanted));
    if (table === null) break;
    for (const [number, offset] of table.offsets) {
      if (!decided.has(number)) offsets.set(number, offset);
      decided.add(number);
    }
    for (const number of table.unplaced) decided.add(number);
    section = table.prev;
  }
  return offsets;
}

/**
 * One cross-reference stream (the object, from its "N 0 obj" on); null where
 * it is not one or is written in a way read here only by the library: a
 * /Length that is a reference, a filter other than Flate, a predictor other
 * than PNG's.
 */
export async function parseXrefStream(bytes: Uint8Array, wanted: ReadonlySet<number>): Promise<XrefSection | null> {
  const head = latin1(bytes.subarray(0, Math.min(bytes.length, 4096)));
  const match = /^\s*\d+\s+\d+\s+obj\s*<<([\s\S]*?)>>\s*stream(\r\n|\n)/.exec(head);
  if (!match) return null;
  const dict = match[1]!;
  const numbers = (key: string) => /\[([\d\s]*)\]/.exec(dict.slice(dict.indexOf(`/${key}`)))?.[1]?.trim().split(/\s+/).map(Number);
  const number = (key: string) => {
    const found = new RegExp(`/${key}\\s+(\\d+)(?!\\d)(?!\\s+\\d+\\s+R)`).exec(dict)?.[1];
    return found === undefined ? null : Number(found);
  };
  const length = number("Length");
  const widths = dict.includes("/W") ? numbers("W") : undefined;
  const size = number("Size");
  if (!/\/Type\s*\/XRef\b/.test(dict) || length === null || widths?.length !== 3 || size === null) return null;
  const filter = /\/Filter\s*\[?\s*\/(\w+)/.exec(dict)?.[1];
  if (filter !== undefined && filter !== "FlateDecode") return null;
  const predictor = number("Predictor") ?? 1;
  const columns = number("Columns") ?? 1;
  if (predictor !== 1 && predictor < 10) return null;
  const start = match[0].length;
  if (start + length > bytes.length) return null;
  let data = bytes.subarray(start, start + length);
  if (filter !== undefined) data = await inflated(data);
  if (predictor >= 10) data = unpredicted(data, columns);
  const index = dict.includes("/Index") ? numbers("Index") : [0, size];
  if (!index || index.length % 2 !== 0) return null;
  const [w0, w1, w2] = widths as [number, number, number];
  const row = w0 + w1 + w2;
  const field = (at: number, width: number) => {
    let value = 0;
    for (let i = 0; i < width; i++) value = value * 256 + data[at + i]!;
    return value;
  };
  const offsets = new Map<number, number>();
  const unplaced = new Set<number>();
  let at = 0;
  for (let pair = 0; pair < index.length; pair += 2) {
    const [first, count] = [index[pair]!, index[pair + 1]!];
    for (let number = first; number < first + count; number++, at += row) {
      if (at + row > data.length) return null;
      if (!wanted.has(number)) continue;
      const type = w0 === 0 ? 1 : field(at, w0);
      // Objects in an object stream are read with their stream, by the library.
      if (type === 1) offsets.set(number, field(at + w0, w1));
      else unplaced.add(number);
    }
  }
  return { offsets, unplaced, prev: number("Prev") };
}

async function inflated(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([data as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new DecompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// PNG's predictors, a filter byte before each row of `columns` bytes, one byte a sample.
function unpredicted(data: Uint8Array, columns: number): Uint8Array {
  const rows = Math.floor(data.length / (columns + 1));
  const out = new Uint8Array(rows * columns);
  for (let r = 0; r < rows; r++) {
    const kind = data[r * (columns + 1)]!;
    for (let c = 0; c < columns; c++) {
      const raw = data[r * (columns + 1) + 1 + c]!;
      const left = c > 0 ? out[r * columns + c - 1]! : 0;
      const up = r > 0 ? out[(r - 1) * columns + c]! : 0;
      const upLeft = r > 0 && c > 0 ? out[(r - 1) * columns + c - 1]! : 0;
      const predicted =
        kind === 1 ? left : kind === 2 ? up : kind === 3 ? (left + up) >> 1 : kind === 4 ? paeth(left, up, upLeft) : 0;
      out[r * columns + c] = (raw + predicted) & 0xff;
    }
  }
  return out;
}

function paeth(left: number, up: number, upLeft: number): number {
  const p = left + up - upLeft;
  const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
  return a <= b && a <= c ? left : b <= c ? up : upLeft;
}

function latin1(bytes: Uint8Array): string {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return text;
}
