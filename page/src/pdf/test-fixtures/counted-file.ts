// A chosen file as the engine reads it in its worker: a Blob, read a slice at
// a time through FileReaderSync, which Node does not have, or fetched ahead
// through a slice's arrayBuffer(). Each read the library waits for is what
// costs in the window (a round trip to the browser's file machinery, however
// little it reads), so each is counted, and the reads fetched ahead apart.
import type { RandomAccessBytes } from "../../model/random-access-bytes";

export class CountedFile extends Blob {
  /** Reads waited for (FileReaderSync). */
  reads = 0;
  /** Reads not waited for, the bytes fetched ahead. */
  readsAhead = 0;
  /** Whether every read not waited for fails, as the browser's may. */
  failsAhead = false;
  readonly content: RandomAccessBytes;

  constructor(bytes: RandomAccessBytes) {
    super();
    this.content = bytes;
    Object.defineProperty(this, "size", { value: bytes.size });
  }

  override slice(start = 0, end = this.size): Blob {
    return new FileSlice(this, start, Math.min(end, this.size));
  }
}

class FileSlice extends Blob {
  constructor(
    readonly file: CountedFile,
    readonly start: number,
    readonly end: number,
  ) {
    super();
    Object.defineProperty(this, "size", { value: Math.max(0, end - start) });
  }

  override async arrayBuffer(): Promise<ArrayBuffer> {
    this.file.readsAhead++;
    if (this.file.failsAhead) throw new DOMException("the file could not be read", "NotReadableError");
    return this.file.content.read(this.start, this.size).slice().buffer as ArrayBuffer;
  }
}

/** Stands in for the worker's FileReaderSync, for slices of a CountedFile. */
export class SliceReader {
  readAsArrayBuffer(blob: Blob): ArrayBuffer {
    if (!(blob instanceof FileSlice)) throw new Error("only slices of a counted file are read here");
    blob.file.reads++;
    return blob.file.content.read(blob.start, blob.size).slice().buffer;
  }
}
