import type { RandomAccessBytes } from "../../model/random-access-bytes";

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
export type ByteSource = Uint8Array | ArrayBuffer | Blob | RandomAccessBytes;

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
    readLater: async (position, length) => new Uint8Array(await blob.slice(position, position + length).arrayBuffer()),
  };
}

/** The reader of a source: itself when it is one. */
export function accessTo(source: ByteSource): RandomAccessBytes {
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
// The library also goes back and forth between a few places (opening a file,
// between its start, where a file written for the web has the first page's
// cross-reference section, and its end, where the rest is), so the last few
// lookup chunks are kept.
export const SEEK_CHUNK_BYTES = 1 << 14;
export const READ_CHUNK_BYTES = 1 << 18;
export const MAX_CHUNK_BYTES = 1 << 22;
export const KEPT_SEEK_CHUNKS = 8;

export interface ChunkSizes {
  chunkBytes?: number;
  seekChunkBytes?: number;
  maxChunkBytes?: number;
}

export function streamHandle(
  bytes: RandomAccessBytes,
  ahead: BytesAhead | null = null,
  { chunkBytes = READ_CHUNK_BYTES, seekChunkBytes = SEEK_CHUNK_BYTES, maxChunkBytes = MAX_CHUNK_BYTES }: ChunkSizes = {},
): LibraryStreamHandle {
  let chunkStart = -1;
  let chunk: Uint8Array | null = null;
  // The size of the last chunk fetched by reading on; 0 after a lookup.
  let readingOn = 0;
  // The last lookup chunks, the latest first.
  let kept: Piece[] = [];
  return {
    fileSize: () => bytes.size,
    read(memory, offset, length, position) {
      if (position >= bytes.size || length <= 0) return 0;
      const chunkEnd = chunk === null ? -1 : chunkStart + chunk.byteLength;
      if (chunk === null || position < chunkStart || position >= chunkEnd) {
        const piece = ahead?.pieceAt(position) ?? kept.find((recent) => recent.start <= position && position < end(recent));
        if (piece) {
          readingOn = 0;
          chunkStart = piece.start;
          chunk = piece.bytes;
        } else if (position === chunkEnd) {
          readingOn = readingOn === 0 ? chunkBytes : Math.min(2 * readingOn, maxChunkBytes);
          chunkStart = position;
          chunk = bytes.read(chunkStart, readingOn);
        } else {
          readingOn = 0;
          chunkStart = position - (position % seekChunkBytes);
          chunk = bytes.read(chunkStart, seekChunkBytes);
          kept = [{ start: chunkStart, bytes: chunk }, ...kept.slice(0, KEPT_SEEK_CHUNKS - 1)];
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
      kept = [];
    },
  };
}

/** The bytes as `handle` serves them: from the chunks it holds where they are there. */
export function streamBytes(handle: LibraryStreamHandle): RandomAccessBytes {
  const size = handle.fileSize();
  return {
    size,
    read(position, length) {
      const bytes = new Uint8Array(Math.max(0, Math.min(length, size - position)));
      let done = 0;
      while (done < bytes.length) {
        const count = handle.read(bytes, done, bytes.length - done, position + done);
        if (count <= 0) break;
        done += count;
      }
      return bytes.subarray(0, done);
    },
  };
}

// Each read the library waits for costs a round trip (see streamHandle), and
// some of its work reads one small object at a time from all over the file:
// the page objects of a scan, one between every two pictures. Where the file
// says where those objects are, their bytes are fetched beforehand, all at
// once, and the stream serves the library's reads from them.
export const AHEAD_ALIGN_BYTES = 1 << 12;
// Fetched from an aligned position before the object, so that at least this
// much of the object is at hand; a page object is a few hundred bytes.
export const AHEAD_PIECE_BYTES = 2 * AHEAD_ALIGN_BYTES;

interface Piece {
  start: number;
  bytes: Uint8Array;
}

/** Bytes of a file fetched ahead of the library's reads, for its stream to serve. */
export class BytesAhead {
  private readonly bytes: RandomAccessBytes;
  // Sorted by start, none overlapping.
  private pieces: Piece[] = [];
  private dropped = false;

  constructor(bytes: RandomAccessBytes) {
    this.bytes = bytes;
  }

  /** Whether the source can read without waiting; otherwise fetch does nothing. */
  get canFetch(): boolean {
    return this.bytes.readLater !== undefined;
  }

  /**
   * Fetches the bytes at each of `positions` (and a little beyond), all at
   * once, in as few reads as they fall in. Resolves when every read is in;
   * one that fails leaves its bytes to be read when the library asks.
   */
  async fetch(positions: readonly number[]): Promise<void> {
    const readLater = this.bytes.readLater;
    if (!readLater || this.dropped) return;
    const ranges = mergedRanges(positions, this.bytes.size);
    const fetched = await Promise.all(
      ranges.map(([start, end]) =>
        readLater(start, end - start).then(
          (bytes): Piece | null => (bytes.byteLength > 0 ? { start, bytes } : null),
          () => null,
        ),
      ),
    );
    if (this.dropped) return;
    const pieces = [...this.pieces, ...fetched.filter((piece): piece is Piece => piece !== null)];
    this.pieces = pieces.sort((a, b) => a.start - b.start).filter((piece, i, all) => i === 0 || piece.start >= end(all[i - 1]!));
  }

  /** The fetched piece that holds `position`, if any. */
  pieceAt(position: number): Piece | null {
    let low = 0;
    let high = this.pieces.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.pieces[middle]!.start <= position) low = middle + 1;
      else high = middle;
    }
    const piece = this.pieces[low - 1];
    return piece && position < end(piece) ? piece : null;
  }

  /** Lets every piece go, and any still being fetched once it comes. */
  drop(): void {
    this.dropped = true;
    this.pieces = [];
  }
}

const end = (piece: Piece) => piece.start + piece.bytes.byteLength;

// The aligned ranges that hold each position and AHEAD_PIECE_BYTES - AHEAD_ALIGN_BYTES
// after it, those that touch joined.
function mergedRanges(positions: readonly number[], size: number): [number, number][] {
  const starts = positions
    .filter((position) => position >= 0 && position < size)
    .map((position) => position - (position % AHEAD_ALIGN_BYTES))
    .sort((a, b) => a - b);
  const ranges: [number, number][] = [];
  for (const start of starts) {
    const last = ranges[ranges.length - 1];
    const rangeEnd = Math.min(size, start + AHEAD_PIECE_BYTES);
    if (last && start <= last[1]) last[1] = Math.max(last[1], rangeEnd);
    else ranges.push([start, rangeEnd]);
  }
  return ranges;
}
