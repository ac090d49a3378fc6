// The native JPEG decoding as sheetcleave-serve answers it to the page's
// document worker (POST /native/jpeg?scale=N), and the handed-file routes,
// which only the desktop window serves. Fetched the way the worker fetches.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { startServe } from "../browser/lib/harness.mjs";

let serve;
let work;
const pictures = {};

/** A JPEG written by ImageMagick: `colorspace` gray, sRGB or cmyk, progressive when asked. */
function picture(name, colorspace, { progressive = false } = {}) {
  const file = path.join(work, `${name}.jpg`);
  execFileSync("convert", ["-size", "101x67", "gradient:red-blue", "-colorspace", colorspace,
    ...(progressive ? ["-interlace", "JPEG"] : []), "-quality", "85", file]);
  return readFileSync(file);
}

before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-jpeg-"));
  pictures.grey = picture("grey", "gray");
  pictures.rgb = picture("rgb", "sRGB");
  pictures.progressive = picture("progressive", "sRGB", { progressive: true });
  pictures.cmyk = picture("cmyk", "cmyk");
  serve = await startServe();
});

after(async () => {
  assert.equal(await serve?.stop(), 0);
  rmSync(work, { recursive: true, force: true });
});

const decode = (body, scale) =>
  fetch(new URL(`native/jpeg?scale=${scale}`, serve.baseUrl), { method: "POST", body, cache: "no-store" });

test("every kind of JPEG decodes at every scale, in its own components, rows without padding", async () => {
  const components = { grey: 1, rgb: 3, progressive: 3, cmyk: 4 };
  for (const [name, jpeg] of Object.entries(pictures)) {
    for (const scale of [1, 2, 4, 8]) {
      const response = await decode(jpeg, scale);
      const what = `${name} at 1/${scale}`;
      assert.equal(response.status, 200, `${what}: ${response.headers.get("X-Error")}`);
      const width = Number(response.headers.get("X-Image-Width"));
      const height = Number(response.headers.get("X-Image-Height"));
      assert.deepEqual([width, height], [Math.ceil(101 / scale), Math.ceil(67 / scale)], what);
      assert.equal(Number(response.headers.get("X-Image-Components")), components[name], what);
      assert.equal(response.headers.get("Content-Type"), "application/octet-stream", what);
      assert.equal(response.headers.get("Cache-Control"), "no-store", what);
      const samples = new Uint8Array(await response.arrayBuffer());
      assert.equal(samples.length, width * height * components[name], what);
    }
  }
});

test("several decodes at once each get their own answer", async () => {
  const asked = Array.from({ length: 12 }, (_, i) => [Object.keys(pictures)[i % 4], [1, 2, 4, 8][i % 4]]);
  const answers = await Promise.all(asked.map(([name, scale]) => decode(pictures[name], scale)));
  for (const [i, response] of answers.entries()) {
    const [name, scale] = asked[i];
    assert.equal(response.status, 200, name);
    assert.equal(Number(response.headers.get("X-Image-Width")), Math.ceil(101 / scale), `${name} at 1/${scale}`);
    await response.arrayBuffer();
  }
});

test("what does not decode answers 400 with the reason, what is too large 413", async () => {
  const refused = [
    ["random bytes", Buffer.from("not a JPEG at all"), 1, 400],
    ["a truncated JPEG", pictures.rgb.subarray(0, pictures.rgb.length >> 1), 1, 400],
    ["nothing", Buffer.alloc(0), 1, 400],
    ["scale 3", pictures.rgb, 3, 400],
    ["scale 16", pictures.rgb, 16, 400],
  ];
  for (const [what, body, scale, status] of refused) {
    const response = await decode(body, scale);
    assert.equal(response.status, status, what);
    assert.ok(decodeURIComponent(response.headers.get("X-Error") ?? "").length > 0, what);
    await response.arrayBuffer();
  }
  // One byte over the bound: the body is read and dropped, and refused.
  const huge = Buffer.alloc(256 * 1024 * 1024 + 1);
  const response = await decode(huge, 8);
  assert.equal(response.status, 413);
  await response.arrayBuffer();
  // The server still answers.
  assert.equal((await decode(pictures.grey, 8)).status, 200);
});

test("the routes of files handed to the window answer 404 here", async () => {
  for (const [method, route] of [["GET", "opened-files"], ["GET", "dropped-files"], ["GET", "handed/abc"],
    ["POST", "handed/abc/update"], ["GET", "handed/abc/download/def"]]) {
    const response = await fetch(new URL(route, serve.baseUrl), { method, body: method === "POST" ? "x" : undefined });
    assert.equal(response.status, 404, route);
    await response.arrayBuffer();
  }
});
