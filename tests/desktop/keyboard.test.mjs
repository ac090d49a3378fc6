// The whole road with the keyboard alone, in the real window and its own file
// chooser, as a person who uses no pointer goes it: Control+O and the choose
// button open the chooser, the path is typed, then the options, a sheet's cut
// line, Crop and Download are reached with Tab and pressed with keys. Nothing
// but keys goes in (no driver: under WebKit's automation the page's chooser
// is never shown); what comes out is watched on the screen and on disk.

import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { orangePixels, scanFile, startApp, startDisplay, waitFor, waitForWindow, windowImage } from "./lib/desktop.mjs";

const run = promisify(execFile);

let work;
let screen;
let app;
let windowId;

before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-keyboard-"));
  screen = await startDisplay();
  app = startApp(screen.env);
  windowId = await waitForWindow(screen.env, "Cleavio", { timeoutMs: 60000 });
});

after(async () => {
  await app?.stop();
  await screen?.stop();
  rmSync(work, { recursive: true, force: true });
});

/** Presses keys, one after another, in the window that has the keyboard. */
const keys = (...names) => run("xdotool", ["key", "--delay", "40", ...names], { env: screen.env });
const type = (text) => run("xdotool", ["type", "--delay", "20", text], { env: screen.env });

const chooserWindows = async () => {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Choose (PDF Files|a PDF File)$"], {
    env: screen.env,
  }).catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean);
};

/** The orange of the bottom bar's button: none until a file is loaded, more for "Download" than for "Crop". */
async function barOrange() {
  const { width, height, rgb } = await windowImage(screen.env, windowId);
  const bar = 80;
  return orangePixels(rgb.subarray((height - bar) * width * 3));
}

test("choose, an option, a cut line, Crop and Download, with keys alone", async () => {
  const scan = scanFile(work, "scan", 2);
  // The landing view painted: its title and button are orange.
  await waitFor(async () => orangePixels((await windowImage(screen.env, windowId)).rgb) > 2000, {
    timeoutMs: 60000,
    what: "the landing view",
  });

  // Control+O opens the chooser from anywhere; Escape closes it.
  await keys("ctrl+o");
  await waitFor(async () => (await chooserWindows()).length === 1, { timeoutMs: 20000, what: "the chooser" });
  await keys("Escape");
  await waitFor(async () => (await chooserWindows()).length === 0, { timeoutMs: 20000, what: "the chooser to close" });

  // The choose button is the first Tab stop; Return opens the chooser, where the path is typed.
  await keys("Tab", "Return");
  await waitFor(async () => (await chooserWindows()).length === 1, { timeoutMs: 20000, what: "the chooser again" });
  await keys("ctrl+l");
  await type(scan);
  await keys("Return");
  await waitFor(async () => (await chooserWindows()).length === 0, { timeoutMs: 20000, what: "the chooser to close" });
  const crop = await waitFor(barOrange, { timeoutMs: 90000, what: "Crop in the bottom bar" });

  // Focus is on Crop now. Back past the sheet's "Keep this sheet whole" box to its
  // cut line: 3 mm to the right; back past "Find the cut", "Straighten pages"
  // and "Leave out blank pages" to "Remove hidden content": ticked.
  await keys("shift+Tab", "shift+Tab", "Right", "Right", "Right", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space");
  // Forward again to Crop, and press it; focus then goes to Download.
  await keys("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return");
  await waitFor(async () => (await barOrange()) > crop * 1.2, { timeoutMs: 90000, what: "Download in the bottom bar" });
  await keys("Return");

  const saved = path.join(screen.home, "Downloads", "scan_A4.pdf");
  await waitFor(() => existsSync(saved), { timeoutMs: 90000, what: "the saved file" });
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
  const info = execFileSync("pdfinfo", ["-f", "1", "-l", "4", saved], { encoding: "utf8" });
  const widths = [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x/gm)].map((match) => Number(match[1]));
  // A3 landscape is 1190.55 pt across: the first sheet's cut moved 3 mm (8.50 pt)
  // to the right, the second's in the middle.
  assert.deepEqual(widths.map(Math.round), [595.28 + 8.5, 595.28 - 8.5, 595.28, 595.28].map(Math.round));
  // Written whole, as Remove hidden content writes: not the chosen file with an update after it.
  const original = readFileSync(scan);
  assert.notDeepEqual(readFileSync(saved).subarray(0, original.length), original);
});
