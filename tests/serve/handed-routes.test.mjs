// The routes of files handed to the desktop window or chosen through its
// chooser, and of downloads it takes in pieces, which only the window serves: sheetcleave-serve answers each 404,
// and a page in a browser reads and decodes the files chosen there itself.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startServe } from "../browser/lib/harness.mjs";

let serve;

before(async () => {
  serve = await startServe();
});

after(async () => {
  assert.equal(await serve?.stop(), 0);
});

test("the routes of files handed to the window answer 404 here", async () => {
  for (const [method, route] of [["GET", "handed-files"], ["GET", "dropped-files"], ["GET", "handed/abc"],
    ["POST", "handed/abc/update"], ["GET", "handed/abc/download/def"],
    ["GET", "handed/abc/picture?at=0&object=1&length=10&scale=8"],
    ["GET", "chosen-file?name=a.pdf&size=1&lastModified=0"],
    ["POST", "written"], ["POST", "written/abc"], ["GET", "written/abc/x_A4.pdf"]]) {
    const response = await fetch(new URL(route, serve.baseUrl), { method, body: method === "POST" ? "x" : undefined });
    assert.equal(response.status, 404, route);
    await response.arrayBuffer();
  }
});
