import { deflate } from "./deflate";
import { writeLatin1 } from "./latin1";

// Objects that are not streams, gathered as they are written into compressed
// object streams (/Type /ObjStm), as files that keep their objects so do:
// a page's dictionary, its resources and fonts' dictionaries compress to a
// fraction in the company of their like. A stream is made of the objects in
// the order they came, a few hundred at most, so that what waits to be
// written stays small and the file's pieces go on as it grows.

/** Where an object kept in an object stream is: the stream's number and its place in it. */
export interface InObjectStream {
  stream: number;
  index: number;
}

/** Writes an object stream made of the waiting objects: its number, its dictionary's entries and its data. */
export type WriteObjectStream = (num: number, entries: string, data: Uint8Array) => void;

// Enough objects for compression to find their likeness, few enough to hold.
export const OBJECTS_PER_STREAM = 200;
// A few large objects (a long array of names) end a stream early.
const STREAM_TEXT_LENGTH = 1 << 20;

export class ObjectStreams {
  private waiting: { num: number; text: string }[] = [];
  private waitingLength = 0;

  constructor(
    private readonly newNumber: () => number,
    private readonly place: (num: number, where: InObjectStream) => void,
  ) {}

  /** Object `num` (at generation 0) to be kept in a stream; `text` is its value, in ASCII. */
  add(num: number, text: string): void {
    this.waiting.push({ num, text });
    this.waitingLength += text.length + 1;
  }

  /** Writes the streams that are full, or with `all`, every object waiting. */
  async write(out: WriteObjectStream, all: boolean): Promise<void> {
    while (this.waiting.length >= OBJECTS_PER_STREAM || this.waitingLength >= STREAM_TEXT_LENGTH || (all && this.waiting.length > 0)) {
      let count = 0;
      for (let length = 0; count < Math.min(OBJECTS_PER_STREAM, this.waiting.length) && length < STREAM_TEXT_LENGTH; count++) {
        length += this.waiting[count]!.text.length + 1;
      }
      const taken = this.waiting.splice(0, count);
      this.waitingLength -= taken.reduce((sum, { text }) => sum + text.length + 1, 0);
      await this.writeOne(taken, out);
    }
  }

  // The stream's data: pairs of numbers (each object's number and where its
  // text starts after the pairs), then the objects' texts, a line each.
  private async writeOne(objects: { num: number; text: string }[], out: WriteObjectStream): Promise<void> {
    const num = this.newNumber();
    let pairs = "";
    let at = 0;
    for (const [index, object] of objects.entries()) {
      pairs += `${index === 0 ? "" : " "}${object.num} ${at}`;
      at += object.text.length + 1;
      this.place(object.num, { stream: num, index });
    }
    pairs += "\n";
    const plain = new Uint8Array(pairs.length + at);
    writeLatin1(pairs, 0, pairs.length, plain, 0);
    let end = pairs.length;
    for (const { text } of objects) {
      writeLatin1(`${text}\n`, 0, text.length + 1, plain, end);
      end += text.length + 1;
    }
    const data = await deflate(plain);
    out(num, `/Type /ObjStm /N ${objects.length} /First ${pairs.length} /Filter /FlateDecode /Length ${data.byteLength}`, data);
  }
}
