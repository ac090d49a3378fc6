import { beforeAll, describe, expect, test } from "vitest";

import { initDocumentLibrary } from "../library";
import { hybrid, prevLoop, updatedOnce, withPlainXrefStream, withXrefStream } from "../test-fixtures/awkward-files";
import { a3Sheets } from "../test-fixtures/sheets";
import { bytesAccess } from "./byte-source";
import { allObjectOffsets, keepsObjectStreams, objectOffsets, readXrefTail } from "./cross-reference";
import { openPdfDocument, releaseDocument, withHandle, type PdfDocument } from "./pdf-document";

beforeAll(async () => {
  await initDocumentLibrary();
});

const latin1 = (bytes: Uint8Array) => new TextDecoder("latin1").decode(bytes);
const bytesOf = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

// The newest section's /Prev three bytes off the section it names.
function prevOff(bytes: Uint8Array): Uint8Array {
  const text = latin1(bytes);
  const at = text.lastIndexOf("/Prev ");
  return bytesOf(text.slice(0, at) + text.slice(at).replace(/\/Prev (\d+)/, (_, prev: string) => `/Prev ${Number(prev) + 3}`));
}

// The last cross-reference stream's data made something that does not inflate.
function streamOff(bytes: Uint8Array): Uint8Array {
  const text = latin1(bytes);
  const startxref = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)![1]);
  const data = text.indexOf("stream\n", startxref) + "stream\n".length;
  return bytesOf(text.slice(0, data) + "\xff\xff" + text.slice(data + 2));
}

const sheets = () => a3Sheets(2);

// [the file's cross-reference, the file, whether it is read whole]
const FILES: [string, () => Uint8Array, boolean][] = [
  ["a table", sheets, true],
  ["a stream, deflated with PNG's predictor, beside object streams", () => withXrefStream(sheets()), true],
  ["a stream neither compressed nor predicted", () => withPlainXrefStream(sheets()), true],
  ["a hybrid table, its stream placing an object of an object stream", () => hybrid(sheets()), true],
  ["two tables chained by /Prev", () => updatedOnce(sheets()), true],
  ["two streams chained by /Prev", () => updatedOnce(withXrefStream(sheets())), true],
  ["a /Prev chain that comes back on itself", () => prevLoop(sheets()), true],
  ["a /Prev that names no section", () => prevOff(updatedOnce(sheets())), false],
  ["a stream whose data does not inflate", () => streamOff(withXrefStream(sheets())), false],
];

interface LibraryObject {
  object: number;
  stream: boolean;
}

// The objects the library holds, each loaded.
function libraryObjects(document: PdfDocument): LibraryObject[] {
  const objects: LibraryObject[] = [];
  for (let object = 1; object < document.countObjects(); object++) {
    withHandle(document.newIndirect(object), (indirect) =>
      withHandle(indirect.resolve(), (value) => {
        if (!value.isNull()) objects.push({ object, stream: indirect.isStream() });
      }),
    );
  }
  return objects;
}

// Whether the library reads `object` at `offset`: with another number
// written there, loading the object sends it to repair the file.
function libraryReadsAt(bytes: Uint8Array, object: number, offset: number): boolean {
  const changed = bytes.slice();
  changed[offset] = bytes[offset] === 0x31 ? 0x32 : 0x31;
  const document = openPdfDocument(changed);
  try {
    withHandle(document.newIndirect(object), (indirect) => withHandle(indirect.resolve(), () => indirect.isStream()));
    return document.wasRepaired();
  } finally {
    releaseDocument(document);
  }
}

describe("the cross-reference, section by section", () => {
  test.each(FILES)("%s: every object where the library reads it, or nothing", async (_name, make, whole) => {
    const bytes = make();
    const access = bytesAccess(bytes);
    const read = async (at: number, length: number) => access.read(at, length);
    const { startxref } = readXrefTail(access)!;
    const offsets = await allObjectOffsets(read, startxref);
    const document = openPdfDocument(bytes);
    let objects: LibraryObject[];
    let count: number;
    try {
      objects = libraryObjects(document);
      count = document.countObjects();
      expect(document.wasRepaired()).toBe(!whole);
    } finally {
      releaseDocument(document);
    }
    if (!whole) {
      expect(offsets).toBeNull();
      return;
    }
    expect(offsets).not.toBeNull();
    // Objects in object streams lie at no offset; a stream never is in one.
    const held = new Set(objects.map(({ object }) => object));
    for (const { object, stream } of objects) if (stream) expect(offsets!.has(object), `object ${object}`).toBe(true);
    for (const [object, offset] of offsets!) {
      expect(held.has(object), `object ${object}`).toBe(true);
      expect(libraryReadsAt(bytes, object, offset), `object ${object} at ${offset}`).toBe(true);
    }
    // Asked for some objects, the same reading gives the same places.
    const some = new Set([...held].filter((object) => object % 2 === 1));
    const expected = new Map([...offsets!].filter(([object]) => some.has(object)));
    expect(await objectOffsets(read, startxref, count, some)).toEqual(expected);
  });
});

// An update of one table after the file's last section, changing nothing, its /Prev naming that section.
function tableAfter(bytes: Uint8Array): Uint8Array {
  const text = latin1(bytes);
  const startxref = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)![1]);
  const root = /\/Root (\d+ \d+ R)/.exec(text.slice(startxref))![1];
  const size = /\/Size (\d+)/.exec(text.slice(startxref))![1];
  const update = `xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size ${size} /Root ${root} /Prev ${startxref} >>\nstartxref\n${text.length}\n%%EOF\n`;
  return bytesOf(text + update);
}

describe("whether a file keeps objects in object streams, by its cross-reference sections", () => {
  test.each<[string, () => Uint8Array, boolean]>([
    ["a table", sheets, false],
    ["two tables chained by /Prev", () => updatedOnce(sheets()), false],
    ["a table updated by a table", () => tableAfter(sheets()), false],
    ["a /Prev chain of tables that comes back on itself", () => prevLoop(sheets()), false],
    ["a stream", () => withXrefStream(sheets()), true],
    ["a stream neither compressed nor predicted", () => withPlainXrefStream(sheets()), true],
    ["two streams chained by /Prev", () => updatedOnce(withXrefStream(sheets())), true],
    ["a hybrid table, naming a stream", () => hybrid(sheets()), true],
    ["a table updating a file of streams", () => tableAfter(withXrefStream(sheets())), true],
  ])("%s", async (_, make, packed) => {
    expect(await keepsObjectStreams(bytesAccess(make()))).toBe(packed);
  });
});
