// Where a file's cross-reference tables say its objects start, read without
// the library, which keeps that to itself. Used only to fetch objects' bytes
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

export interface XrefSection {
  /** Object number to offset, for the objects in use that were asked for. */
  offsets: Map<number, number>;
  /** Object numbers the section frees, whose older offsets no longer count. */
  freed: Set<number>;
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
  const freed = new Set<number>();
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
      else freed.add(number);
    }
  }
  const trailer = /\s*trailer\b/y;
  trailer.lastIndex = at;
  if (!trailer.test(text)) return null;
  const rest = text.slice(trailer.lastIndex);
  const ends = rest.indexOf("startxref");
  const prev = /\/Prev\s+(\d+)/.exec(ends < 0 ? rest : rest.slice(0, ends))?.[1];
  return { offsets, freed, prev: prev === undefined ? null : Number(prev) };
}

/**
 * Where objects `wanted` start, by the file's tables from the newest
 * (at `startxref`) back; `entries` is the trailer's /Size. Objects the tables
 * do not place (in a cross-reference stream, freed, in an object stream) are
 * left out.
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
    const text = latin1(await read(section, entries * ENTRY_BYTES + TRAILER_BYTES));
    const table = parseXrefTable(text, wanted);
    if (table === null) break;
    for (const [number, offset] of table.offsets) {
      if (!decided.has(number)) offsets.set(number, offset);
      decided.add(number);
    }
    for (const number of table.freed) decided.add(number);
    section = table.prev;
  }
  return offsets;
}

function latin1(bytes: Uint8Array): string {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return text;
}
