import type { RandomAccessBytes } from "../../model/random-access-bytes";
import { latin1 } from "./latin1";
import { parseXrefStream, parseXrefTable, type SectionRead, type Wanted, type XrefSection } from "./xref-sections";

// The file's cross-reference as the format lays it out: the last section
// named by the file's final startxref, and each section before it by its
// trailer's /Prev, the newest definition of an object counting. Read without
// the library (which keeps its own reading to itself) for what needs to know
// where an object lies in the file: fetching the page objects before the
// library asks for them, where an offset read wrong costs a wasted read, and
// the pictures a decoder outside the library reads from the file itself,
// where every offset must be the library's own or none be given.

/** The end of a file: where its last cross-reference section is, and of which kind. */
export interface XrefTail {
  startxref: number;
  kind: "table" | "stream";
  /** Whether the file ends with an end of line, after which an object may start. */
  endsWithEol: boolean;
}

/** Object number to the offset of its "N G obj" in the file. */
export type ObjectOffsets = ReadonlyMap<number, number>;

/** A read of the file that is not waited for; fewer bytes only at the file's end. */
export type ReadLater = (position: number, length: number) => Promise<Uint8Array>;

// Readers look for startxref in the last kilobyte; some writers pad more.
const TAIL_BYTES = 4096;
// A section is read at this length unless its size is told, and at twice
// the length while it is cut short, up to the largest (a table of 400 000 objects).
const FIRST_READ_BYTES = 1 << 16;
const MAX_SECTION_BYTES = 8 << 20;
// A table entry, and what a trailer takes after the last one.
const ENTRY_BYTES = 20;
const TRAILER_BYTES = 4096;
// A file updated more often than this has only its newest updates read for some objects.
const MAX_SECTIONS = 16;

/** Where the last cross-reference section of a file is and its kind; null when it cannot be told. */
export function readXrefTail(bytes: RandomAccessBytes): XrefTail | null {
  const from = Math.max(0, bytes.size - TAIL_BYTES);
  const tail = latin1(bytes.read(from, bytes.size - from));
  const at = tail.lastIndexOf("startxref");
  if (at < 0) return null;
  const offset = /^\s*(\d+)/.exec(tail.slice(at + "startxref".length))?.[1];
  const startxref = Number(offset);
  if (offset === undefined || !Number.isSafeInteger(startxref) || startxref >= bytes.size) return null;
  const section = latin1(bytes.read(startxref, 1024)).replace(/^\s+/, "");
  const kind = section.startsWith("xref")
    ? "table"
    : /^\d+\s+\d+\s+obj\b/.test(section) && /\/Type\s*\/XRef\b/.test(section)
      ? "stream"
      : null;
  if (kind === null) return null;
  return { startxref, kind, endsWithEol: /[\r\n]$/.test(tail) };
}

/**
 * Where every object in use that has an offset of its own starts, by every
 * section from the one at `startxref` back; null unless every section could
 * be read. Objects kept in object streams are not in it: they lie at no
 * offset. `size` (the trailer's /Size), where known, sizes the first reads.
 */
export async function allObjectOffsets(read: ReadLater, startxref: number, size?: number): Promise<ObjectOffsets | null> {
  return readChain(read, startxref, { wanted: () => true, remaining: Infinity, size, complete: true });
}

/**
 * Where objects `wanted` start, by the sections from the one at `startxref`
 * back as far as they can be read; `size` is the trailer's /Size. Objects
 * they do not place (freed, in an object stream, in a section read here only
 * by the library) are left out.
 */
export async function objectOffsets(
  read: ReadLater,
  startxref: number,
  size: number,
  wanted: ReadonlySet<number>,
): Promise<Map<number, number>> {
  const found = await readChain(read, startxref, { wanted: (object) => wanted.has(object), remaining: wanted.size, size, complete: false });
  return found ?? new Map();
}

interface Asked {
  wanted: Wanted;
  /** How many objects are wanted: the reading ends once each is decided. */
  remaining: number;
  size: number | undefined;
  /** Every section or nothing: a section that cannot be read ends the reading with null, and no count of sections does. */
  complete: boolean;
}

// The one loop over the sections. A section seen before ends the chain, as
// the library ends it, and so does one that names none before it.
async function readChain(read: ReadLater, startxref: number, asked: Asked): Promise<Map<number, number> | null> {
  const offsets = new Map<number, number>();
  const decided = new Set<number>();
  const seen = new Set<number>();
  let at: number | null = startxref;
  while (at !== null && !seen.has(at) && decided.size < asked.remaining) {
    if (!asked.complete && seen.size >= MAX_SECTIONS) break;
    seen.add(at);
    const section = await readSection(read, at, asked);
    if (section === null) return asked.complete ? null : offsets;
    for (const [object, offset] of section.offsets) {
      if (!decided.has(object)) offsets.set(object, offset);
      decided.add(object);
    }
    for (const object of section.unplaced) decided.add(object);
    at = section.prev;
  }
  return offsets;
}

// A section by its kind; a hybrid file's table with the stream it names,
// which places what the table leaves free. As qpdf reads it: the table's
// objects in use first, then the stream's entries, then the table's free ones.
async function readSection(read: ReadLater, at: number, asked: Asked): Promise<XrefSection | null> {
  const section = await readOneSection(read, at, asked);
  if (section === null || section.xrefStm === null) return section;
  const stream = await readOneSection(read, section.xrefStm, asked);
  if (stream === null) return null;
  const offsets = new Map(section.offsets);
  const unplaced = new Set<number>();
  for (const [object, offset] of stream.offsets) if (!offsets.has(object)) offsets.set(object, offset);
  for (const object of [...stream.unplaced, ...section.unplaced]) if (!offsets.has(object)) unplaced.add(object);
  return { offsets, unplaced, prev: section.prev, xrefStm: null };
}

// One table or stream, read at a greater length while it is cut short.
async function readOneSection(read: ReadLater, at: number, { wanted, size }: Asked): Promise<XrefSection | null> {
  const told = size !== undefined && size > 0 ? size * ENTRY_BYTES + TRAILER_BYTES : FIRST_READ_BYTES;
  for (let length = Math.min(MAX_SECTION_BYTES, told); ; length = Math.min(MAX_SECTION_BYTES, 2 * length)) {
    const bytes = await read(at, length);
    const whole = bytes.length < length;
    // Only a table is read as text whole; a stream's entries are bytes.
    const table = /^\s*xref\b/.test(latin1(bytes.subarray(0, 64)));
    const section: SectionRead = table ? parseXrefTable(latin1(bytes), wanted, whole) : await parseXrefStream(bytes, wanted, whole);
    if (section !== "more") return section;
    if (whole || length === MAX_SECTION_BYTES) return null;
  }
}

/**
 * Whether the file keeps objects in object streams or may: whether a
 * cross-reference section from its last one back is a stream, or a table that
 * names one (a hybrid file's). False where the sections cannot be followed.
 */
export async function keepsObjectStreams(bytes: RandomAccessBytes): Promise<boolean> {
  const tail = readXrefTail(bytes);
  if (tail === null) return false;
  const read = bytes.readLater ?? (async (position: number, length: number) => bytes.read(position, length));
  const asked: Asked = { wanted: () => false, remaining: Infinity, size: undefined, complete: true };
  const seen = new Set<number>();
  for (let at: number | null = tail.startxref; at !== null && !seen.has(at); ) {
    seen.add(at);
    const head = latin1(await read(at, 1024));
    if (!/^\s*xref\b/.test(head)) return /^\s*\d+\s+\d+\s+obj\b/.test(head) && /\/Type\s*\/XRef\b/.test(head);
    const section: XrefSection | null = await readOneSection(read, at, asked).catch(() => null);
    if (section === null) return false;
    if (section.xrefStm !== null) return true;
    at = section.prev;
  }
  return false;
}
