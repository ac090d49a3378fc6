// The real executable driven through WebKitWebDriver: the page from the
// embedded table, the library's start, and the web view behaviour the shell
// adds on this platform (navigation, dropped files, downloads).

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { repoRoot, startDisplay, startDriverSession, waitFor, waitForWindow, within, xwininfo } from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const run = promisify(execFile);
const pageDir = process.env.SHEETCLEAVE_PAGE_DIR ?? path.join(repoRoot, "build");
const dragSource = process.env.SHEETCLEAVE_DRAG_SOURCE ?? path.join(repoRoot, "out/tests/sheetcleave_drag_source");

let screen;
let session;
let driver;
const driverOutput = () => session.output();

before(async () => {
  screen = await startDisplay();
  session = await startDriverSession(screen.env);
  driver = session.driver;
});

after(async () => {
  await session?.stop();
  await screen?.stop();
});

const wasmKey = () => "/assets/" + readdirSync(path.join(pageDir, "assets")).find((name) => name.endsWith(".wasm"));

test("the page from the embedded table starts MuPDF while it streams in and shows Cleavio", async () => {
  assert.equal(await driver.getCurrentUrl(), "sheetcleave://localhost/");
  const heading = await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  assert.ok(await heading.isDisplayed());
  assert.equal(await driver.getTitle(), "Cleavio");

  // The page's console reaches the driver's output under automation; prove the
  // channel works, so that the absence of the loader's fallback warning means
  // something.
  await driver.executeScript("console.warn('sheetcleave console probe')");
  await waitFor(() => driverOutput().includes("sheetcleave console probe"), { what: "the console probe on stdout" });
  assert.doesNotMatch(driverOutput(), /streaming compile failed|falling back to ArrayBuffer/i);

  // What streaming compilation needs from the origin: status 200 and the type
  // in the response headers that fetch() exposes.
  const streamed = await driver.executeAsyncScript(
    `const [key, done] = arguments;
     fetch(key).then(async (r) => {
       const type = r.headers.get("content-type");
       await WebAssembly.compileStreaming(r);
       done({ status: r.status, type, allowOrigin: r.headers.get("access-control-allow-origin") });
     }).catch((e) => done({ error: String(e) }));`,
    wasmKey(),
  );
  assert.deepEqual(streamed, { status: 200, type: "application/wasm", allowOrigin: "sheetcleave://localhost" });
});

/** Marks the current document, so that a reload or a new page shows. */
async function markPage() {
  await driver.executeScript("window.sheetcleaveMark = 'still here'");
}
async function assertPageStayed() {
  assert.equal(await driver.getCurrentUrl(), "sheetcleave://localhost/");
  assert.equal(await driver.executeScript("return window.sheetcleaveMark"), "still here");
  assert.ok(await driver.findElement(By.xpath("//h1[contains(., 'Cleavio')]")).isDisplayed());
}

test("a file:// navigation is refused and the page stays", async () => {
  await markPage();
  const target = path.join(screen.home, "scan.pdf");
  writeFileSync(target, "%PDF-1.7\n");
  // The shell ignores the navigation, so it never completes: the driver gives
  // up on it after its page-load timeout, kept short here.
  await driver.manage().setTimeouts({ pageLoad: 5000 });
  try {
    await driver.get(`file://${target}`).catch(() => {});
  } finally {
    await driver.manage().setTimeouts({ pageLoad: 300000 });
  }
  await assertPageStayed();
});

/**
 * Drags `file` from another program (the drag source helper) onto the middle
 * of the window with the real pointer, and drops it there.
 */
async function dragOntoWindow(...files) {
  await driver.executeScript(
    "window.sheetcleaveDragSeen = false; document.addEventListener('dragover', () => (window.sheetcleaveDragSeen = true))",
  );
  const helper = spawn(dragSource, files.map((file) => `file://${file}`), { env: screen.env, stdio: ["ignore", "pipe", "inherit"] });
  let helperOutput = "";
  helper.stdout.on("data", (chunk) => (helperOutput += chunk));
  try {
    await waitFor(() => helperOutput.includes("ready"), { timeoutMs: 20000, what: "the drag source window" });
    await waitForWindow(screen.env, "Cleavio");
    // The largest window of that title: WebKitGTK may keep small windows of its
    // own (such as a drag's icon) under the same name after a drop.
    const xdotool = (...args) => run("xdotool", args, { env: screen.env });
    const { stdout } = await xdotool("search", "--onlyvisible", "--name", "^Cleavio$");
    const windows = await Promise.all(stdout.split("\n").filter(Boolean).map((id) => xwininfo(screen.env, id)));
    const appWindow = windows.reduce((a, b) => (b.width * b.height > a.width * a.height ? b : a));
    const to = [appWindow.x + appWindow.width / 2, appWindow.y + appWindow.height / 2].map(Math.round);
    await xdotool("mousemove", "--sync", "100", "100");
    await xdotool("mousedown", "1");
    // GTK starts a drag once the pointer has moved past a threshold with the
    // button held, and the target hears of it only on motion after that: keep
    // moving, first until the drag has begun, then over the web view until the
    // page sees it (motion events may be merged when the machine is busy).
    let step = 0;
    await waitFor(async () => {
      step += 1;
      await xdotool("mousemove", "--sync", String(100 + (step % 20) * 4), "100");
      return helperOutput.includes("drag-begin");
    }, { timeoutMs: 20000, what: "the drag to begin" });
    for (let i = 1; i <= 5; i++) {
      await xdotool("mousemove", "--sync", ...to.map((end) => String(Math.round(100 + ((end - 100) * i) / 5))));
    }
    await waitFor(async () => {
      step += 1;
      await xdotool("mousemove", "--sync", String(to[0] + 2 + (step % 2) * 3), String(to[1]));
      return driver.executeScript("return window.sheetcleaveDragSeen");
    }, { timeoutMs: 20000, what: "the drag over the page" });
    await xdotool("mouseup", "1");
    await waitFor(() => helperOutput.includes("drag-end"), { timeoutMs: 10000, what: "the drop to finish" });
  } finally {
    helper.kill("SIGTERM");
  }
}

/** The texts of the notifications on screen now. */
const notificationTexts = () =>
  driver.executeScript("return [...document.querySelectorAll('[role=status]')].map((e) => e.textContent)");

test("PDFs dragged onto the window from another program open in the page, which stays", async () => {
  await markPage();
  const fixtures = path.join(screen.home, "fixtures");
  await run("bash", [path.join(repoRoot, "tests/browser/fixtures/make-workflow-fixtures.sh"), fixtures]);
  await dragOntoWindow(path.join(fixtures, "three-sheets.pdf"), path.join(fixtures, "one-sheet.pdf"));
  const images = await driver.wait(async () => {
    const found = await driver.findElements(By.css('[role="region"][aria-label="Pages of the chosen file"] img'));
    return found.length === 3 ? found : null;
  }, 60000);
  assert.deepEqual(await Promise.all(images.map((image) => image.getAttribute("alt"))), ["Page 1", "Page 2", "Page 3"]);
  await waitFor(async () => (await notificationTexts()).includes("Loaded successfully!"), { what: "the loaded notification" });
  // The shell hands over the files of one drop once, and the page took them: asked again, it has none.
  const dropped = () => driver.executeAsyncScript(
    `const done = arguments[0];
     fetch('/dropped-files').then(async (r) => done([r.status, r.status === 200 ? await r.json() : null]),
                                  (e) => done(String(e)))`,
  );
  assert.deepEqual(await dropped(), [404, null]);
  await assertPageStayed();
});

test("a broken file dragged onto the window is refused as a chosen one would be, and the page stays", async () => {
  await markPage();
  const target = path.join(screen.home, "dropped.pdf");
  writeFileSync(target, "%PDF-1.7\n");
  await dragOntoWindow(target);
  await waitFor(async () => (await notificationTexts()).some((text) => text.startsWith("Failed to load PDF file: ")), {
    timeoutMs: 30000,
    what: "the refusal",
  });
  // A navigation the drop might have caused leaves no trace when refused, so
  // watch for one for a while: the page must still be the same document.
  await assert.rejects(
    waitFor(async () => (await driver.executeScript("return window.sheetcleaveMark")) !== "still here", { timeoutMs: 3000, what: "a navigation" }),
    /timed out/,
  );
  await assertPageStayed();
});

test("a download is saved in Downloads under its name without replacing an existing file", async () => {
  await markPage();
  const downloads = path.join(screen.home, "Downloads");
  mkdirSync(downloads, { recursive: true });
  writeFileSync(path.join(downloads, "scan_A4.pdf"), "the user's earlier file");

  const download = (text) =>
    driver.executeScript(
      `const link = document.createElement("a");
       link.href = URL.createObjectURL(new Blob([arguments[0]], { type: "application/pdf" }));
       link.download = "scan_A4.pdf";
       document.body.append(link);
       link.click();
       link.remove();`,
      text,
    );
  const saved = (name) => {
    const file = path.join(downloads, name);
    return existsSync(file) ? readFileSync(file, "utf8") : undefined;
  };

  await download("%PDF first download");
  assert.equal(await waitFor(() => saved("scan_A4 (1).pdf"), { timeoutMs: 20000, what: "scan_A4 (1).pdf" }), "%PDF first download");
  await download("%PDF second download");
  assert.equal(await waitFor(() => saved("scan_A4 (2).pdf"), { timeoutMs: 20000, what: "scan_A4 (2).pdf" }), "%PDF second download");

  assert.equal(saved("scan_A4.pdf"), "the user's earlier file");
  assert.deepEqual(readdirSync(downloads).sort(), ["scan_A4 (1).pdf", "scan_A4 (2).pdf", "scan_A4.pdf"]);
  await assertPageStayed();
});

test("a download that cannot be written leaves no file and the page keeps working", async () => {
  await markPage();
  // A file where the downloads folder should be: the folder cannot be made.
  const downloads = path.join(screen.home, "Downloads");
  rmSync(downloads, { recursive: true, force: true });
  writeFileSync(downloads, "not a folder");
  const before = readdirSync(screen.home).sort();

  await driver.executeScript(
    `const link = document.createElement("a");
     link.href = URL.createObjectURL(new Blob(["%PDF lost"], { type: "application/pdf" }));
     link.download = "lost.pdf";
     document.body.append(link);
     link.click();
     link.remove();`,
  );
  // A failed download leaves no trace to wait for, so watch for a file for a while.
  await assert.rejects(
    waitFor(() => !arraysEqual(readdirSync(screen.home).sort(), before), { timeoutMs: 3000, what: "a new file" }),
    /timed out/,
  );
  assert.equal(readFileSync(downloads, "utf8"), "not a folder");
  await assertPageStayed();
});

const arraysEqual = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

// Last: the driver closes the window through the view, which ends the program.
test("closing the window from the driver ends the program", async () => {
  await within(driver.close(), 20000, "the window to close");
});
