import { deflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";

import { objectOffsets } from "./cross-reference";
import { parseXrefStream, parseXrefTable } from "./xref-sections";

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const entry = (offset: number, kind = "n", end = " \n") => `${String(offset).padStart(10, "0")} 00000 ${kind}${end}`;

describe("parseXrefTable", () => {
  it("places the wanted objects of every subsection, whatever the entries end with", () => {
    const text =
      "\nxref\n0 3\n" + entry(0, "f") + entry(15) + entry(99, "n", "\r\n") +
      "7 2\r\n" + entry(700, "n", "\n") + entry(0, "f", "\n") +
      "trailer\n<< /Size 9 /Root 1 0 R /Prev 4242 >>\nstartxref\n0\n%%EOF\n";
    expect(parseXrefTable(text, (object) => [1, 2, 7, 8, 40].includes(object))).toEqual({
      offsets: new Map([
        [1, 15],
        [2, 99],
        [7, 700],
      ]),
      unplaced: new Set([8]),
      prev: 4242,
      xrefStm: null,
    });
  });

  const refused: [name: string, text: string][] = [
    ["a cross-reference stream", "12 0 obj\n<< /Type /XRef /W [1 4 1] /Size 3 /Length 18 >>\nstream\n"],
    ["a table cut short", "xref\n0 3\n" + entry(0, "f") + entry(15)],
    ["an entry out of shape", "xref\n0 2\n" + entry(0, "f") + "15 0 n\ntrailer\n<< >>\n"],
  ];
  it.each(refused)("reads nothing from %s", (_, text) => {
    expect(parseXrefTable(text, () => true)).toBeNull();
  });
});

// A cross-reference stream object with rows of [type, offset or stream, index]
// in 1, 3 and 1 bytes; compressed with PNG's Up predictor unless `plain`.
function xrefStream(rows: [number, number, number][], dict: string, plain = false): Uint8Array {
  const raw = rows.map(([type, field, index]) => [type, field >> 16, (field >> 8) & 255, field & 255, index]);
  const data = plain
    ? Uint8Array.from(raw.flat())
    : deflateSync(Uint8Array.from(raw.flatMap((row, r) => [2, ...row.map((byte, c) => (byte - (r > 0 ? raw[r - 1]![c]! : 0)) & 255)])));
  const parms = plain ? "" : "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >>";
  const head = latin1(`12 0 obj\n<< /Type /XRef /W [1 3 1] ${parms} ${dict} /Length ${data.length} >>\nstream\r\n`);
  return Uint8Array.from([...head, ...data, ...latin1("\r\nendstream\nendobj\n")]);
}

describe("parseXrefStream", () => {
  const rows: [number, number, number][] = [[0, 0, 255], [1, 15, 0], [1, 70_000, 0], [2, 9, 0], [1, 300, 0]];
  const sections: [name: string, bytes: Uint8Array, numbered: number[]][] = [
    ["compressed and predicted, numbered from 0", xrefStream(rows, "/Size 5 /Prev 77"), [0, 1, 2, 3, 4]],
    ["plain, numbered by /Index", xrefStream(rows, "/Size 40 /Index [3 2 30 3] /Prev 77", true), [3, 4, 30, 31, 32]],
  ];
  it.each(sections)("places the objects in use of a stream %s", async (_, bytes, numbered) => {
    const section = await parseXrefStream(bytes, (object) => numbered.includes(object));
    expect(section).toEqual({
      offsets: new Map([
        [numbered[1], 15],
        [numbered[2], 70_000],
        [numbered[4], 300],
      ]),
      unplaced: new Set([numbered[0], numbered[3]]),
      prev: 77,
      xrefStm: null,
    });
  });

  it("leaves a stream whose length is a reference to the library", async () => {
    const bytes = latin1("12 0 obj\n<< /Type /XRef /W [1 3 1] /Size 2 /Length 13 0 R >>\nstream\n0123456789\nendstream");
    expect(await parseXrefStream(bytes, () => true)).toBeNull();
  });
});

describe("objectOffsets", () => {
  it("takes each object from the newest section that names it, back along /Prev, each section read once", async () => {
    // An update at 1000 moves object 2 and frees object 3; its /Prev leads back to the first table.
    const file = new Uint8Array(2000).fill(32);
    file.set(latin1("xref\n0 4\n" + entry(0, "f") + entry(10) + entry(20) + entry(30) + "trailer\n<< /Size 4 >>\n"), 500);
    file.set(latin1("xref\n2 2\n" + entry(600) + entry(0, "f") + "trailer\n<< /Size 4 /Prev 500 >>\n"), 1000);
    const reads: number[] = [];
    const read = async (position: number, length: number) => (reads.push(position), file.slice(position, position + length));
    expect(await objectOffsets(read, 1000, 4, new Set([1, 2, 3]))).toEqual(
      new Map([
        [2, 600],
        [1, 10],
      ]),
    );
    expect(reads).toEqual([1000, 500]);
  });

  it("reads a cross-reference stream, and a table before it", async () => {
    const file = new Uint8Array(2000).fill(32);
    file.set(latin1("xref\n0 3\n" + entry(0, "f") + entry(10) + entry(20) + "trailer\n<< /Size 3 >>\n"), 500);
    file.set(xrefStream([[0, 0, 255], [0, 0, 255], [1, 600, 0]], "/Size 3 /Prev 500"), 1000);
    const read = async (position: number, length: number) => file.slice(position, position + length);
    expect(await objectOffsets(read, 1000, 3, new Set([1, 2]))).toEqual(new Map([[2, 600]]));
  });
});
