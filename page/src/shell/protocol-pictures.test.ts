import { afterEach, describe, expect, test, vi } from "vitest";
import { chosenJpegCutter, chosenJpegDecoder, handedJpegCutter, handedJpegDecoder } from "./protocol";

afterEach(() => {
  vi.unstubAllGlobals();
});

const ORIGIN = "sheetcleave://localhost/";
const FILE = { id: "a b" };
const JPEG = { at: 1200, object: 7, length: 900 };

const samples = (headers: Record<string, string>, body = new Uint8Array(2 * 3 * 3)) => () =>
  new Response(body, { status: 200, headers: { "Content-Type": "application/octet-stream", ...headers } });
const status = (code: number) => () => new Response("", { status: code });
const GOOD = { "X-Image-Width": "2", "X-Image-Height": "3", "X-Image-Components": "3" };

describe("the shell's decoder", () => {
  // [what the native side answers, what the decoder gives, whether it is asked again]
  test.each([
    ["the samples", samples(GOOD), { width: 2, height: 3, components: 3 }, true],
    ["a JPEG it cannot find or decode", status(400), null, true],
    ["a JPEG too large", status(413), null, true],
    ["a file changed on disk", status(409), null, true],
    ["samples short of the size it names", samples(GOOD, new Uint8Array(5)), null, true],
    ["no such route (a plain web server)", status(404), null, false],
    ["a page of the web server's own", samples({}), null, false],
    ["nothing (no server)", () => Promise.reject(new TypeError("Failed to fetch")), null, false],
  ])("%s", async (_name, answer, decoded, askedAgain) => {
    const fetch = vi.fn(answer as (address: URL) => Response);
    vi.stubGlobal("fetch", fetch);
    const decode = handedJpegDecoder(FILE, ORIGIN);
    const first = await decode(JPEG, 4, "own");
    expect(first && { width: first.width, height: first.height, components: first.components }).toEqual(decoded);
    expect(String(fetch.mock.calls[0]![0])).toBe(`${ORIGIN}handed/a%20b/picture?at=1200&object=7&length=900&scale=4`);
    await decode(JPEG, 2, "grey");
    if (askedAgain) expect(String(fetch.mock.calls[1]![0])).toMatch(/&scale=2&grey=1$/);
    expect(fetch).toHaveBeenCalledTimes(askedAgain ? 2 : 1);
  });
});

describe("a chosen file's decoder", () => {
  const CHOSEN = { name: "scan + notes.pdf", size: 1234, lastModified: 1765900000123 };
  const LOOKUP = `${ORIGIN}chosen-file?name=scan%20%2B%20notes.pdf&size=1234&lastModified=1765900000123`;

  test("is the handed files' decoder under the id the shell knows the file by", async () => {
    const fetch = vi.fn((address: string | URL) =>
      String(address).startsWith(`${ORIGIN}chosen-file`)
        ? new Response(JSON.stringify({ id: "c1" }), { status: 200 })
        : samples(GOOD)(),
    );
    vi.stubGlobal("fetch", fetch);
    const decode = await chosenJpegDecoder(CHOSEN, ORIGIN);
    expect(String(fetch.mock.calls[0]![0])).toBe(LOOKUP);
    expect((await decode!(JPEG, 8, "own"))?.width).toBe(2);
    expect(String(fetch.mock.calls[1]![0])).toBe(`${ORIGIN}handed/c1/picture?at=1200&object=7&length=900&scale=8`);
  });

  // [what the shell answers]
  test.each([
    ["no such file (a browser, a file the test driver gave)", status(404)],
    ["an answer without an id", () => new Response("{}", { status: 200 })],
    ["nothing (no server)", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("is none when the shell answers %s", async (_name, answer) => {
    vi.stubGlobal("fetch", vi.fn(answer as () => Response));
    expect(await chosenJpegDecoder(CHOSEN, ORIGIN)).toBeNull();
  });
});

describe("the shell's JPEG cut", () => {
  const HALF = { x0: 0, y0: 0, x1: 2480.4, y1: 3508 };
  const cut = (headers: Record<string, string>) => () => new Response(new Uint8Array([0xff, 0xd8, 0xff, 0xd9]), { status: 200, headers });

  // [what the native side answers, what the cutter gives, whether it is asked again]
  test.each([
    ["the cut", cut({ "X-Kept-Rect": "0 0 2480 3508" }), { bytes: [0xff, 0xd8, 0xff, 0xd9], kept: { x0: 0, y0: 0, x1: 2480, y1: 3508 } }, true],
    ["a picture it cannot cut losslessly", status(422), null, true],
    ["bytes that are not the picture", status(400), undefined, true],
    ["a file changed on disk", status(409), undefined, true],
    ["no such route (a plain web server)", status(404), undefined, false],
    ["a page of the web server's own", cut({}), undefined, false],
    ["nothing (no server)", () => Promise.reject(new TypeError("Failed to fetch")), undefined, false],
  ])("%s", async (_name, answer, given, askedAgain) => {
    const fetch = vi.fn(answer as (address: URL) => Response);
    vi.stubGlobal("fetch", fetch);
    const cutter = handedJpegCutter(FILE, ORIGIN);
    const first = await cutter(JPEG, HALF);
    expect(first && { bytes: Array.from(first.bytes), kept: first.kept }).toEqual(given);
    expect(String(fetch.mock.calls[0]![0])).toBe(`${ORIGIN}handed/a%20b/jpeg-cut?at=1200&object=7&length=900&x0=0&y0=0&x1=2480&y1=3508`);
    await cutter(JPEG, HALF);
    expect(fetch).toHaveBeenCalledTimes(askedAgain ? 2 : 1);
  });

  test("of a chosen file is asked under the id the shell knows the file by", async () => {
    const fetch = vi.fn((address: string | URL) =>
      String(address).includes("chosen-file") ? new Response(JSON.stringify({ id: "c1" }), { status: 200 }) : status(422)(),
    );
    vi.stubGlobal("fetch", fetch);
    const cutter = await chosenJpegCutter({ name: "scan.pdf", size: 1, lastModified: 2 }, ORIGIN);
    expect(await cutter!(JPEG, HALF)).toBeNull();
    expect(String(fetch.mock.calls[1]![0])).toMatch(/^sheetcleave:\/\/localhost\/handed\/c1\/jpeg-cut\?/);
  });
});
