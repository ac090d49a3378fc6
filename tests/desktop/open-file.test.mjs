// A PDF handed to the program from outside the page, as a file manager or a
// shell does: on the command line of the first start, and to the running
// window by a second start, which then ends without a window of its own. Run
// in a D-Bus session of its own, where the second start finds the first.

import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { appendFileSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { busNames, ownAccessibilityBus, scanFile, startApp, startDisplay, startDriverSession, waitFor, waitForWindow, within } from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const run = promisify(execFile);

let work;
let screen;
let session;
let driver;

const scan = (name, sheets) => scanFile(work, name, sheets);

const notifications = () =>
  driver.executeScript(`return [...document.querySelectorAll('[role="status"]')].map((e) => e.textContent)`);
// Counted in the page in one step: the driver's element search can meet a
// grid that is being replaced by the next file's and fail on a stale element.
const previews = () => driver.executeScript(`return document.querySelectorAll("img[alt^='Page ']").length`);
const notified = (what, match) =>
  waitFor(async () => (await notifications()).find((text) => match(text)), { timeoutMs: 90000, what }).catch(
    async (error) => {
      throw new Error(`${error.message}; showing: ${JSON.stringify(await notifications())}`);
    },
  );

let first;
let second;

before(async () => {
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "run under dbus-run-session");
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-open-"));
  first = scan("first", 2);
  second = scan("second", 3);
  screen = await startDisplay();
  // The web view asks the session bus for an accessibility bus: this session's own.
  await ownAccessibilityBus(screen.env);
  session = await startDriverSession(screen.env, { args: [first] });
  driver = session.driver;
});

after(async () => {
  await session?.stop();
  await screen?.stop();
  rmSync(work, { recursive: true, force: true });
});

/** Starts the program once more, as a second start from the desktop; gives its exit and output. */
async function startAgain(args) {
  const again = startApp(screen.env, { args });
  const { code, signal } = await within(again.exited, 60000, "the second start to end");
  return { code, signal, ...again.output };
}

const windows = async () => {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Cleavio$"], { env: screen.env })
    .catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean);
};

test("a file on the command line opens as if chosen: its previews and 'Loaded successfully!'", async () => {
  await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  await notified("Loaded successfully!", (text) => text === "Loaded successfully!");
  await waitFor(async () => (await previews()) === 2, { what: "the two sheets' previews" });
});

test("this development build is on the session bus under its own id, not the installed program's", async () => {
  // So a development window never takes an installed program's files, nor hands it its own.
  const names = await busNames(process.env.DBUS_SESSION_BUS_ADDRESS);
  assert.ok(names.includes("org.sheetcleave.sheetcleave.Devel"), names.join(" "));
  assert.ok(!names.includes("org.sheetcleave.sheetcleave"), names.join(" "));
});

test("a second start hands its file:// address to the first window and ends with status 0", async () => {
  const [windowId] = await windows();
  assert.ok(windowId, "the first window shows");
  const ended = await startAgain([pathToFileURL(second).href]);
  assert.deepEqual(ended, { code: 0, signal: null, stdout: "", stderr: "" });
  // The latest choice wins: the second file's three sheets replace the first's two.
  await waitFor(async () => (await previews()) === 3, { timeoutMs: 90000, what: "the second file's previews" });
  assert.deepEqual(await windows(), [windowId], "no second window");
});

test("a file that cannot be read gets the load failure notification, and the window stays", async () => {
  const missing = path.join(work, "missing.pdf");
  const ended = await startAgain([missing]);
  assert.deepEqual([ended.code, ended.signal], [0, null]);
  await notified("the load failure", (text) => text.startsWith("Failed to load PDF file: ") && text.includes("missing.pdf"));

  const notPdf = path.join(work, "notes.pdf");
  writeFileSync(notPdf, "plain text, no PDF at all\n");
  assert.equal((await startAgain([notPdf])).code, 0);
  // The library's own words, as for a file chosen in the page.
  await notified("the refusal of a file that is no PDF",
    (text) => text.startsWith("Failed to load PDF file: ") && !text.includes("missing.pdf"));
  // An address elsewhere is never fetched.
  assert.equal((await startAgain(["https://example.invalid/scan.pdf"])).code, 0);
  await notified("the refusal of a remote address",
    (text) => text === "Failed to load PDF file: scan.pdf: not a file on this computer");
  assert.equal((await windows()).length, 1);
  assert.equal(await driver.getCurrentUrl(), "sheetcleave://localhost/");
});

test("a second start without a file brings the window to the front and ends with status 0", async () => {
  const [windowId] = await windows();
  // Another window takes the front first.
  const other = startApp(screen.env, { binary: "xmessage", args: ["-title", "other", "in front"] });
  try {
    await waitForWindow(screen.env, "other");
    const active = async () => Number(/window id # (0x[0-9a-f]+)/.exec(
      (await run("xprop", ["-root", "_NET_ACTIVE_WINDOW"], { env: screen.env })).stdout)?.[1]);
    const ended = await startAgain([]);
    assert.deepEqual([ended.code, ended.signal, ended.stderr], [0, null, ""]);
    await waitFor(async () => (await active()) === Number(windowId), { timeoutMs: 20000, what: "the window in front" });
  } finally {
    await other.stop();
  }
});

test("minimised, the page counts as hidden, so WebKit holds its animations; restored, it runs again", async () => {
  const [windowId] = await windows();
  const visibility = () => driver.executeScript("return document.visibilityState");
  await run("xdotool", ["windowminimize", "--sync", windowId], { env: screen.env });
  await waitFor(async () => (await visibility()) === "hidden", { timeoutMs: 20000, what: "the page to be hidden" });
  await run("xdotool", ["windowactivate", "--sync", windowId], { env: screen.env });
  await waitFor(async () => (await visibility()) === "visible", { timeoutMs: 20000, what: "the page to be visible" });
});

const press = (label) => driver.findElement(By.xpath(`//button[normalize-space()='${label}']`)).click();
const drawn = () => driver.executeScript(`return document.querySelectorAll("img[alt^='Page '][src]").length`);

/** What the window's process has read so far, in bytes (its files, among others). */
async function readByWindow() {
  const [windowId] = await windows();
  const { stdout } = await run("xdotool", ["getwindowpid", windowId], { env: screen.env });
  return Number(/^rchar: (\d+)$/m.exec(readFileSync(`/proc/${stdout.trim()}/io`, "utf8"))[1]);
}

test("a large handed file is read in place: opening it and drawing the first previews reads a small part of it", async () => {
  const picture = path.join(work, "noise.jpg");
  execFileSync("convert", ["-size", "1400x990", "xc:", "+noise", "Random", "-quality", "90", picture]);
  const large = path.join(work, "large.pdf");
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", large, ...Array(120).fill(picture)]);
  const before = await readByWindow();
  assert.equal((await startAgain([large])).code, 0);
  await waitFor(async () => (await previews()) === 120, { timeoutMs: 90000, what: "the large file's previews" });
  await waitFor(async () => (await drawn()) >= 4, { timeoutMs: 90000, what: "the first pictures" });
  const read = (await readByWindow()) - before;
  // A copy of the file would read all of it.
  assert.ok(read < statSync(large).size / 3, `read ${read} bytes of a file of ${statSync(large).size}`);
});

test("a handed file changed on disk after it was opened fails Crop with our message", async () => {
  const changing = scan("changing", 2);
  assert.equal((await startAgain([changing])).code, 0);
  await waitFor(async () => (await previews()) === 2 && (await drawn()) === 2, { timeoutMs: 90000, what: "the previews" });
  appendFileSync(changing, "% appended by another program\n");
  await press("Crop");
  await notified("the refusal",
    (text) => text === "Failed to crop PDF file: the file has changed on disk since it was opened");
});

test("Download of a handed file saves the file followed by the split in Downloads", async () => {
  const kept = scan("kept", 3);
  assert.equal((await startAgain([kept])).code, 0);
  await waitFor(async () => (await previews()) === 3 && (await drawn()) === 3, { timeoutMs: 90000, what: "the previews" });
  await press("Crop");
  await notified("the crop", (text) => text === "Cropped successfully!");
  await press("Download");
  const saved = path.join(screen.home, "Downloads", "kept_A4.pdf");
  await waitFor(() => existsSync(saved), { timeoutMs: 60000, what: "the saved file" });
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
  assert.equal(execFileSync("qpdf", ["--show-npages", saved], { encoding: "utf8" }).trim(), "6");
  const original = readFileSync(kept);
  assert.deepEqual(readFileSync(saved).subarray(0, original.length), original);
});

const rowStates = () => driver.executeScript(`return [...document.querySelectorAll("[data-row-state]")].map((e) => e.textContent)`);
const rowNames = () => driver.executeScript(`return [...document.querySelectorAll(".stack-name")].map((e) => e.textContent)`);

test("several handed files make a list; a second start with two others replaces it, and Download saves both", async () => {
  const [a, b, c, d] = [scan("alpha", 2), scan("beta", 1), scan("gamma", 3), scan("delta", 2)];
  assert.equal((await startAgain([a, b])).code, 0);
  await waitFor(async () => JSON.stringify(await rowNames()) === JSON.stringify(["alpha.pdf", "beta.pdf"]), {
    timeoutMs: 90000,
    what: "the list of both files",
  });
  const ended = await startAgain([c, pathToFileURL(d).href]);
  assert.deepEqual([ended.code, ended.signal], [0, null]);
  await waitFor(async () => JSON.stringify(await rowStates()) === JSON.stringify(["Loaded", "Loaded"]), {
    timeoutMs: 90000,
    what: "the second list loaded",
  });
  assert.deepEqual(await rowNames(), ["gamma.pdf", "delta.pdf"]);
  await waitFor(async () => (await previews()) === 3, { timeoutMs: 90000, what: "the first file's previews" });

  await press("Crop");
  await waitFor(async () => (await rowStates()).every((state) => state === "Cropped"), { timeoutMs: 90000, what: "both cropped" });
  await press("Download");
  await waitFor(async () => (await rowStates()).every((state) => state.startsWith("Saved as ")), { timeoutMs: 90000, what: "both saved" });
  for (const [source, pages] of [[c, "6"], [d, "4"]]) {
    const saved = path.join(screen.home, "Downloads", path.basename(source).replace(/\.pdf$/, "_A4.pdf"));
    await waitFor(() => existsSync(saved), { timeoutMs: 60000, what: saved });
    execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
    assert.equal(execFileSync("qpdf", ["--show-npages", saved], { encoding: "utf8" }).trim(), pages);
    const original = readFileSync(source);
    assert.deepEqual(readFileSync(saved).subarray(0, original.length), original);
  }
});

test("twenty notifications at once never cover the bottom bar's button, and at most three show", async () => {
  const good = scan("crowded", 1);
  const missing = Array.from({ length: 20 }, (_, i) => path.join(work, `gone-${i + 1}.pdf`));
  // Every frame until the cards have all gone: what stands at the centre of
  // the bar's button, and how many cards show, where they end.
  await driver.executeScript(`
    const seen = (window.__crowding = { frames: 0, covered: [], mostShown: 0, belowBar: 0, done: false });
    const frame = () => {
      const button = document.querySelector(".next-band > button");
      const cards = [...document.querySelectorAll(".notification-active")]
        .filter((card) => getComputedStyle(card).visibility === "visible" && card.getBoundingClientRect().height > 0);
      if (button) {
        const r = button.getBoundingClientRect();
        const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        seen.frames++;
        if (!button.contains(at)) seen.covered.push(at?.outerHTML.slice(0, 120) ?? "nothing");
        const barTop = button.parentElement.getBoundingClientRect().top;
        seen.belowBar += cards.filter((card) => card.getBoundingClientRect().bottom > barTop).length;
      }
      seen.mostShown = Math.max(seen.mostShown, cards.length);
      if (!seen.done) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  `);
  assert.equal((await startAgain([good, ...missing])).code, 0);
  await notified("the last refusal", (text) => text.startsWith("Failed to load PDF file: ") && text.includes("gone-20.pdf"));
  await waitFor(async () => (await previews()) === 1, { timeoutMs: 90000, what: "the file's preview" });
  // A person's click reaches the button while the cards show.
  await press("Crop");
  await notified("the crop", (text) => text === "Cropped successfully!");
  await waitFor(async () => (await notifications()).length === 0, { timeoutMs: 90000, what: "every card to leave" });
  const seen = await driver.executeScript("window.__crowding.done = true; return window.__crowding");
  assert.ok(seen.frames > 0, "the bar showed while the cards did");
  assert.deepEqual(seen.covered, []);
  assert.equal(seen.belowBar, 0);
  assert.ok(seen.mostShown >= 1 && seen.mostShown <= 3, `${seen.mostShown} cards at once`);
});
