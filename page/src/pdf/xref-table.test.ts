import { describe, expect, it } from "vitest";

import { objectOffsets, parseXrefTable } from "./xref-table";

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const entry = (offset: number, kind = "n", end = " \n") => `${String(offset).padStart(10, "0")} 00000 ${kind}${end}`;

describe("parseXrefTable", () => {
  it("places the wanted objects of every subsection, whatever the entries end with", () => {
    const text =
      "\nxref\n0 3\n" + entry(0, "f") + entry(15) + entry(99, "n", "\r\n") +
      "7 2\r\n" + entry(700, "n", "\n") + entry(0, "f", "\n") +
      "trailer\n<< /Size 9 /Root 1 0 R /Prev 4242 >>\nstartxref\n0\n%%EOF\n";
    expect(parseXrefTable(text, new Set([1, 2, 7, 8, 40]))).toEqual({
      offsets: new Map([
        [1, 15],
        [2, 99],
        [7, 700],
      ]),
      freed: new Set([8]),
      prev: 4242,
    });
  });

  const refused: [name: string, text: string][] = [
    ["a cross-reference stream", "12 0 obj\n<< /Type /XRef /W [1 4 1] /Size 3 /Length 18 >>\nstream\n"],
    ["a table cut short", "xref\n0 3\n" + entry(0, "f") + entry(15)],
    ["an entry out of shape", "xref\n0 2\n" + entry(0, "f") + "15 0 n\ntrailer\n<< >>\n"],
  ];
  it.each(refused)("reads nothing from %s", (_, text) => {
    expect(parseXrefTable(text, new Set([1, 2]))).toBeNull();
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
});
