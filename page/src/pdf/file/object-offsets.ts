import type { XrefTail } from "./appended-update";
import type { RandomAccessBytes } from "../../model/random-access-bytes";

// Where each object of a file begins, as its cross-reference tables say:
// what a decoder outside the library needs to find a picture's bytes in the
// file itself rather than be sent them. Only tables are read (the last one
// and those it points back at with /Prev); a file whose newest section is a
// cross-reference stream, or a table that also points at one (/XRefStm), has
// objects this cannot place, and gets no offsets at all.

/** Object number to the offset of its "N G obj" in the file. */
export type ObjectOffsets = ReadonlyMap<number, number>;

// A table is 20 bytes an object; most files' tables fit in one read.
const FIRST_READ_BYTES = 1 << 16;

/** The offsets of the file's objects in use; null when they cannot be told. */
export function readObjectOffsets(bytes: RandomAccessBytes, tail: XrefTail): ObjectOffsets | null {
  if (tail.kind !== "table") return null;
  // Free entries are kept as -1, so that an older table does not bring back an object deleted since.
  const offsets = new Map<number, number>();
  const seen = new Set<number>();
  let at: number | null = tail.startxref;
  while (at !== null) {
    if (seen.has(at) || at >= bytes.size) return null;
    seen.add(at);
    const section = readSection(bytes, at);
    if (section === null || section.hybrid) return null;
    for (const [object, offset] of section.entries) if (!offsets.has(object)) offsets.set(object, offset);
    at = section.previous;
  }
  for (const [object, offset] of offsets) if (offset < 0) offsets.delete(object);
  return offsets;
}

interface Section {
  entries: [number, number][];
  previous: number | null;
  hybrid: boolean;
}

const SUBSECTION = /(\d+)[ \t]+(\d+)[ \t]*\r?\n?/y;
const ENTRY = /(\d{10}) (\d{5}) ([nf])[ \r\n]{1,2}/y;

// One table and its trailer, read a larger piece at a time until the
// trailer's dictionary ends in what was read.
function readSection(bytes: RandomAccessBytes, at: number): Section | null {
  for (let length = FIRST_READ_BYTES; ; length *= 2) {
    const text = latin1(bytes.read(at, length));
    const whole = at + text.length >= bytes.size;
    const section = parseSection(text);
    if (section !== "more") return section;
    if (whole) return null;
  }
}

function parseSection(text: string): Section | null | "more" {
  const start = /^\s*xref\s*/.exec(text);
  if (!start) return null;
  let position = start[0].length;
  const entries: [number, number][] = [];
  while (true) {
    SUBSECTION.lastIndex = position;
    const head = SUBSECTION.exec(text);
    if (!head) break;
    const first = Number(head[1]);
    const count = Number(head[2]);
    position = SUBSECTION.lastIndex;
    for (let i = 0; i < count; i++) {
      ENTRY.lastIndex = position;
      const entry = ENTRY.exec(text);
      if (!entry) return position + 20 >= text.length ? "more" : null;
      entries.push([first + i, entry[3] === "n" ? Number(entry[1]) : -1]);
      position = ENTRY.lastIndex;
    }
    position += /^\s*/.exec(text.slice(position, position + 64))![0].length;
  }
  const rest = text.slice(position);
  if (!rest.startsWith("trailer")) return rest.length < 64 ? "more" : null;
  const end = rest.indexOf("startxref");
  if (end < 0) return "more";
  const trailer = rest.slice(0, end);
  const previous = /\/Prev\s+(\d+)/.exec(trailer)?.[1];
  return { entries, previous: previous === undefined ? null : Number(previous), hybrid: /\/XRefStm\b/.test(trailer) };
}

function latin1(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return text;
}
