// Files whose ending is not the one cross-reference table that our own writer
// makes: what the appended save has to follow back with /Prev. Each is made
// from a plain sheet file by another program (the library's own incremental
// save, qpdf) or, where none writes it, by rewriting a few bytes by hand.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

import { mupdf } from "../library";
import { withHandle } from "../file/pdf-document";
import { writeScratch } from "./read-back";

const latin1 = (bytes: Uint8Array) => new TextDecoder("latin1").decode(bytes);
const bytesOf = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

function qpdf(bytes: Uint8Array, ...options: string[]): Uint8Array {
  const input = writeScratch(bytes);
  const output = `${input}.out.pdf`;
  execFileSync("qpdf", [...options, input, output]);
  return new Uint8Array(readFileSync(output));
}

/** The file rewritten by qpdf with its cross-reference as a stream (and objects in object streams). */
export const withXrefStream = (bytes: Uint8Array) => qpdf(bytes, "--object-streams=generate");

/** The file linearized by qpdf: its last startxref names the first page's section, at the start of the file. */
export const linearized = (bytes: Uint8Array) => qpdf(bytes, "--linearize");

/**
 * The file after one update of the library's own (the catalog gains /Lang),
 * appended after its bytes: a second section of the same kind whose /Prev
 * points back at the first.
 */
export function updatedOnce(bytes: Uint8Array): Uint8Array {
  const document = mupdf.Document.openDocument(bytes, "application/pdf") as mupdf.PDFDocument;
  try {
    withHandle(document.getTrailer(), (trailer) =>
      withHandle(trailer.get("Root"), (catalog) => catalog.put("Lang", document.newString("en"))),
    );
    return withHandle(document.saveToBuffer("incremental"), (buffer) => buffer.asUint8Array().slice());
  } finally {
    document.destroy();
  }
}

/**
 * A hybrid file, as writers that keep old readers working make it: the
 * cross-reference table lists the plain objects, and its trailer's /XRefStm
 * names a cross-reference stream for an object kept in an object stream
 * (here the information dictionary). `bytes` ends in one table (our writer's).
 */
export function hybrid(bytes: Uint8Array): Uint8Array {
  const text = latin1(bytes);
  const tableAt = text.lastIndexOf("\nxref\n") + 1;
  const offsets = [...text.slice(tableAt).matchAll(/^(\d{10}) 00000 n $/gm)].map(([, offset]) => Number(offset));
  const size = offsets.length + 1;
  const [info, objectStream, xrefStream] = [size, size + 1, size + 2];
  let body = text.slice(0, tableAt);
  const objectStreamAt = body.length;
  const header = `${info} 0 `;
  const inside = `${header}<< /Title (hybrid) >>`;
  body += `${objectStream} 0 obj\n<< /Type /ObjStm /N 1 /First ${header.length} /Length ${inside.length} >>\nstream\n${inside}\nendstream\nendobj\n`;
  const xrefStreamAt = body.length;
  // One entry of type 2: in object stream `objectStream`, at index 0.
  const entry = String.fromCharCode(2, 0, 0, objectStream >> 8, objectStream & 0xff, 0, 0);
  body += `${xrefStream} 0 obj\n<< /Type /XRef /Size ${xrefStream + 1} /W [1 4 2] /Index [${info} 1] /Length ${entry.length} >>\nstream\n${entry}\nendstream\nendobj\n`;
  const line = (offset: number) => `${String(offset).padStart(10, "0")} 00000 n \n`;
  const tableStart = body.length;
  body +=
    `xref\n0 ${size}\n0000000000 65535 f \n${offsets.map(line).join("")}` +
    // The compressed object stands free in the table, for readers that know no streams.
    `${info} 3\n0000000000 00001 f \n${line(objectStreamAt)}${line(xrefStreamAt)}` +
    `trailer\n<< /Size ${xrefStream + 1} /Root 1 0 R /Info ${info} 0 R /XRefStm ${xrefStreamAt} >>\n` +
    `startxref\n${tableStart}\n%%EOF\n`;
  return bytesOf(body);
}

/**
 * The file with objects whose generation is above 0, as after a writer
 * freed and reused their numbers: the catalog (which the split rewrites)
 * at generation 1 and object `page` (a page) at 2. `bytes` ends in one table.
 */
export function laterGenerations(bytes: Uint8Array, page: number): Uint8Array {
  const generations = new Map([
    [1, 1],
    [page, 2],
  ]);
  let text = latin1(bytes);
  for (const [num, gen] of generations) {
    text = text
      .replace(new RegExp(`^${num} 0 obj`, "m"), `${num} ${gen} obj`)
      .replace(new RegExp(`\\b${num} 0 R\\b`, "g"), `${num} ${gen} R`);
  }
  // Entry n of the table is line n after its "0 N" header; the lengths stay, so the offsets do.
  const tableAt = text.lastIndexOf("\nxref\n") + 1;
  const lines = text.slice(tableAt).split("\n");
  for (const [num, gen] of generations) lines[2 + num] = lines[2 + num]!.replace(" 00000 n", ` ${String(gen).padStart(5, "0")} n`);
  return bytesOf(text.slice(0, tableAt) + lines.join("\n"));
}

/** A file whose cross-reference stream lacks /Type /XRef: the library reads it, but its kind cannot be told. */
export function untypedXrefStream(bytes: Uint8Array): Uint8Array {
  const text = latin1(withXrefStream(bytes));
  const startxref = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)![1]);
  const section = text.slice(startxref);
  const untyped = section.replace(/\/Type\s*\/XRef/, (found) => " ".repeat(found.length));
  return bytesOf(text.slice(0, startxref) + untyped);
}

/**
 * The file with its one cross-reference table written as a stream instead,
 * uncompressed and unpredicted: one row a number, [type, offset, generation]
 * in 1, 4 and 2 bytes. `bytes` ends in one table (our writer's).
 */
export function withPlainXrefStream(bytes: Uint8Array): Uint8Array {
  const text = latin1(bytes);
  const tableAt = text.lastIndexOf("\nxref\n") + 1;
  const offsets = [...text.slice(tableAt).matchAll(/^(\d{10}) 00000 n $/gm)].map(([, offset]) => Number(offset));
  const self = offsets.length + 1;
  const row = (type: number, offset: number, gen: number) =>
    String.fromCharCode(type, offset >>> 24, (offset >> 16) & 255, (offset >> 8) & 255, offset & 255, gen >> 8, gen & 255);
  const rows = row(0, 0, 65535) + offsets.map((offset) => row(1, offset, 0)).join("") + row(1, tableAt, 0);
  const root = /\/Root (\d+ \d+ R)/.exec(text.slice(tableAt))![1];
  const stream =
    `${self} 0 obj\n<< /Type /XRef /Size ${self + 1} /W [1 4 2] /Root ${root} /Length ${rows.length} >>\nstream\n` +
    `${rows}\nendstream\nendobj\nstartxref\n${tableAt}\n%%EOF\n`;
  return bytesOf(text.slice(0, tableAt) + stream);
}

/**
 * The file after one update of the library's, with its first section's
 * trailer naming the update's as the one before it: a /Prev chain that comes
 * back on itself. `bytes` ends in one table (our writer's).
 */
export function prevLoop(bytes: Uint8Array): Uint8Array {
  // Room in the first trailer, which only moves what follows it (its startxref names the table before it).
  const placeholder = "/Pad (0000000000) ";
  const text = latin1(bytes);
  const trailerAt = text.lastIndexOf("trailer\n<< ") + "trailer\n<< ".length;
  const updated = latin1(updatedOnce(bytesOf(text.slice(0, trailerAt) + placeholder + text.slice(trailerAt))));
  const newest = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(updated)![1]);
  return bytesOf(updated.replace(placeholder, `/Prev ${String(newest).padStart(10, "0")}  `));
}
