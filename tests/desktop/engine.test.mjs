// The document engine in the real window: its worker and the library come
// from the application's own origin, the library compiles while it streams
// in, a scan goes the whole road, the page answers scripts at once while the
// engine opens and crops it, and the split's options reach the download.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { repoRoot, startDisplay, startDriverSession, waitFor } from "./lib/desktop.mjs";

const { By, Key, until } = requireFromPage("selenium-webdriver");
const pageDir = process.env.SHEETCLEAVE_PAGE_DIR ?? path.join(repoRoot, "build");
// Scan-like sheets of about a megabyte each: enough that opening, drawing and
// cropping keep the engine at work for a while on any machine.
const SHEETS = 12;

let work;
let screen;
let session;
let driver;

before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-engine-"));
  // One 300 dpi sheet of grainy paper, embedded anew on every page as a
  // scanner would: about a megabyte a page.
  const sheet = path.join(work, "sheet.jpg");
  execFileSync("convert", ["-size", "4961x3508", "xc:white", "+noise", "Gaussian", "-blur", "0x1", "-fill", "black",
    "-pointsize", "300", "-draw", "text 600,1800 'LEFT'", "-draw", "text 3100,1800 'RIGHT'", "-quality", "75",
    "-density", "300", sheet]);
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", path.join(work, "scan.pdf"), ...Array(SHEETS).fill(sheet)]);
  screen = await startDisplay();
  session = await startDriverSession(screen.env);
  driver = session.driver;
});

after(async () => {
  await session?.stop();
  await screen?.stop();
  rmSync(work, { recursive: true, force: true });
});

/** How long the page takes to answer a script, in milliseconds. */
async function answerTime() {
  const started = Date.now();
  await driver.executeScript("return document.title");
  return Date.now() - started;
}

/**
 * How many page previews show now, counted in the page in one step: a driver
 * search can meet a grid that is being replaced and fail on a stale element.
 */
const previewCount = () => driver.executeScript(`return document.querySelectorAll("img[alt^='Page ']").length`);

/** The texts of the notifications shown now. */
const notifications = () =>
  driver.executeScript(`return [...document.querySelectorAll('[role="status"]')].map((e) => e.textContent)`);

test("the engine's worker and the library load from the application origin, compiled while streaming", async () => {
  await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  // Workers' console messages reach the driver's output as the page's do:
  // prove it, so that the absence of the loader's fallback warning means
  // something.
  await driver.executeScript(
    `new Worker(URL.createObjectURL(new Blob(["console.warn('sheetcleave worker console probe')"], { type: "text/javascript" })))`,
  );
  await waitFor(() => session.output().includes("sheetcleave worker console probe"), {
    what: "the worker's console probe in the driver's output",
  });
  // The engine's own worker script, started as the page starts it, from the
  // application origin: its library starts (which needs the module to load
  // and compile) and it says so.
  const worker = "/assets/" + readdirSync(path.join(pageDir, "assets")).find((name) => /^engine-worker-.*\.js$/.test(name));
  const started = await driver.executeAsyncScript(
    `const [url, done] = arguments;
     const worker = new Worker(url, { type: "module" });
     worker.onerror = (event) => done({ error: event.message || "the worker did not load" });
     worker.onmessage = (event) => {
       worker.terminate();
       done({ origin: new URL(url, location.href).origin, answer: event.data });
     };
     worker.postMessage({ id: 1, method: "start", args: [], priority: 0 });`,
    worker,
  );
  assert.deepEqual(started, { origin: "sheetcleave://localhost", answer: { id: 1, ok: true, value: null } });
  assert.doesNotMatch(session.output(), /streaming compile failed|falling back to ArrayBuffer|document library/i);
});

test("a scan goes the whole road while the page keeps answering", async () => {
  const slowest = { load: 0, crop: 0 };
  const until = async (step, done) => {
    const deadline = Date.now() + 300000;
    while (!(await done())) {
      slowest[step] = Math.max(slowest[step], await answerTime());
      assert.ok(Date.now() < deadline, `${step} did not finish`);
    }
  };

  await driver.findElement(By.id("upload")).sendKeys(path.join(work, "scan.pdf"));
  await until("load", async () => (await notifications()).includes("Loaded successfully!"));
  const pages = await driver.findElements(By.xpath("//img[starts-with(@alt, 'Page ')]"));
  assert.equal(pages.length, SHEETS);
  await driver.wait(async () => driver.executeScript("return arguments[0].complete && arguments[0].naturalWidth > 0", pages[0]), 60000);

  await driver.findElement(By.xpath("//button[normalize-space()='Crop']")).click();
  await until("crop", async () => (await notifications()).includes("Cropped successfully!"));
  assert.equal((await driver.findElements(By.xpath("//img[starts-with(@alt, 'Page ')]"))).length, 3 * SHEETS);
  // Generous bounds: before the engine moved into its worker the page
  // answered only when all the work was done, half a minute and more later.
  // The web view still paints and lays out on the page's thread, and under
  // Xvfb it paints in software, so an answer can take a moment.
  assert.ok(slowest.load < 3000 && slowest.crop < 3000, `slowest answers: ${JSON.stringify(slowest)}`);

  const downloads = path.join(screen.home, "Downloads");
  await driver.findElement(By.xpath("//button[normalize-space()='Download']")).click();
  const saved = path.join(downloads, "scan_A4.pdf");
  await waitFor(() => existsSync(saved) && readdirSync(downloads).length === 1, { timeoutMs: 120000, what: "the download" });
  const chosen = readFileSync(path.join(work, "scan.pdf"));
  assert.ok(readFileSync(saved).subarray(0, chosen.length).equals(chosen), "the download begins with the chosen file");
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
  assert.match(execFileSync("pdfinfo", [saved], { encoding: "utf8" }), new RegExp(`^Pages:\\s+${2 * SHEETS}$`, "m"));
});

test("with Remove hidden content, the worker cuts the scan's pictures with its WebAssembly cut from the origin", async () => {
  // The scan of the test before, given to the file input by the driver: the
  // shell does not hold it, so the page's worker cuts every picture itself.
  await driver.findElement(By.xpath("//label[contains(., 'Remove hidden content')]//input")).click();
  const downloads = path.join(screen.home, "Downloads");
  await driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Download").click()`);
  const saved = path.join(downloads, "scan_A4 (1).pdf");
  await waitFor(() => existsSync(saved), { timeoutMs: 120000, what: "the download without hidden content" });
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
  // Each half's picture is its half of the 4961-pixel sheet and at most one
  // block of 16 pixels more: cut, not kept whole.
  const widths = execFileSync("pdfimages", ["-list", saved], { encoding: "utf8" })
    .split("\n")
    .slice(2)
    .filter((line) => line.trim() !== "")
    .map((line) => Number(line.trim().split(/\s+/)[3]));
  assert.equal(widths.length, 2 * SHEETS);
  assert.ok(widths.every((width) => width <= 2481 + 16), `picture widths ${JSON.stringify(widths)}`);
  assert.doesNotMatch(session.output(), /CompileError|RuntimeError|jpeg-cut\S*\.wasm/i);
  await driver.findElement(By.xpath("//label[contains(., 'Remove hidden content')]//input")).click();
});

/**
 * Crop, and once the halves of `sheets` sheets show, Download; gives the crop
 * box of every page of the file saved as `name`, checked with qpdf.
 */
async function cropAndDownload(sheets, name) {
  await driver.findElement(By.xpath("//button[normalize-space()='Crop']")).click();
  await waitFor(async () => (await previewCount()) === 3 * sheets, {
    what: "the halves",
  });
  const downloads = path.join(screen.home, "Downloads");
  await driver.findElement(By.xpath("//button[normalize-space()='Download']")).click();
  const saved = path.join(downloads, name);
  // The shell moves a download under its name only once it is whole.
  await waitFor(() => existsSync(saved), { timeoutMs: 60000, what: "the download" });
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
  const json = JSON.parse(execFileSync("qpdf", ["--json=2", saved], { encoding: "utf8" }));
  return json.pages.map(({ object }) => json.qpdf[1][`obj:${object}`].value["/CropBox"]);
}

test("options chosen in the window shape the download: right half first, cut 10 mm right of the middle", async () => {
  execFileSync("bash", [path.join(repoRoot, "tests/browser/fixtures/make-workflow-fixtures.sh"), work]);
  await driver.findElement(By.id("upload")).sendKeys(path.join(work, "one-sheet.pdf"));
  await waitFor(async () => (await previewCount()) === 1, {
    what: "the one sheet's preview",
  });
  await driver.findElement(By.xpath("//label[contains(., 'Reading order')]//option[normalize-space()='Right to left']")).click();
  const cut = driver.findElement(By.xpath("//label[contains(., 'Cut position (mm)')]//input"));
  await cut.click();
  // Each in a call of its own: in one call the driver keeps Control held down
  // for the keys that follow the chord.
  await cut.sendKeys(Key.chord(Key.CONTROL, "a"));
  await cut.sendKeys("10");
  await cut.sendKeys(Key.TAB);
  assert.equal(await cut.getAttribute("value"), "10");
  const boxes = await cropAndDownload(1, "one-sheet_A4.pdf");
  const at = 595.275 + (10 * 72) / 25.4;
  const expected = [[at, 0, 1190.55, 841.89], [0, 0, at, 841.89]];
  assert.ok(
    boxes.length === 2 && boxes.every((box, i) => box.every((value, j) => Math.abs(value - expected[i][j]) < 0.01)),
    `crop boxes ${JSON.stringify(boxes)}`,
  );
});

test("one sheet's cut moved with the keyboard in the window reaches the download, that sheet alone", async () => {
  // The options of the test before stay: right half first, common cut 10 mm right of the middle.
  await driver.findElement(By.id("upload")).sendKeys(path.join(work, "three-sheets.pdf"));
  const slider = await driver.wait(until.elementLocated(By.xpath("//*[@role='slider' and @aria-label='Cut position of sheet 2']")), 60000);
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].focus()", slider);
  for (const key of [Key.PAGE_DOWN, Key.PAGE_DOWN, Key.ARROW_LEFT]) await slider.sendKeys(key);
  assert.equal(await slider.getAttribute("aria-valuenow"), "-11");
  assert.equal(await slider.getText(), "-11 mm");

  const boxes = await cropAndDownload(3, "three-sheets_A4.pdf");
  // Right to left: each sheet's right half comes first, starting at its cut.
  const cuts = boxes.filter((_, page) => page % 2 === 0).map((box) => box[0]);
  const at = (mm) => 595.275 + (mm * 72) / 25.4;
  const expected = [at(10), at(-11), at(10)];
  assert.ok(cuts.length === 3 && cuts.every((cut, i) => Math.abs(cut - expected[i]) < 0.01), `cuts ${JSON.stringify(cuts)}`);
});

test("a file changed on disk after Crop: Download has the window say so and leaves nothing in Downloads", async () => {
  const changing = path.join(work, "changing.pdf");
  copyFileSync(path.join(work, "scan.pdf"), changing);
  // The previous test's notifications go first (a success stays two seconds).
  await waitFor(async () => !(await notifications()).some((text) => /successfully/.test(text)), {
    what: "earlier notifications to leave",
  });
  await driver.findElement(By.id("upload")).sendKeys(changing);
  await waitFor(async () => (await notifications()).includes("Loaded successfully!"), { timeoutMs: 60000, what: "the file to load" });
  await driver.findElement(By.xpath("//button[normalize-space()='Crop']")).click();
  await waitFor(async () => (await notifications()).includes("Cropped successfully!"), { timeoutMs: 60000, what: "the crop" });

  const downloads = path.join(screen.home, "Downloads");
  const before = existsSync(downloads) ? readdirSync(downloads).sort() : [];
  appendFileSync(changing, "\n% changed by another program\n");
  await driver.findElement(By.xpath("//button[normalize-space()='Download']")).click();
  // The window tells it as a download that failed: in its bar (read in
  // desktop.download_message) and as one line on standard error.
  await waitFor(
    () => session.output().includes("sheetcleave: could not save changing_A4.pdf: the file has changed on disk since it was opened"),
    { timeoutMs: 60000, what: "the refusal" },
  );
  assert.ok(!(await notifications()).some((text) => text.startsWith("Failed to save")), "the page says nothing of its own");
  assert.deepEqual(existsSync(downloads) ? readdirSync(downloads).sort() : [], before);
});
