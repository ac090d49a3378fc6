// Where a document's bytes come from. The library reads a file through a
// stream of ours rather than from a copy in its own heap: a 600-page scan is
// most of a gigabyte, and the heap is capped at 2 GB. The stream answers the
// library's reads straight from the chosen file, a chunk at a time.

/** Bytes that can be read at any position, synchronously. */
export interface RandomAccessBytes {
  readonly size: number;
  /** Up to `length` bytes from `position`; fewer only at the end. */
  read(position: number, length: number): Uint8Array;
}

/** What the library's stream interface calls; `memory` is its heap. */
export interface LibraryStreamHandle {
  fileSize(): number;
  read(memory: Uint8Array, offset: number, length: number, position: number): number;
  close(): void;
}

/** A document's source as the engine and the tests hand it over. */
export type PdfSource = Uint8Array | ArrayBuffer | Blob;

// Bytes are read for as long as the document is open, so they are copied
// first (outside the library's heap): the caller may reuse its own.
export function bytesAccess(bytes: Uint8Array | ArrayBuffer): RandomAccessBytes {
  const view = bytes instanceof Uint8Array ? bytes.slice() : new Uint8Array(bytes.slice(0));
  return {
    size: view.byteLength,
    read: (position, length) => view.subarray(position, Math.min(view.byteLength, position + length)),
  };
}

/**
 * A Blob (a chosen File) read synchronously. Only workers have a synchronous
 * reader; on the page's own thread this throws.
 */
export function blobAccess(blob: Blob): RandomAccessBytes {
  const Reader = (globalThis as { FileReaderSync?: new () => { readAsArrayBuffer(blob: Blob): ArrayBuffer } })
    .FileReaderSync;
  if (!Reader) throw new Error("files can only be read in the document engine");
  const reader = new Reader();
  return {
    size: blob.size,
    read: (position, length) => new Uint8Array(reader.readAsArrayBuffer(blob.slice(position, position + length))),
  };
}

export function accessTo(source: PdfSource): RandomAccessBytes {
  return source instanceof Blob ? blobAccess(source) : bytesAccess(source);
}

// The library asks for a few kilobytes at a time. Each read of a Blob costs a
// round trip to the browser's file machinery, so reads are served from one
// aligned chunk that is fetched whole; scanned images are read front to back,
// so one chunk at a time is enough.
export const READ_CHUNK_BYTES = 1 << 18;

export function streamHandle(bytes: RandomAccessBytes, chunkBytes = READ_CHUNK_BYTES): LibraryStreamHandle {
  let chunkStart = -1;
  let chunk: Uint8Array | null = null;
  return {
    fileSize: () => bytes.size,
    read(memory, offset, length, position) {
      if (position >= bytes.size || length <= 0) return 0;
      const start = position - (position % chunkBytes);
      if (chunk === null || chunkStart !== start) {
        chunk = bytes.read(start, chunkBytes);
        chunkStart = start;
      }
      const from = position - start;
      const count = Math.min(length, chunk.byteLength - from);
      if (count <= 0) return 0;
      memory.set(chunk.subarray(from, from + count), offset);
      return count;
    },
    close() {
      chunk = null;
    },
  };
}
