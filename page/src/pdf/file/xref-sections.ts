import { latin1 } from "./latin1";

// One cross-reference section of a file, read by its kind without the
// library, which keeps what it read to itself: a table (from its "xref" on,
// with its trailer) or a stream (the object, from its "N G obj" on). What a
// section says of each object: where it starts, or that it has no offset of
// its own (freed, or kept in an object stream). A section written in a way
// not read here is null, as is one that is damaged; one cut short by the read
// is "more", to be read again at a greater length.

export interface XrefSection {
  /** Object number to the offset of its "N G obj", for the objects in use at an offset. */
  offsets: Map<number, number>;
  /** Object numbers the section frees or keeps in an object stream, whose older offsets no longer count. */
  unplaced: Set<number>;
  /** Where the section before it is, if it names one. */
  prev: number | null;
  /** A table's /XRefStm: where the cross-reference stream of a hybrid file's section is. */
  xrefStm: number | null;
}

/** Which objects a reading is about. */
export type Wanted = (object: number) => boolean;

export type SectionRead = XrefSection | null | "more";

// Each table entry is 20 bytes, give or take the end of its line.
const ENTRY_BYTES = 20;
// A table's trailer is short; one cut at this much before its end is read again.
const TRAILER_BYTES = 64;
// A stream's dictionary lies in the first few kilobytes of its object.
const STREAM_HEAD_BYTES = 4096;

/** A table and its trailer; `whole`: the text runs to the end of the file, so nothing is cut short. */
export function parseXrefTable(text: string, wanted: Wanted, whole = true): SectionRead {
  const start = /\s*xref\b/y;
  if (!start.test(text)) return null;
  const more = whole ? null : "more";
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
    if (at + count * (ENTRY_BYTES - 1) > text.length) return more;
    for (let number = first; number < first + count; number++) {
      entry.lastIndex = at;
      const found = entry.exec(text);
      if (!found) return at + ENTRY_BYTES + 2 > text.length ? more : null;
      at = entry.lastIndex;
      if (!wanted(number)) continue;
      if (found[3] === "n") offsets.set(number, Number(found[1]));
      else unplaced.add(number);
    }
  }
  const trailer = /\s*trailer\b/y;
  trailer.lastIndex = at;
  if (!trailer.test(text)) return text.length - at < TRAILER_BYTES ? more : null;
  const rest = text.slice(trailer.lastIndex);
  const ends = rest.indexOf("startxref");
  if (ends < 0 && !whole) return "more";
  const dictionary = ends < 0 ? rest : rest.slice(0, ends);
  return { offsets, unplaced, prev: integerAfter(dictionary, "Prev"), xrefStm: integerAfter(dictionary, "XRefStm") };
}

/**
 * A cross-reference stream; null where it is not one or is written in a way
 * read here only by the library: a /Length that is a reference, a filter
 * other than Flate, a predictor other than PNG's.
 */
export async function parseXrefStream(bytes: Uint8Array, wanted: Wanted, whole = true): Promise<SectionRead> {
  const head = latin1(bytes.subarray(0, Math.min(bytes.length, STREAM_HEAD_BYTES)));
  const match = /^\s*\d+\s+\d+\s+obj\s*<<([\s\S]*?)>>\s*stream(\r\n|\n)/.exec(head);
  if (!match) return null;
  const dict = match[1]!;
  const numbers = (key: string) => /\[([\d\s]*)\]/.exec(dict.slice(dict.indexOf(`/${key}`)))?.[1]?.trim().split(/\s+/).map(Number);
  const number = (key: string) => integerAfter(dict, key);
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
  if (start + length > bytes.length) return whole ? null : "more";
  let data = bytes.subarray(start, start + length);
  if (filter !== undefined) {
    const found = await inflated(data).catch(() => null);
    if (found === null) return null;
    data = found;
  }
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
      if (!wanted(number)) continue;
      const type = w0 === 0 ? 1 : field(at, w0);
      // An object in an object stream has no offset of its own: the library reads it with its stream.
      if (type === 1) offsets.set(number, field(at + w0, w1));
      else unplaced.add(number);
    }
  }
  return { offsets, unplaced, prev: number("Prev"), xrefStm: null };
}

/** A direct integer value of `/key` in a dictionary's text; null where there is none or it is a reference. */
function integerAfter(dictionary: string, key: string): number | null {
  const found = new RegExp(`/${key}\\s+(\\d+)(?!\\d)(?!\\s+\\d+\\s+R)`).exec(dictionary)?.[1];
  return found === undefined ? null : Number(found);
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
