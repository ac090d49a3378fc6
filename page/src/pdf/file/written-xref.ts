import { deflate } from "./deflate";
import type { InObjectStream } from "./object-streams";
import { freeEntry, usedEntry } from "./trailer-text";

// The cross-reference section of a file written whole, of `count` entries:
// every object written, and a free entry for every other number, the free
// ones chained, each naming the next free number and the last naming 0. As a
// table (every object at an offset of its own) or as a stream, which also
// places the objects kept in object streams.

/** Where a written object is: at an offset of its own, or in an object stream. */
export type Placed = { offset: number; gen: number } | InObjectStream;

export type PlacedObjects = ReadonlyMap<number, Placed>;

// Each free number's next free number.
function freeChain(count: number, placed: PlacedObjects): Int32Array {
  const nextFree = new Int32Array(count);
  for (let num = count - 1, next = 0; num >= 0; num--) {
    nextFree[num] = next;
    if (!placed.has(num)) next = num;
  }
  return nextFree;
}

// A freed number's generation: 65535 for 0, which is never used.
const freeGeneration = (num: number) => (num === 0 ? 65535 : 1);

/** The table, a few thousand entries a string, so that a file of many objects never has its table in one. */
export function* tableText(count: number, placed: PlacedObjects): Generator<string> {
  const nextFree = freeChain(count, placed);
  yield `xref\n0 ${count}\n`;
  for (let from = 0; from < count; from += 4096) {
    let lines = "";
    for (let num = from; num < Math.min(count, from + 4096); num++) {
      const written = placed.get(num);
      if (written === undefined) lines += freeEntry(nextFree[num]!, freeGeneration(num));
      else if ("offset" in written) lines += usedEntry(written.offset, written.gen);
      else throw new Error("a table cannot place an object kept in an object stream");
    }
    yield lines;
  }
}

/**
 * The cross-reference stream's dictionary entries (the trailer's `trailer`
 * among them) and data. Each row is its type (0 free, 1 at an offset, 2 in an
 * object stream), then the next free number, the offset or the stream's
 * number in as many bytes as the largest needs, then the generation or the
 * place in the stream in two; each row is given as its difference from the
 * row above (PNG's "up" predictor), which compresses the columns of offsets.
 */
export async function xrefStreamData(count: number, placed: PlacedObjects, trailer: string): Promise<{ entries: string; data: Uint8Array }> {
  const nextFree = freeChain(count, placed);
  let largest = 0;
  for (const where of placed.values()) largest = Math.max(largest, "offset" in where ? where.offset : where.stream);
  let width = 1;
  while (Math.max(largest, count) >= 256 ** width) width++;
  const columns = 1 + width + 2;
  const rows = new Uint8Array(count * columns);
  for (let num = 0, at = 0; num < count; num++, at += columns) {
    const where = placed.get(num);
    const [type, middle, last] =
      where === undefined
        ? [0, nextFree[num]!, freeGeneration(num)]
        : "offset" in where
          ? [1, where.offset, where.gen]
          : [2, where.stream, where.index];
    rows[at] = type;
    for (let i = 0; i < width; i++) rows[at + width - i] = Math.floor(middle / 256 ** i) % 256;
    rows[at + width + 1] = last >> 8;
    rows[at + width + 2] = last & 0xff;
  }
  const predicted = new Uint8Array(count * (columns + 1));
  for (let num = 0; num < count; num++) {
    const [from, to] = [num * columns, num * (columns + 1)];
    predicted[to] = 2;
    for (let i = 0; i < columns; i++) predicted[to + 1 + i] = (rows[from + i]! - (num === 0 ? 0 : rows[from - columns + i]!)) & 0xff;
  }
  const data = await deflate(predicted);
  const entries =
    `/Type /XRef /Size ${count} /W [1 ${width} 2] /Index [0 ${count}] ${trailer}` +
    ` /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns ${columns} >> /Length ${data.byteLength}`;
  return { entries, data };
}
