// From starting the real program to its landing view painted, watched in
// screenshots of its window under Xvfb: what the user waits for.

import { execFileSync } from "node:child_process";

import { waitFor } from "../../tests/browser/lib/harness.mjs";
import { startApp, waitForWindow } from "../../tests/desktop/lib/desktop.mjs";

// Orange of the title's gradient: the landing view is painted once it shows.
const isTitleOrange = (r, g, b) => r > 230 && g > 60 && g < 160 && b < 90;

/**
 * From one xwd screenshot of the window: how many of its pixels are the
 * title's orange, and whether it is all white (the web view before its first
 * paint of the page).
 */
function windowLooks(env, id) {
  const dump = execFileSync("xwd", ["-id", id, "-silent"], { env, maxBuffer: 64 << 20 });
  const field = (index) => dump.readUInt32BE(index * 4);
  const [headerSize, height, byteOrder, bitsPerPixel, bytesPerLine] = [field(0), field(5), field(7), field(11), field(12)];
  const [redMask, greenMask, blueMask, colours] = [field(14), field(15), field(16), field(19)];
  if (bitsPerPixel !== 32) throw new Error(`xwd gave ${bitsPerPixel} bits a pixel`);
  // Each colour is eight bits somewhere in the pixel, where its mask says.
  const channel = (pixel, mask) => ((pixel & mask) >>> (31 - Math.clz32(mask & -mask))) & 0xff;
  const start = headerSize + colours * 12;
  let count = 0;
  let white = 0;
  for (let row = 0; row < height; row++) {
    for (let at = start + row * bytesPerLine, end = at + bytesPerLine; at + 4 <= end; at += 4) {
      const pixel = byteOrder === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at);
      const [r, g, b] = [channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask)];
      if (isTitleOrange(r, g, b)) count++;
      if (r === 255 && g === 255 && b === 255) white++;
    }
  }
  return { orange: count, white: white === height * (bytesPerLine / 4) };
}

/**
 * Starts the program `starts` times with `env` (on a display that is already
 * there), each time until its window shows the landing view's title, and
 * ends it. Gives every run as { window, painted, white? } in ms from the
 * start (window: the window mapped; white: first seen all white), sorted by
 * `painted`, and the longest time one screenshot took, which bounds how exact
 * the figures are.
 */
export async function timeStarts(env, starts) {
  const runs = [];
  let slowestShot = 0;
  for (let count = 0; count < starts; count++) {
    const started = performance.now();
    const app = startApp(env);
    try {
      const id = await waitForWindow(env, "Cleavio", { timeoutMs: 60000 });
      const run = { window: performance.now() - started };
      await waitFor(
        () => {
          const shot = performance.now();
          const looks = windowLooks(env, id);
          slowestShot = Math.max(slowestShot, performance.now() - shot);
          if (looks.white && run.white === undefined) run.white = shot - started;
          if (looks.orange > 200) {
            run.painted = shot - started;
            runs.push(run);
            return true;
          }
          return false;
        },
        { timeoutMs: 60000, intervalMs: 0, what: "the landing view in the window" },
      );
    } finally {
      await app.stop();
    }
  }
  return { runs: runs.sort((a, b) => a.painted - b.painted), slowestShot };
}
