import { describe, expect, it } from "vitest";

import type { RandomAccessBytes } from "../../model/random-access-bytes";
import { BytesAhead, KEPT_SEEK_CHUNKS, bytesAccess, streamHandle } from "./byte-source";

// A file of 100 000 numbered bytes whose reads are written down.
function recordedFile() {
  const file = bytesAccess(Uint8Array.from({ length: 100_000 }, (_, i) => i % 251));
  const reads: [position: number, length: number][] = [];
  const bytes: RandomAccessBytes = {
    size: file.size,
    read: (position, length) => (reads.push([position, length]), file.read(position, length)),
  };
  return { bytes, reads };
}

describe("streamHandle", () => {
  // Chunks of 100 bytes for lookups, 1000 to 4000 for reading on.
  const open = () => {
    const { bytes, reads } = recordedFile();
    const handle = streamHandle(bytes, null, { chunkBytes: 1000, seekChunkBytes: 100, maxChunkBytes: 4000 });
    const memory = new Uint8Array(64);
    const read = (position: number, length = 64) => {
      const count = handle.read(memory, 0, length, position);
      expect([...memory.subarray(0, count)], `bytes at ${position}`).toEqual(
        Array.from({ length: count }, (_, i) => (position + i) % 251),
      );
      return count;
    };
    return { read, reads };
  };

  it("looks up with a small aligned chunk and reads on with ever larger ones, up to the limit", () => {
    const { read, reads } = open();
    expect(read(5030)).toBe(64);
    expect(read(5094)).toBe(6); // to the end of the small chunk
    expect(read(5100)).toBe(64);
    // On front to back, as a stream is read.
    for (let position = 5164; position <= 16_100; ) position += read(position);
    // A lookup starts small again.
    read(50_000);
    read(50_100);
    expect(reads).toEqual([
      [5000, 100],
      [5100, 1000],
      [6100, 2000],
      [8100, 4000],
      [12_100, 4000],
      [16_100, 4000],
      [50_000, 100],
      [50_100, 1000],
    ]);
  });

  it("serves reads inside the chunk without reading, and a jump back or away with a small chunk", () => {
    const { read, reads } = open();
    read(5030);
    read(5000);
    read(5090, 10);
    read(4990);
    read(70_000);
    expect(reads).toEqual([
      [5000, 100],
      [4900, 100],
      [70_000, 100],
    ]);
  });

  it("keeps the last few lookup chunks, so that going back and forth between them reads nothing", () => {
    const { read, reads } = open();
    const places = Array.from({ length: KEPT_SEEK_CHUNKS }, (_, i) => 10_000 * i + 30);
    for (let round = 0; round < 3; round++) places.forEach((place) => read(place));
    // Reading on from a kept chunk, and then one lookup more than are kept.
    read(30);
    read(100);
    read(90_000);
    read(30);
    expect(reads).toEqual([
      ...places.map((place) => [place - 30, 100]),
      [100, 1000],
      [90_000, 100],
      [0, 100],
    ]);
  });

  it("gives nothing at or past the end", () => {
    const { read } = open();
    expect(read(99_990)).toBe(10);
    expect(read(100_000)).toBe(0);
    expect(read(123_456)).toBe(0);
  });
});

describe("BytesAhead", () => {
  it("fetches the pieces around each position in as few reads as they touch, which the stream then serves without waiting", async () => {
    const { bytes, reads } = recordedFile();
    const fetched: [position: number, length: number][] = [];
    const ahead = new BytesAhead({
      ...bytes,
      readLater: async (position, length) => {
        fetched.push([position, length]);
        // A read that fails is left to the library to make itself.
        if (position === 57_344) throw new Error("gone");
        return bytes.read(position, length);
      },
    });
    await ahead.fetch([9000, 5030, 60_000, 99_999, 9100]);
    reads.length = 0;
    expect(fetched).toEqual([
      [4096, 12_288],
      [57_344, 8192],
      [98_304, 1696],
    ]);
    const handle = streamHandle(bytes, ahead, { chunkBytes: 1000, seekChunkBytes: 100, maxChunkBytes: 4000 });
    const memory = new Uint8Array(64);
    const read = (position: number) => {
      const count = handle.read(memory, 0, 64, position);
      expect([...memory.subarray(0, count)], `bytes at ${position}`).toEqual(Array.from({ length: count }, (_, i) => (position + i) % 251));
    };
    [5030, 16_000, 99_990, 60_000].forEach(read);
    expect(reads).toEqual([[60_000, 100]]);
    // Once let go, the library reads for itself again.
    ahead.drop();
    read(9000);
    expect(reads).toEqual([[60_000, 100], [9000, 100]]);
  });
});
