// A file's bytes as the library layer reads them: from memory, from a chosen
// file, or from a file the desktop shell holds. Whoever opens a document
// makes one reader for it, and everything that reads the document's file
// reads through that one.

/** Bytes that can be read at any position, synchronously. */
export interface RandomAccessBytes {
  readonly size: number;
  /** Up to `length` bytes from `position`; fewer only at the end. */
  read(position: number, length: number): Uint8Array;
  /**
   * The same read without waiting for it, where the source can do that;
   * several may be under way at once. It may fail where `read` would.
   */
  readLater?(position: number, length: number): Promise<Uint8Array>;
}
