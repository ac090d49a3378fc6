import { bytesJoined } from "../../model/bytes-joined";
import type { mupdf } from "../library";
import { withHandle, type PdfDocument } from "./pdf-document";
import type { ObjectRef, SaveTarget } from "./update-target";
import type { XrefTail } from "./cross-reference";
import { writeLatin1 } from "./latin1";
import { fileEnd, tableTrailer, trailerEntries, usedEntry } from "./trailer-text";

// A change to a PDF written the way the format provides for it: the file's
// own bytes stay as they are, and an update section follows them with the
// changed and new objects, a cross-reference section of the same kind as the
// file's last one (a table after a table, a stream after a stream) pointing
// back at it with /Prev, and a trailer. Readers take the newest definition of
// every object. The update is a few hundred bytes a page, however large the
// file: the file itself is never read again, let alone copied.
//
// The library writes each object's text; the layout of the section around
// them (offsets, the cross-reference section, the trailer) is written here,
// since the library's own incremental save writes the whole file with it.

/** The objects of an update, collected as they are written, then laid out after the file. */
export class AppendedUpdate implements SaveTarget {
  readonly document: PdfDocument;
  private readonly fileSize: number;
  private readonly tail: XrefTail;
  private nextNumber: number;
  private readonly chunks: string[] = [];
  private length = 0;
  private readonly offsets = new Map<number, { offset: number; gen: number }>();

  constructor(document: PdfDocument, fileSize: number, tail: XrefTail) {
    this.document = document;
    this.fileSize = fileSize;
    this.tail = tail;
    // New objects are numbered after every object the file has.
    this.nextNumber = document.countObjects();
    if (!tail.endsWithEol) this.append("\n");
  }

  newObject(): number {
    return this.nextNumber++;
  }

  write({ num, gen }: ObjectRef, value: mupdf.PDFObject): void {
    this.offsets.set(num, { offset: this.fileSize + this.length, gen });
    // In ASCII, so that the text is the bytes: strings that are not are written in hexadecimal.
    this.append(`${num} ${gen} obj\n${value.toString(false, true)}\nendobj\n`);
  }

  newStream(text: string): number {
    const num = this.newObject();
    this.offsets.set(num, { offset: this.fileSize + this.length, gen: 0 });
    this.append(`${num} 0 obj\n<< /Length ${text.length} >>\nstream\n${text}\nendstream\nendobj\n`);
    return num;
  }

  /** The bytes that follow the file: the objects, the cross-reference section and the trailer. */
  finish(): Uint8Array {
    const trailer = withHandle(this.document.getTrailer(), (entries) => trailerEntries(entries));
    const xrefOffset = this.fileSize + this.length;
    if (this.tail.kind === "table") {
      this.append(`xref\n${this.table()}${tableTrailer(this.nextNumber, trailer, this.tail.startxref)}`);
      this.append(fileEnd(xrefOffset));
      return bytesOf(this.chunks);
    }
    // The cross-reference stream is an object too, listed in itself.
    const self = this.nextNumber++;
    this.offsets.set(self, { offset: xrefOffset, gen: 0 });
    const { data, width, index } = this.streamEntries();
    const head =
      `${self} 0 obj\n<< /Type /XRef /Size ${this.nextNumber} /W [1 ${width} 2] /Index [${index}] ${trailer}` +
      ` /Prev ${this.tail.startxref} /Length ${data.byteLength} >>\nstream\n`;
    const end = `\nendstream\nendobj\n${fileEnd(xrefOffset)}`;
    return bytesJoined([bytesOf([...this.chunks, head]), data, bytesOf([end])]);
  }

  private append(text: string): void {
    this.chunks.push(text);
    this.length += text.length;
  }

  // Runs of consecutive object numbers, each with its first number and entries.
  private runs(): { first: number; entries: { offset: number; gen: number }[] }[] {
    const runs: { first: number; entries: { offset: number; gen: number }[] }[] = [];
    for (const num of [...this.offsets.keys()].sort((a, b) => a - b)) {
      const last = runs.at(-1);
      if (last && last.first + last.entries.length === num) last.entries.push(this.offsets.get(num)!);
      else runs.push({ first: num, entries: [this.offsets.get(num)!] });
    }
    return runs;
  }

  private table(): string {
    return this.runs()
      .map(
        ({ first, entries }) =>
          `${first} ${entries.length}\n` +
          entries.map(({ offset, gen }) => usedEntry(offset, gen)).join(""),
      )
      .join("");
  }

  // Entries of type 1 (an object at an offset): the type, the offset in as
  // many bytes as the largest needs, the generation in two.
  private streamEntries(): { data: Uint8Array; width: number; index: string } {
    const runs = this.runs();
    const largest = Math.max(...runs.flatMap(({ entries }) => entries.map(({ offset }) => offset)));
    let width = 1;
    while (largest >= 256 ** width) width++;
    const data = new Uint8Array(runs.reduce((sum, run) => sum + run.entries.length, 0) * (width + 3));
    let at = 0;
    for (const { entries } of runs) {
      for (const { offset, gen } of entries) {
        data[at++] = 1;
        for (let i = width - 1; i >= 0; i--) data[at++] = Math.floor(offset / 256 ** i) % 256;
        data[at++] = gen >> 8;
        data[at++] = gen & 0xff;
      }
    }
    return { data, width, index: runs.map(({ first, entries }) => `${first} ${entries.length}`).join(" ") };
  }
}

function bytesOf(texts: string[]): Uint8Array {
  const total = texts.reduce((sum, text) => sum + text.length, 0);
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const text of texts) {
    writeLatin1(text, 0, text.length, bytes, at);
    at += text.length;
  }
  return bytes;
}
