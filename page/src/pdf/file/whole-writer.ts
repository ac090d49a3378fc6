import type { mupdf } from "../library";
import { PIECE_BYTES } from "../../model/pieces";
import { isEncrypted, withHandle, type PdfDocument } from "./pdf-document";
import { refOf, shallowCopy, type ObjectRef } from "./update-target";
import { writeLatin1 } from "./latin1";
import { fileEnd, freeEntry, tableTrailer, trailerEntries, usedEntry } from "./trailer-text";

// A document written whole, in pieces of a few megabytes handed on as they
// fill, so that neither the library nor this worker ever holds the output:
// the library's own save writes the whole file into its heap first. The
// offsets are counted as the bytes pass, as a writer of a pipeline does.
//
// Only what the result reaches is written, page by page: a page, then every
// object it reaches that is not yet written. So the objects made for a page
// (a content stream filtered for it, a picture cut to its half) can be let go
// as soon as it is written. Objects keep their numbers, and the numbers of
// what is not written become free entries; a reference to one of those (an
// annotation naming the sheet it was drawn on) reads as null. The sheets'
// page objects and the page tree they hung in are never written: the walk
// does not go into a page or a page tree node that is not the result's.
//
// The streams are written as the file holds them, still compressed; objects
// that were kept in object streams come out as plain objects, and the file's
// object streams and cross-reference streams are not copied. The
// cross-reference section is a table. An encrypted document is not written
// here: the library's own save encrypts its objects as the file did.

export interface WholeWriterHooks {
  /** Before page `index` is written; may change the page. */
  beforePage?(index: number): void | Promise<void>;
  /** Page `index` and everything it reaches are written. */
  afterPage?(index: number): void;
}

/** Takes a piece of the file; the piece's buffer is its own (offset 0, its whole length), so it can be moved. */
export type TakePiece = (piece: Uint8Array) => void | Promise<void>;

// The comment line after the header tells programs that guess from a file's
// first bytes that it holds binary data.
const BINARY_COMMENT = "%\xE2\xE3\xCF\xD3\n";

/**
 * Writes `document` whole (its page tree as it is), handing the bytes to
 * `sink` in order, in pieces of `pieceBytes` and a shorter last one. Gives
 * the number of bytes written.
 */
export async function writeWholeInPieces(
  document: PdfDocument,
  hooks: WholeWriterHooks,
  sink: TakePiece,
  pieceBytes = PIECE_BYTES,
): Promise<number> {
  // Its objects would have to be written encrypted, as only the library's own save does.
  if (isEncrypted(document)) throw new Error("an encrypted document is saved by the library");
  const pieces = new Pieces(pieceBytes);
  const version = document.getVersion();
  pieces.text(`%PDF-${Math.floor(version / 10)}.${version % 10}\n${BINARY_COMMENT}`);
  const tree = resultTree(document);
  const writer = new ObjectWriter(document, pieces, tree);
  for (const [index, page] of tree.pages.entries()) {
    await hooks.beforePage?.(index);
    writer.writeFrom([page], page.num);
    await pieces.hand(sink);
    hooks.afterPage?.(index);
  }
  const trailer = withHandle(document.getTrailer(), (trailer) => keptOfTrailer(trailer, writer));
  // The page tree's nodes by name too: one reached from a page (through the
  // catalog, say) was passed over then.
  writer.writeFrom([...trailer.refs, ...tree.nodes], null);
  const xrefAt = pieces.written;
  const size = Math.max(document.countObjects(), writer.highest + 1);
  writer.crossReference(size);
  pieces.text(tableTrailer(size, trailer.text, null));
  pieces.text(fileEnd(xrefAt));
  pieces.close();
  await pieces.hand(sink);
  return pieces.written;
}

interface ResultTree {
  /** The pages in order. */
  pages: ObjectRef[];
  /** The page tree's nodes, its root first. */
  nodes: ObjectRef[];
  /** The object numbers of the pages and of the page tree's nodes. */
  members: Set<number>;
}

// Read from the catalog rather than asked of the library, whose table of
// pages may still hold the page tree the document was opened with.
function resultTree(document: PdfDocument): ResultTree {
  const pages: ObjectRef[] = [];
  const nodes: ObjectRef[] = [];
  const members = new Set<number>();
  const walk = (node: mupdf.PDFObject) => {
    if (!node.isIndirect() || members.has(node.asIndirect())) return;
    members.add(node.asIndirect());
    withHandle(node.resolve(), (value) => {
      if (typeName(value) !== "Pages") {
        pages.push(refOf(node));
        return;
      }
      nodes.push(refOf(node));
      withHandle(value.get("Kids"), (kids) => {
        for (let i = 0; i < kids.length; i++) withHandle(kids.get(i), walk);
      });
    });
  };
  withHandle(document.getTrailer(), (trailer) => withHandle(trailer.get("Root", "Pages"), walk));
  return { pages, nodes, members };
}

// What the trailer keeps of the document's (see trailer-text), and the objects those name.
function keptOfTrailer(trailer: mupdf.PDFObject, writer: ObjectWriter): { text: string; refs: ObjectRef[] } {
  const refs: ObjectRef[] = [];
  const text = trailerEntries(trailer, (value) => writer.referencesIn(value, refs, null));
  return { text, refs };
}

function typeName(value: mupdf.PDFObject): string | null {
  if (!value.isDictionary()) return null;
  return withHandle(value.get("Type"), (type) => (type.isName() ? type.asName() : null));
}

// Objects of the file's own structure, which a written file has no use for.
const STRUCTURE_TYPES = new Set(["ObjStm", "XRef"]);
const TREE_TYPES = new Set(["Page", "Pages"]);

class ObjectWriter {
  // Where each written object starts, and at which generation it is written.
  private readonly offsets = new Map<number, ObjectRef & { offset: number }>();
  // Objects never to be written: the sheets, their page tree, structure.
  private readonly left = new Set<number>();
  highest = 0;

  constructor(
    private readonly document: PdfDocument,
    private readonly pieces: Pieces,
    private readonly tree: ResultTree,
  ) {}

  /**
   * Writes the objects `refs` and all they reach that is not written yet.
   * Of the result's page tree only `page` is written (null: the nodes, the
   * pages being written by then); other pages and nodes are left alone.
   */
  writeFrom(refs: ObjectRef[], page: number | null): void {
    // A stack rather than recursion: a chain of bookmarks can be thousands long.
    const pending = [...refs].reverse();
    while (pending.length > 0) {
      const ref = pending.pop()!;
      if (this.offsets.has(ref.num) || this.left.has(ref.num)) continue;
      // Another page of the result is written in its own turn; by the time
      // the trailer's objects are, every page is.
      const member = this.tree.members.has(ref.num);
      if (member && page !== null && ref.num !== page) continue;
      const found: ObjectRef[] = [];
      withHandle(this.document.newIndirect(ref.num), (indirect) =>
        withHandle(indirect.resolve(), (value) => {
          if (value.isNull()) return;
          const type = typeName(value);
          if (type !== null && (STRUCTURE_TYPES.has(type) || (TREE_TYPES.has(type) && !member))) {
            this.left.add(ref.num);
            return;
          }
          this.write(ref, indirect, value, found);
        }),
      );
      for (let i = found.length - 1; i >= 0; i--) pending.push(found[i]!);
    }
  }

  private write(ref: ObjectRef, indirect: mupdf.PDFObject, value: mupdf.PDFObject, found: ObjectRef[]): void {
    this.offsets.set(ref.num, { ...ref, offset: this.pieces.written });
    this.highest = Math.max(this.highest, ref.num);
    const head = `${ref.num} ${ref.gen} obj\n`;
    if (!indirect.isStream()) {
      this.referencesIn(value, found, null);
      this.pieces.text(`${head}${value.toString(false, true)}\nendobj\n`);
      return;
    }
    // A stream's length is what its bytes are, said directly: an indirect
    // length would be one more object to write, and may have been wrong.
    this.referencesIn(value, found, "Length");
    withHandle(indirect.readRawStream(), (raw) => {
      const dictionary = withHandle(shallowCopy(this.document, value), (copy) => {
        copy.put("Length", raw.getLength()).destroy();
        return copy.toString(false, true);
      });
      this.pieces.text(`${head}${dictionary}\nstream\n`);
      // A view of the library's heap, taken last: the heap moves when it grows.
      this.pieces.bytes(raw.asUint8Array());
    });
    this.pieces.text("\nendstream\nendobj\n");
  }

  /** Adds the objects `value` refers to, in order, to `found`; `skipped` names a key of its own not to follow. */
  referencesIn(value: mupdf.PDFObject, found: ObjectRef[], skipped: string | null): void {
    if (value.isIndirect()) {
      found.push(refOf(value));
    } else if (value.isArray()) {
      for (let i = 0; i < value.length; i++) withHandle(value.get(i), (item) => this.referencesIn(item, found, null));
    } else if (value.isDictionary()) {
      value.forEach((entry, key) =>
        withHandle(entry, () => {
          if (key !== skipped) this.referencesIn(entry, found, null);
        }),
      );
    }
  }

  /** The cross-reference table of `count` entries: the written objects, and a free entry for every other number. */
  crossReference(count: number): void {
    // The free entries are chained, each naming the next free number, the last naming 0.
    const nextFree = new Int32Array(count);
    for (let num = count - 1, next = 0; num >= 0; num--) {
      nextFree[num] = next;
      if (!this.offsets.has(num)) next = num;
    }
    this.pieces.text(`xref\n0 ${count}\n`);
    // A few thousand entries at a time, so that a file of many objects never has its table in one string.
    for (let from = 0; from < count; from += 4096) {
      let lines = "";
      for (let num = from; num < Math.min(count, from + 4096); num++) {
        const written = this.offsets.get(num);
        lines += written ? usedEntry(written.offset, written.gen) : freeEntry(nextFree[num]!, num === 0 ? 65535 : 1);
      }
      this.pieces.text(lines);
    }
  }
}

// The output as it is made: bytes fill a piece, and a full piece waits to be
// handed on, a fresh one taking its place.
class Pieces {
  private piece: Uint8Array;
  private at = 0;
  private readonly full: Uint8Array[] = [];
  written = 0;

  constructor(private readonly size: number) {
    this.piece = new Uint8Array(size);
  }

  text(text: string): void {
    for (let i = 0; i < text.length; ) {
      const room = this.room();
      const end = Math.min(text.length, i + room);
      writeLatin1(text, i, end, this.piece, this.at);
      this.at += end - i;
      this.written += end - i;
      i = end;
    }
  }

  bytes(bytes: Uint8Array): void {
    for (let i = 0; i < bytes.byteLength; ) {
      const take = Math.min(this.room(), bytes.byteLength - i);
      this.piece.set(bytes.subarray(i, i + take), this.at);
      this.at += take;
      this.written += take;
      i += take;
    }
  }

  /** Ends the output: what is in the last piece waits to be handed on, in a buffer of its own length. */
  close(): void {
    if (this.at > 0) this.full.push(this.piece.slice(0, this.at));
    this.piece = new Uint8Array(0);
    this.at = 0;
  }

  /** Hands every full piece to `sink`, in order. */
  async hand(sink: TakePiece): Promise<void> {
    while (this.full.length > 0) await sink(this.full.shift()!);
  }

  // Room left in the piece being filled; a full one is set aside first.
  private room(): number {
    if (this.at === this.piece.byteLength) {
      this.full.push(this.piece);
      this.piece = new Uint8Array(this.size);
      this.at = 0;
    }
    return this.piece.byteLength - this.at;
  }
}
