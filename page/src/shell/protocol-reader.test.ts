import { describe, expect, it } from "vitest";

import { messages } from "../model/messages";
import { streamHandle } from "../pdf/file/byte-source";
import { handedReader } from "./protocol";

describe("handedReader", () => {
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
    const bytes = handedReader(file, request);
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
    const handle = streamHandle(handedReader(file, request), null, { chunkBytes: 1000, seekChunkBytes: 100, maxChunkBytes: 4000 });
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
    expect(() => handedReader(file, request, fetchLater).read(0, 10)).toThrow(messages.fileChanged);
    await expect(handedReader(file, request, fetchLater).readLater!(0, 10)).rejects.toThrow(messages.fileChanged);
  });

  it("takes a request that fails outright as a file changed since it was opened", async () => {
    const request = () =>
      ({ open() {}, setRequestHeader() {}, send: () => { throw new DOMException("network", "NetworkError"); } }) as unknown as XMLHttpRequest;
    const fetchLater = () => Promise.reject(new TypeError("network"));
    expect(() => handedReader(file, request, fetchLater).read(0, 10)).toThrow(messages.fileChanged);
    await expect(handedReader(file, request, fetchLater).readLater!(0, 10)).rejects.toThrow(messages.fileChanged);
  });

  it("reads a range without waiting with one ranged fetch, clipped to the file", async () => {
    const asked: [string, string][] = [];
    const fetchLater = async (address: string, { headers }: { headers: Record<string, string> }) => {
      asked.push([address, headers.Range!]);
      const [, first, last] = /^bytes=(\d+)-(\d+)$/.exec(headers.Range!)!.map(Number);
      return { status: 206, arrayBuffer: async () => ranges(first!, last!).body };
    };
    const bytes = handedReader(file, shell(ranges).request, fetchLater);
    expect([...(await bytes.readLater!(4998, 10))]).toEqual([4998 % 253, 4999 % 253]);
    expect(asked).toEqual([["/handed/a%20b%2Fc", "bytes=4998-4999"]]);
  });
});
