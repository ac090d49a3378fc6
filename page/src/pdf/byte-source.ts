import type { RandomAccessBytes } from "../model/random-access-bytes";

// Where a document's bytes come from. The library reads a file through a
// stream of ours rather than from a copy in its own heap: a 600-page scan is
// most of a gigabyte, and the heap is capped at 2 GB. The stream answers the
// library's reads straight from the chosen file, a chunk at a time.

/** What the library's stream interface calls; `memory` is its heap. */
export interface LibraryStreamHandle {
  fileSize(): number;
  read(memory: Uint8Array, offset: number, length: number, position: number): number;
  close(): void;
}

/**
 * What a document is opened from: a reader (the engine makes one per
 * document, a file the shell holds included), or bytes or a Blob, read here.
 */
export type PdfSource = Uint8Array | ArrayBuffer | Blob | RandomAccessBytes;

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
  let reader: { readAsArrayBuffer(blob: Blob): ArrayBuffer } | null = null;
  // Made at the first read, so that a file too large to open is refused by its size alone.
  const syncReader = () => {
    const Reader = (globalThis as { FileReaderSync?: new () => { readAsArrayBuffer(blob: Blob): ArrayBuffer } })
      .FileReaderSync;
    if (!Reader) throw new Error("files can only be read in the document engine");
    return new Reader();
  };
  return {
    size: blob.size,
    read: (position, length) => {
      reader ??= syncReader();
      return new Uint8Array(reader.readAsArrayBuffer(blob.slice(position, position + length)));
    },
  };
}

/** The reader of a source: itself when it is one. */
export function accessTo(source: PdfSource): RandomAccessBytes {
  if (source instanceof Blob) return blobAccess(source);
  if (source instanceof Uint8Array || source instanceof ArrayBuffer) return bytesAccess(source);
  return source;
}

// The library asks for a few kilobytes at a time. Each read of a Blob costs a
// round trip to the browser's file machinery (in the desktop window about 4 ms
// however little is read), so reads are served from one chunk that is fetched
// whole. A read anywhere but where the chunk ends (looking up an object)
// fetches a small aligned chunk: finding the objects of 200 pages that lie
// between megabytes of pictures then reads a few megabytes of the file, not a
// hundred. A read that carries on where the chunk ends (the library reading a
// stream, such as a scanned image, front to back) fetches a large chunk, twice
// as large each time the reading carries on, up to a limit: saving reads the
// whole file front to back, and in the window it reads about 40 MB/s in 256 KiB
// chunks and 100 MB/s in 4 MiB ones.
export const SEEK_CHUNK_BYTES = 1 << 14;
export const READ_CHUNK_BYTES = 1 << 18;
export const MAX_CHUNK_BYTES = 1 << 22;

export function streamHandle(
  bytes: RandomAccessBytes,
  chunkBytes = READ_CHUNK_BYTES,
  seekChunkBytes = SEEK_CHUNK_BYTES,
  maxChunkBytes = MAX_CHUNK_BYTES,
): LibraryStreamHandle {
  let chunkStart = -1;
  let chunk: Uint8Array | null = null;
  // The size of the last chunk fetched by reading on; 0 after a lookup.
  let readingOn = 0;
  return {
    fileSize: () => bytes.size,
    read(memory, offset, length, position) {
      if (position >= bytes.size || length <= 0) return 0;
      const chunkEnd = chunk === null ? -1 : chunkStart + chunk.byteLength;
      if (chunk === null || position < chunkStart || position >= chunkEnd) {
        if (position === chunkEnd) {
          readingOn = readingOn === 0 ? chunkBytes : Math.min(2 * readingOn, maxChunkBytes);
          chunkStart = position;
          chunk = bytes.read(chunkStart, readingOn);
        } else {
          readingOn = 0;
          chunkStart = position - (position % seekChunkBytes);
          chunk = bytes.read(chunkStart, seekChunkBytes);
        }
      }
      const from = position - chunkStart;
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
