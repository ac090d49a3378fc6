import type { mupdf } from "../library";
import { PIECE_BYTES } from "../../model/pieces";
import { isEncrypted, withHandle, type PdfDocument } from "./pdf-document";
import { refOf, shallowCopy, type ObjectRef } from "./update-target";
import { fileEnd, tableTrailer, trailerEntries } from "./trailer-text";
import { Pieces, type TakePiece } from "./output-pieces";
import { ObjectStreams } from "./object-streams";
import { tableText, xrefStreamData, type Placed } from "./written-xref";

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
// The streams are written as the file holds them, still compressed; the
// file's object streams and cross-reference streams are not copied. Packed
// (for a file that kept its objects so), the objects that are not streams go
// into object streams of their own, as they are written, and the
// cross-reference section is a stream; otherwise they are plain objects and
// the section is a table. An encrypted document is not written here: the
// library's own save encrypts its objects as the file did.

export interface WholeWriterHooks {
  /** Before page `index` is written; may change the page. */
  beforePage?(index: number): void | Promise<void>;
  /** Page `index` and everything it reaches are written. */
  afterPage?(index: number): void;
}

export type { TakePiece };

export interface WholeWriterOptions {
  /** The size of each piece but the last. */
  pieceBytes?: number;
  /** The objects that are not streams in object streams, and a cross-reference stream. */
  packed?: boolean;
}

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
  { pieceBytes = PIECE_BYTES, packed = false }: WholeWriterOptions = {},
): Promise<number> {
  // Its objects would have to be written encrypted, as only the library's own save does.
  if (isEncrypted(document)) throw new Error("an encrypted document is saved by the library");
  const pieces = new Pieces(pieceBytes);
  // Object streams came with version 1.5.
  const version = packed ? Math.max(15, document.getVersion()) : document.getVersion();
  pieces.text(`%PDF-${Math.floor(version / 10)}.${version % 10}\n${BINARY_COMMENT}`);
  const tree = resultTree(document);
  const writer = new ObjectWriter(document, pieces, tree, packed);
  for (const [index, page] of tree.pages.entries()) {
    await hooks.beforePage?.(index);
    writer.writeFrom([page], page.num);
    await writer.pack(false);
    await pieces.hand(sink);
    hooks.afterPage?.(index);
  }
  const trailer = withHandle(document.getTrailer(), (trailer) => keptOfTrailer(trailer, writer));
  // The page tree's nodes by name too: one reached from a page (through the
  // catalog, say) was passed over then.
  writer.writeFrom([...trailer.refs, ...tree.nodes], null);
  await writer.pack(true);
  await writer.crossReference(trailer.text);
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
  // Where each written object is, and at which generation it is written.
  private readonly placed = new Map<number, Placed>();
  // Objects never to be written: the sheets, their page tree, structure.
  private readonly left = new Set<number>();
  private readonly streams: ObjectStreams | null;
  private highest = 0;

  constructor(
    private readonly document: PdfDocument,
    private readonly pieces: Pieces,
    private readonly tree: ResultTree,
    packed: boolean,
  ) {
    this.streams = packed ? new ObjectStreams(() => this.newNumber(), (num, where) => this.placed.set(num, where)) : null;
  }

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
      if (this.placed.has(ref.num) || this.left.has(ref.num)) continue;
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
    this.highest = Math.max(this.highest, ref.num);
    const stream = indirect.isStream();
    // An object stream holds objects at generation 0 only, and no streams.
    if (this.streams !== null && !stream && ref.gen === 0) {
      this.referencesIn(value, found, null);
      // Written already, as far as the walk is concerned; its place is told when its stream is written.
      this.placed.set(ref.num, { stream: -1, index: -1 });
      this.streams.add(ref.num, value.toString(true, true));
      return;
    }
    this.placed.set(ref.num, { offset: this.pieces.written, gen: ref.gen });
    const head = `${ref.num} ${ref.gen} obj\n`;
    if (!stream) {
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

  /** Writes the object streams that are full, or with `all`, every object waiting for one. */
  async pack(all: boolean): Promise<void> {
    await this.streams?.write((num, entries, data) => {
      this.placed.set(num, { offset: this.pieces.written, gen: 0 });
      this.pieces.text(`${num} 0 obj\n<< ${entries} >>\nstream\n`);
      this.pieces.bytes(data);
      this.pieces.text("\nendstream\nendobj\n");
    }, all);
  }

  /** The cross-reference section, with the trailer's entries `trailer`, and the file's end. */
  async crossReference(trailer: string): Promise<void> {
    if (this.streams === null) {
      const xrefAt = this.pieces.written;
      const size = this.size();
      for (const text of tableText(size, this.placed)) this.pieces.text(text);
      this.pieces.text(tableTrailer(size, trailer, null));
      this.pieces.text(fileEnd(xrefAt));
      return;
    }
    // The cross-reference stream is an object too, listed in itself.
    const num = this.newNumber();
    const xrefAt = this.pieces.written;
    this.placed.set(num, { offset: xrefAt, gen: 0 });
    const { entries, data } = await xrefStreamData(this.size(), this.placed, trailer);
    this.pieces.text(`${num} 0 obj\n<< ${entries} >>\nstream\n`);
    this.pieces.bytes(data);
    this.pieces.text(`\nendstream\nendobj\n${fileEnd(xrefAt)}`);
  }

  private size(): number {
    return Math.max(this.document.countObjects(), this.highest + 1);
  }

  // A number of the document's own, so that none the hooks make later is the same.
  private newNumber(): number {
    const num = withHandle(this.document.createObject(), (object) => object.asIndirect());
    this.highest = Math.max(this.highest, num);
    return num;
  }
}
