import { afterEach, describe, expect, test, vi } from "vitest";
import { nativeJpegDecoder } from "./jpeg-decoder";

afterEach(() => {
  vi.unstubAllGlobals();
});

const ADDRESS = "http://127.0.0.1:9/native/jpeg";
const JPEG = Uint8Array.from([0xff, 0xd8, 0xff, 0xd9]);

const samples = (headers: Record<string, string>, body = new Uint8Array(2 * 3 * 3)) => () =>
  new Response(body, { status: 200, headers: { "Content-Type": "application/octet-stream", ...headers } });
const status = (code: number) => () => new Response("", { status: code });
const GOOD = { "X-Image-Width": "2", "X-Image-Height": "3", "X-Image-Components": "3" };

describe("the native decoder", () => {
  // [what the native side answers, what the decoder gives, whether it is asked again]
  test.each([
    ["the samples", samples(GOOD), { width: 2, height: 3, components: 3 }, true],
    ["a JPEG it cannot decode", status(400), null, true],
    ["a JPEG too large", status(413), null, true],
    ["samples short of the size it names", samples(GOOD, new Uint8Array(5)), null, true],
    ["no such route (a plain web server)", status(404), null, false],
    ["a page of the web server's own", samples({}), null, false],
    ["nothing (no server)", () => Promise.reject(new TypeError("Failed to fetch")), null, false],
  ])("%s", async (_name, answer, decoded, askedAgain) => {
    const fetch = vi.fn(answer as (address: URL) => Response);
    vi.stubGlobal("fetch", fetch);
    const decode = nativeJpegDecoder(ADDRESS);
    const first = await decode(JPEG, 4);
    expect(first && { width: first.width, height: first.height, components: first.components }).toEqual(decoded);
    expect(String(fetch.mock.calls[0]![0])).toBe(`${ADDRESS}?scale=4`);
    await decode(JPEG, 2);
    expect(fetch).toHaveBeenCalledTimes(askedAgain ? 2 : 1);
  });
});
