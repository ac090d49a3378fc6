// The window of the real executable under Xvfb with openbox: title, size,
// placement, minimum size, icon, and how the process ends.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { repoRoot, startApp, startDisplay, waitFor, waitForWindow, within, xprop, xwininfo } from "./lib/desktop.mjs";

const run = promisify(execFile);

let screen;
let app;
let windowId;

before(async () => {
  screen = await startDisplay();
  app = startApp(screen.env);
  windowId = await waitForWindow(screen.env, "Cleavio");
});

after(async () => {
  await app?.stop();
  await screen?.stop();
});

test("the window is titled Cleavio and opens with an 800x600 client area", async () => {
  assert.match(await xprop(screen.env, ["-id", windowId, "_NET_WM_NAME"]), /= "Cleavio"/);
  const client = await xwininfo(screen.env, windowId);
  assert.deepEqual([client.width, client.height], [800, 600]);
});

test("its outer rectangle, frame included, is centred in the work area", async () => {
  // openbox publishes the frame once it has framed the window; the shell
  // places the window again at that moment, so wait for it to settle there.
  const [areaX, areaY, areaWidth, areaHeight] = (await xprop(screen.env, ["-root", "_NET_WORKAREA"]))
    .split("=")[1].split(",").slice(0, 4).map(Number);
  const place = async () => {
    const extents = /= (\d+), (\d+), (\d+), (\d+)/.exec(await xprop(screen.env, ["-id", windowId, "_NET_FRAME_EXTENTS"]));
    if (!extents) return undefined;
    const [left, right, top, bottom] = extents.slice(1).map(Number);
    const client = await xwininfo(screen.env, windowId);
    const outer = { x: client.x - left, y: client.y - top, width: client.width + left + right,
      height: client.height + top + bottom };
    const offX = Math.abs(outer.x - areaX - (areaWidth - outer.width) / 2);
    const offY = Math.abs(outer.y - areaY - (areaHeight - outer.height) / 2);
    return { outer, top, offX, offY };
  };
  const placed = await waitFor(async () => {
    const p = await place();
    return p && p.offX <= 2 && p.offY <= 2 ? p : undefined;
  }, { timeoutMs: 10000, what: "the window to be centred" }).catch(async (error) => {
    throw new Error(`${error.message}; last placement ${JSON.stringify(await place())}`);
  });
  assert.ok(placed.top > 0, "openbox gave the window a title bar, so the frame counted");
});

const isActive = async () => {
  const active = /window id # (0x[0-9a-f]+)/.exec(await xprop(screen.env, ["-root", "_NET_ACTIVE_WINDOW"]));
  return Boolean(active) && Number(active[1]) === Number(windowId);
};

test("it takes the keyboard focus when shown", async () => {
  await waitFor(isActive, { timeoutMs: 10000, what: "the window to become the active window" });
});

test("it cannot be made smaller than 375x500 and has no maximum", async () => {
  const hints = await xprop(screen.env, ["-id", windowId, "WM_NORMAL_HINTS"]);
  assert.match(hints, /program specified minimum size: 375 by 500/);
  assert.doesNotMatch(hints, /maximum size/);
});

test("it carries the 32x32 icon, pixel for pixel icons/32x32.png", async () => {
  const { stdout } = await run("xprop", ["-id", windowId, "-notype", "32c", "_NET_WM_ICON"], {
    env: screen.env, maxBuffer: 1 << 20 });
  const values = stdout.split("=")[1].split(",").map((v) => Number(v.trim()));
  assert.deepEqual(values.slice(0, 2), [32, 32]);
  assert.equal(values.length, 2 + 32 * 32, "one icon, of 32x32 only");
  // _NET_WM_ICON holds ARGB words; the file is read back as RGBA bytes.
  const convert = (await run("sh", ["-c", "command -v /usr/bin/convert || command -v convert"])).stdout.trim();
  const { stdout: rgba } = await run(convert, [path.join(repoRoot, "icons/32x32.png"), "-depth", "8", "rgba:-"], {
    encoding: "buffer", maxBuffer: 1 << 20 });
  const pixels = values.slice(2);
  for (let i = 0; i < 32 * 32; i++) {
    const argb = pixels[i] >>> 0;
    const [r, g, b, a] = rgba.subarray(i * 4, i * 4 + 4);
    assert.equal(argb, ((a << 24) | (r << 16) | (g << 8) | b) >>> 0, `pixel ${i}`);
  }
});

// Last, as it ends the process.
test("closing it with Alt+F4 ends the process with status 0", async () => {
  // openbox closes the active window on Alt+F4.
  await run("xdotool", ["windowactivate", "--sync", windowId], { env: screen.env });
  await waitFor(isActive, { timeoutMs: 10000, what: "the window to be active" });
  await run("xdotool", ["key", "--clearmodifiers", "alt+F4"], { env: screen.env });
  const { code, signal } = await within(app.exited, 60000, "the process to end after Alt+F4");
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
  assert.equal(app.output.stderr, "", "a normal end writes nothing to standard error");
});
