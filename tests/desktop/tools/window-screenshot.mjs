// Takes the README's picture of the window: the real executable under Xvfb
// with openbox, its landing view once drawn, framed with a margin of the
// black screen around it. Not a test; run it by hand after a build:
//
//   node tests/desktop/tools/window-screenshot.mjs [OUT_FILE]   (default out/screenshots/window.png)

import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { orangePixels, repoRoot, startApp, startDisplay, waitFor, waitForWindow, windowImage, xprop, xwininfo } from "../lib/desktop.mjs";

const run = promisify(execFile);
const outFile = path.resolve(process.argv[2] ?? path.join(repoRoot, "out/screenshots/window.png"));
const MARGIN = 20;
mkdirSync(path.dirname(outFile), { recursive: true });

const screen = await startDisplay();
const app = startApp(screen.env);
try {
  const id = await waitForWindow(screen.env, "Cleavio");
  // Hover effects stay off with the pointer in the screen's corner.
  await run("xdotool", ["mousemove", "0", "0"], { env: screen.env });
  // Drawn once the upload button's orange shows, and settled once two shots
  // a second apart agree on it.
  const orange = async () => orangePixels((await windowImage(screen.env, id)).rgb);
  let last = 0;
  await waitFor(async () => {
    const now = await orange();
    const settled = now > 2000 && now === last;
    last = now;
    return settled;
  }, { timeoutMs: 60000, intervalMs: 1000, what: "the landing view to be drawn" });

  const [left, right, top, bottom] = /= (\d+), (\d+), (\d+), (\d+)/.exec(
    await xprop(screen.env, ["-id", id, "_NET_FRAME_EXTENTS"]))
    .slice(1).map(Number);
  const client = await xwininfo(screen.env, id);
  const width = client.width + left + right + 2 * MARGIN;
  const height = client.height + top + bottom + 2 * MARGIN;
  const crop = `${width}x${height}+${client.x - left - MARGIN}+${client.y - top - MARGIN}`;
  await run("import", ["-window", "root", "-crop", crop, "+repage", outFile], { env: screen.env });
  console.log(outFile);
} finally {
  await app.stop();
  await screen.stop();
}
