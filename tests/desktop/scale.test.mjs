// GTK's whole-number display scale (GDK_SCALE) reaches the window and the
// page: the client area is 800x600 logical pixels (the page has it less the
// download messages' strip), and the page renders at the scale's device pixel
// ratio.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { startDisplay, startDriverSession, waitForWindow, xwininfo } from "./lib/desktop.mjs";

let screen;
let session;

before(async () => {
  screen = await startDisplay({ size: "3840x2160x24" });
  session = await startDriverSession({ ...screen.env, GDK_SCALE: "2" });
});

after(async () => {
  await session?.stop();
  await screen?.stop();
});

test("at scale 2 the client area is 1600x1200 device pixels and devicePixelRatio is 2", async () => {
  const client = await xwininfo(screen.env, await waitForWindow(screen.env, "Cleavio"));
  assert.deepEqual([client.width, client.height], [1600, 1200]);
  const [ratio, width, height] = await session.driver.executeScript("return [window.devicePixelRatio, innerWidth, innerHeight]");
  assert.deepEqual([ratio, width], [2, 800]);
  // The client area less the strip the download messages keep below the
  // page: a bar's height in logical pixels, as at scale 1.
  assert.ok(height < 600 && height >= 500, `the page is ${height} logical pixels high`);
});
