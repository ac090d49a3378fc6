import { describe, expect, it } from "vitest";

import { messages } from "../model/messages";
import { BytesAhead, KEPT_SEEK_CHUNKS, bytesAccess, handedAccess, streamHandle, type RandomAccessBytes } from "./byte-source";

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

describe("handedAccess", () => {
  const content = Uint8Array.from({ length: 5000 }, (_, i) => i % 253);
  const file = { id: "a b/c", name: "scan.pdf", size: content.length, lastModified: 1 };

  // The shell as the worker's synchronous requests meet it: each answers
  // `answer` for the range it was asked, and writes the request down.
  function shell(answer: (first: number, last: number) => { status: number; body: ArrayBuffer | null }) {
    const asked: { method: string; address: string; async: boolean; range: string | null }[] = [];
    const request = () => {
      const xhr = {
        status: 0,
        response: null as ArrayBuffer | null,
        responseType: "" as XMLHttpRequestResponseType,
        asked: { method: "", address: "", async: true, range: null as string | null },
        open(method: string, address: string | URL, async?: boolean) {
          xhr.asked = { method, address: String(address), async: async ?? true, range: null };
        },
        setRequestHeader(name: string, value: string) {
          if (name === "Range") xhr.asked.range = value;
        },
        send() {
          asked.push(xhr.asked);
          const [, first, last] = /^bytes=(\d+)-(\d+)$/.exec(xhr.asked.range ?? "")!.map(Number);
          const answered = answer(first!, last!);
          xhr.status = answered.status;
          xhr.response = xhr.responseType === "arraybuffer" ? answered.body : null;
        },
      };
      return xhr as unknown as XMLHttpRequest;
    };
    return { request, asked };
  }
  const ranges = (first: number, last: number) => ({ status: 206, body: content.slice(first, last + 1).buffer });

  it("reads each range with one synchronous ranged request, clipped to the file", () => {
    const { request, asked } = shell(ranges);
    const bytes = handedAccess(file, request);
    expect(bytes.size).toBe(5000);
    expect([...bytes.read(10, 5)]).toEqual([10, 11, 12, 13, 14]);
    expect(bytes.read(4990, 100).length).toBe(10);
    expect(bytes.read(5000, 10).length).toBe(0);
    expect(asked).toEqual([
      { method: "GET", address: "/handed/a%20b%2Fc", async: false, range: "bytes=10-14" },
      { method: "GET", address: "/handed/a%20b%2Fc", async: false, range: "bytes=4990-4999" },
    ]);
  });

  it("serves the library's stream through the same chunks as a chosen file", () => {
    const { request, asked } = shell(ranges);
    const handle = streamHandle(handedAccess(file, request), null, { chunkBytes: 1000, seekChunkBytes: 100, maxChunkBytes: 4000 });
    const memory = new Uint8Array(64);
    expect(handle.read(memory, 0, 64, 130)).toBe(64);
    expect(handle.read(memory, 0, 6, 194)).toBe(6);
    expect(asked.map((request) => request.range)).toEqual(["bytes=100-199"]);
  });

  const refusals: [name: string, status: number, body: ArrayBuffer | null][] = [
    ["the shell's answer for a file changed on disk", 409, null],
    ["the whole file where a range was asked", 200, content.buffer],
    ["a range of another length", 206, new ArrayBuffer(3)],
    ["an origin without the shell", 404, new ArrayBuffer(0)],
  ];
  it.each(refusals)("takes %s as a file changed since it was opened, waited for or not", async (_, status, body) => {
    const { request } = shell(() => ({ status, body }));
    const fetchLater = async () => ({ status, arrayBuffer: async () => body! });
    expect(() => handedAccess(file, request, fetchLater).read(0, 10)).toThrow(messages.fileChanged);
    await expect(handedAccess(file, request, fetchLater).readLater!(0, 10)).rejects.toThrow(messages.fileChanged);
  });

  it("takes a request that fails outright as a file changed since it was opened", async () => {
    const request = () =>
      ({ open() {}, setRequestHeader() {}, send: () => { throw new DOMException("network", "NetworkError"); } }) as unknown as XMLHttpRequest;
    const fetchLater = () => Promise.reject(new TypeError("network"));
    expect(() => handedAccess(file, request, fetchLater).read(0, 10)).toThrow(messages.fileChanged);
    await expect(handedAccess(file, request, fetchLater).readLater!(0, 10)).rejects.toThrow(messages.fileChanged);
  });

  it("reads a range without waiting with one ranged fetch, clipped to the file", async () => {
    const asked: [string, string][] = [];
    const fetchLater = async (address: string, { headers }: { headers: Record<string, string> }) => {
      asked.push([address, headers.Range!]);
      const [, first, last] = /^bytes=(\d+)-(\d+)$/.exec(headers.Range!)!.map(Number);
      return { status: 206, arrayBuffer: async () => ranges(first!, last!).body };
    };
    const bytes = handedAccess(file, shell(ranges).request, fetchLater);
    expect([...(await bytes.readLater!(4998, 10))]).toEqual([4998 % 253, 4999 % 253]);
    expect(asked).toEqual([["/handed/a%20b%2Fc", "bytes=4998-4999"]]);
  });
});
