// Downloads in the real window as the rows tell them: two files of one name
// in one stack, saved twice. Each row must name the file the shell really
// saved (the second "exam_A4 (1).pdf"), each press of Download must write
// both files, and each file must get the permissions the user's umask gives
// a new file. On the road of files the test driver gives the input (which
// the shell does not hold: WebKit's own download of a Blob) and on the road
// of files handed by a second start (the shell's copy), and a copy that
// fails midway tells why and leaves nothing. Run in a D-Bus session of its
// own, where the second start finds the first.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { ownAccessibilityBus, scanFile, startApp, startDisplay, startDriverSession, waitFor, within } from "./lib/desktop.mjs";

const { By } = requireFromPage("selenium-webdriver");

// Neither 0644 (umask 022) nor 0600 (a temporary file's): the mode shows
// that it came from this umask. The window inherits it through the driver.
const UMASK = 0o027;
process.umask(UMASK);

let work;
let screen;
let session;
let driver;
let downloads;
const sources = {};

before(async () => {
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "run under dbus-run-session");
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-names-"));
  for (const folder of ["one", "two", "three", "four"]) {
    mkdirSync(path.join(work, folder));
    sources[folder] = scanFile(path.join(work, folder), "exam", folder === "one" || folder === "three" ? 1 : 2);
  }
  screen = await startDisplay();
  // The web view asks the session bus for an accessibility bus: this session's own.
  await ownAccessibilityBus(screen.env);
  downloads = path.join(screen.home, "Downloads");
  session = await startDriverSession(screen.env);
  driver = session.driver;
  await driver.wait(async () => (await driver.getCurrentUrl()).startsWith("sheetcleave://"), 90000);
  await driver.wait(async () => (await driver.findElements(By.id("upload"))).length > 0, 90000);
});

after(async () => {
  await session?.stop();
  await screen?.stop();
  rmSync(work, { recursive: true, force: true });
});

const rowStates = () => driver.executeScript(`return [...document.querySelectorAll("[data-row-state]")].map((e) => e.textContent)`);
const press = (label) => driver.findElement(By.xpath(`//button[normalize-space()='${label}']`)).click();
const saved = () => (existsSync(downloads) ? readdirSync(downloads) : []).filter((name) => !name.startsWith(".")).sort();
const waitForRows = (what, match) =>
  waitFor(async () => {
    const states = await rowStates();
    return states.length === 2 && states.every(match) ? states : null;
  }, { timeoutMs: 90000, what }).catch(async (error) => {
    throw new Error(`${error.message}; rows: ${JSON.stringify(await rowStates())}`);
  });

/** Download pressed once more: gives the rows' names, once both say they are saved and differ from `before`. */
async function download(before) {
  await press("Download");
  const states = await waitForRows("both files saved", (state) => state.startsWith("Saved as ") && !before.includes(state));
  return states.map((state) => state.slice("Saved as ".length));
}

async function savesTwiceAsTheRowsSay(stack) {
  await waitForRows("both files loaded", (state) => state === "Loaded");
  await press("Crop");
  await waitForRows("both files cropped", (state) => state === "Cropped");
  const existing = saved();
  const first = await download([]);
  const second = await download(first.map((name) => `Saved as ${name}`));
  const written = saved().filter((name) => !existing.includes(name));
  assert.equal(new Set([...first, ...second]).size, 4, `four names: ${JSON.stringify([first, second])}`);
  assert.deepEqual([...first, ...second].sort(), written, "the rows name the files written, each press both");
  for (const [i, name] of [...first, ...second].entries()) {
    const file = path.join(downloads, name);
    assert.equal(statSync(file).mode & 0o777, 0o666 & ~UMASK, `${name}'s mode`);
    const original = readFileSync(stack[i % 2]);
    assert.deepEqual(readFileSync(file).subarray(0, original.length), original, `${name} starts with its own file`);
  }
}

test("files the driver gives the input: each row names its file, and each Download writes both", async () => {
  await driver.findElement(By.id("upload")).sendKeys([sources.one, sources.two].join("\n"));
  await savesTwiceAsTheRowsSay([sources.one, sources.two]);
  assert.deepEqual(saved().slice(0, 4), ["exam_A4 (1).pdf", "exam_A4 (2).pdf", "exam_A4 (3).pdf", "exam_A4.pdf"]);
});

test("files handed by a second start: the shell's copies are named as the rows say", async () => {
  const handing = startApp(screen.env, { args: [sources.three, sources.four] });
  assert.equal((await within(handing.exited, 60000, "the start that hands the files")).code, 0);
  await waitFor(async () => (await rowStates()).join() === "Loaded,Loaded", { timeoutMs: 90000, what: "the handed files" });
  await savesTwiceAsTheRowsSay([sources.three, sources.four]);
  assert.equal(saved().length, 8);
});

test("a copy that fails midway (a full disk) marks the rows with why and leaves no file", async (t) => {
  // A file system of one 4 KiB page over Downloads: each copy fails partway.
  mkdirSync(downloads, { recursive: true });
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=4k", "tmpfs", downloads], { stdio: "ignore" });
  } catch {
    t.skip("no small file system can be mounted over Downloads here (needs root)");
    return;
  }
  try {
    const handing = startApp(screen.env, { args: [sources.one, sources.two] });
    assert.equal((await within(handing.exited, 60000, "the start that hands the files")).code, 0);
    await waitFor(async () => (await rowStates()).join() === "Loaded,Loaded", { timeoutMs: 90000, what: "the handed files" });
    await press("Crop");
    await waitForRows("both files cropped", (state) => state === "Cropped");
    await press("Download");
    const states = await waitForRows("both files failed", (state) => state.startsWith("Failed to save PDF file: "));
    for (const state of states) assert.equal(state, "Failed to save PDF file: cannot write in ~/Downloads: No space left on device");
    assert.ok(session.output().includes("sheetcleave: could not save exam_A4.pdf: cannot write in ~/Downloads: No space left on device"));
    assert.deepEqual(readdirSync(downloads), [], "no partial or hidden file is left");
  } finally {
    execFileSync("umount", [downloads]);
  }
});
