// How the page takes large A3 scans (300 dpi JPEG pages of about 1.1 MB each),
// in Chromium and in the real window (WebKitGTK through WebKitWebDriver) on
// three roads of the file into it: chosen as a person does (the pointer on
// "Upload PDF File", the shell's GTK file dialog, the path typed; the shell
// then holds the file), given to the input by WebDriver (the page alone reads
// it, as in a browser), and handed as `sheetcleave FILE` (a second start). Each takes
// two roads with the file, in one session: the plain road (choose, Crop as
// soon as "Loaded successfully!" shows, Download as soon as "Cropped
// successfully!" does), then, the file chosen again, the road with the cuts
// found first (a jump to the middle of the grid, "Find the cut on each
// sheet", Crop, Download, each once the page is quiet), and between them the
// plain road paced as a person goes (Download pressed half a second after
// "Cropped successfully!") and the road with "Remove hidden content" ticked
// (the file chosen again, Crop and Download pressed as on the plain road,
// the file written whole in pieces).
// For each size, browser and road it measures
//
//   - from choosing the file to the first page's picture on screen, to every
//     preview on screen drawn, and to "Loaded successfully!"; and from a jump
//     to the middle of the grid to every preview there drawn;
//   - from ticking "Find the cut on each sheet" to every sheet's answer in
//     (the options row stops saying how far it has come), printed as a line
//     of its own below the table;
//   - from pressing Crop to "Cropped successfully!";
//   - from pressing Download to the whole file on disk, and that time over
//     `mutool poster -x 2` and over a plain copy of the file (synced to disk),
//     both timed in the same run; how long the split took to save (until the
//     page clicks the download's link); and how the file was saved: after the
//     chosen file's own bytes, or written whole in the library;
//   - the longest time the page's main thread did not run a 10 ms timer,
//     during start-up and each step (WebKit has no long-task API);
//   - the resident memory of the browser's (the program's) whole process tree
//     with nothing but a one-page file open, and its peak above that over all
//     roads, also over the file's size; for the road with hidden content
//     removed and for finding the cuts, its own peak above that idle figure;
//     in the window, each of those also by process (the shell, the web
//     process, the network process);
//   - for the real window, from starting the program to its landing view
//     painted, seen in screenshots of the window.
//
// A one-page file is opened first, so the library has started before the
// timed file is chosen. Start-up's gaps include that file.
//
// It prints one markdown table with the goals beside the figures, and fails
// only when a run breaks, never on a figure.
//
//   node bench/browser/large-files.mjs [PAGES...]       (default: 60 200 600 2000)
//   BENCH_WHERE="chromium person window handed" chooses the roads (all by
//   default): "person" the window's own chooser, "window" the file given to
//   the input by WebDriver, "handed" `sheetcleave FILE`;
//   BENCH_ROADS="plain hidden" leaves out the paced road and the one with the
//   cuts found first, "plain cuts" the paced one and the one with hidden
//   content removed (the plain road always runs).

import { execFileSync, spawnSync } from "node:child_process";
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, readSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { openPage, requireFromPage, waitFor } from "../../tests/browser/lib/harness.mjs";
import { memorySampler } from "../lib/memory.mjs";
import { timeStarts } from "../lib/window-start.mjs";
import { startDisplay } from "../../tests/desktop/lib/desktop.mjs";
import { openWindow } from "../lib/window-session.mjs";
import { personChooser } from "../lib/person-chooser.mjs";
import { openInspectedWindow } from "../lib/inspected-window.mjs";

const { By } = requireFromPage("selenium-webdriver");

const sizes = process.argv.slice(2).map(Number).filter(Boolean);
const pageCounts = sizes.length ? sizes : [60, 200, 600, 2000];
const where = (process.env.BENCH_WHERE ?? "chromium person window handed").split(/\s+/).filter(Boolean);
const roads = (process.env.BENCH_ROADS ?? "plain paced hidden cuts").split(/\s+/).filter(Boolean);
const work = mkdtempSync(path.join(tmpdir(), "sheetcleave-large-"));

// How long after "Cropped successfully!" the paced road presses Download: a
// person's reaction, not a machine's.
const PACED_DOWNLOAD_MS = 500;
// Long enough for the slowest step of the largest scan on a busy machine.
const STEP_TIMEOUT_MS = 30 * 60 * 1000;
// The page counts as settled after this long without a gap over 50 ms (noted
// by the page itself); each step is measured until then, so what the page does
// right after a notification counts for that step.
const QUIET_MS = 1500;
const SETTLE_TIMEOUT_MS = 60000;
const STARTS = 3;

const MB = 1e6;
const seconds = (ms) => (ms === undefined || Number.isNaN(ms) ? "-" : `${(ms / 1000).toFixed(ms < 10000 ? 2 : 1)} s`);
const gapText = (ms) => (ms === undefined ? "-" : ms >= 1000 ? `${(ms / 1000).toFixed(1)} s` : `${Math.round(ms)} ms`);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
// BENCH_VERBOSE=1 says each step as it starts, on standard error.
const trace = (what) => process.env.BENCH_VERBOSE && console.error(`${new Date().toISOString()} ${what}`);

function makeScan(pages) {
  const jpeg = path.join(work, "sheet.jpg");
  if (!existsSync(jpeg)) {
    // Grain compresses like a real scan: about 1.1 MB a page at this quality.
    execFileSync("convert", ["-size", "4961x3508", "xc:white", "+noise", "Gaussian", "-blur", "0x1",
      "-fill", "black", "-pointsize", "300", "-draw", "text 600,1800 'LEFT'", "-draw", "text 3100,1800 'RIGHT'",
      "-quality", "80", "-density", "300", jpeg]);
  }
  // The one picture is embedded anew for every page, as a scanner would.
  const file = path.join(work, `scan-${pages}.pdf`);
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", file, ...Array(pages).fill(jpeg)]);
  const warmUp = path.join(work, "warm-up.pdf");
  if (!existsSync(warmUp)) execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", warmUp, jpeg]);
  return { file, warmUp };
}

/** The median of three timed runs of `mutool poster -x 2` on the file, in ms. */
function timeMutool(file) {
  const out = path.join(work, "poster.pdf");
  const times = [];
  for (let run = 0; run < 3; run++) {
    const started = performance.now();
    const result = spawnSync("mutool", ["poster", "-x", "2", file, out], { stdio: ["ignore", "ignore", "pipe"] });
    if (result.status !== 0) throw new Error(`mutool poster failed: ${result.stderr}`);
    times.push(performance.now() - started);
    rmSync(out, { force: true });
  }
  return times.sort((a, b) => a - b)[1];
}

/** The median of three plain copies of the file, each synced to disk, in ms. */
function timeCopy(file) {
  const out = path.join(work, "copy.pdf");
  const times = [];
  for (let run = 0; run < 3; run++) {
    const started = performance.now();
    execFileSync("cp", [file, out]);
    execFileSync("sync", [out]);
    times.push(performance.now() - started);
    rmSync(out, { force: true });
  }
  return times.sort((a, b) => a - b)[1];
}

/** Whether `output` begins with the whole of `input`: the split was saved after the file's own bytes. */
function savedAfterFile(input, output) {
  const size = statSync(input).size;
  if (statSync(output).size < size) return false;
  const [a, b] = [input, output].map((file) => openSync(file, "r"));
  try {
    const [x, y] = [Buffer.alloc(1 << 22), Buffer.alloc(1 << 22)];
    for (let at = 0; at < size; at += x.length) {
      const length = Math.min(x.length, size - at);
      readSync(a, x, 0, length, at);
      readSync(b, y, 0, length, at);
      if (!x.subarray(0, length).equals(y.subarray(0, length))) return false;
    }
    return true;
  } finally {
    [a, b].forEach((fd) => closeSync(fd));
  }
}

// Runs in the page, before its own script where the browser allows it. A
// 10 ms timer notes every time it fires late (the page's main thread was busy),
// as [start of the gap, how late] in the clock of Date.now(); notifications,
// the first load of each picture labelled "Page 1" (at the next frame after
// it, when it is on screen), and the user's presses are noted with their time.
function instrument() {
  if (window.__bench) return;
  const now = () => performance.timeOrigin + performance.now();
  // pressOn: buttons to press, in turn, each once its notification shows
  // (and, with `after`, that many ms later).
  const bench = (window.__bench = { gaps: [], shown: [], pictures: [], pressed: [], pressOn: [], lastFired: now(), lastGapEnd: now() });
  setInterval(() => {
    const at = now();
    const late = at - bench.lastFired - 10;
    if (late > 20) bench.gaps.push([bench.lastFired, late]);
    if (late > 50) bench.lastGapEnd = at;
    bench.lastFired = at;
  }, 10);
  // A notification may change its text in place (loading, then loaded).
  const texts = new WeakMap();
  const scan = () => {
    for (const element of document.querySelectorAll('[role="status"]')) {
      const text = element.textContent;
      if (texts.get(element) !== text) bench.shown.push([text, now()]);
      texts.set(element, text);
    }
    // Finding the cuts is done when the row no longer says how far it has come.
    const finding = document.querySelector(".finding-cuts") !== null;
    if (bench.finding && !finding) bench.pressed.push(["cuts found", now()]);
    bench.finding = finding;
    // The next button to press, once its notification has shown and the button is there to press.
    const next = bench.pressOn[0];
    const seen = next && bench.shown.find(([shown, at]) => shown === next.text && at >= next.armed);
    const wait = seen ? seen[1] + (next.after ?? 0) - now() : 0;
    if (seen && wait > 0) next.timer ??= setTimeout(scan, wait);
    else if (seen) {
      const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === next.button && !b.disabled);
      if (button) {
        bench.pressOn.shift();
        button.click();
      }
    }
  };
  const observe = () =>
    new MutationObserver(scan).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["disabled"] });
  if (document.body) observe();
  else document.addEventListener("DOMContentLoaded", observe);
  // When asked, notes the first frame at which every preview of the chosen
  // file's grid that is in the viewport has its picture decoded.
  bench.allOnScreen = [];
  // Previews of a file shown before the watch began (a handed file replaces
  // them only once it arrives) do not count.
  bench.watch = ({ fresh = true } = {}) => {
    const grid = () => document.querySelector('[aria-label="Pages of the chosen file"]');
    const before = new Set(fresh ? grid()?.querySelectorAll("[data-page]") ?? [] : []);
    const check = () => {
      const inView = [...(grid()?.querySelectorAll("[data-page]") ?? [])].filter((element) => {
        if (before.has(element)) return false;
        const box = element.getBoundingClientRect();
        return box.bottom > 0 && box.top < innerHeight && box.right > 0 && box.left < innerWidth;
      });
      const drawn = inView.length > 0 && inView.every((element) => element.tagName !== "IMG" || (element.complete && element.naturalWidth > 0));
      if (drawn) bench.allOnScreen.push(now());
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  };
  document.addEventListener(
    "change",
    (event) => {
      if (event.target.id === "upload") bench.watch();
    },
    true,
  );
  document.addEventListener(
    "load",
    (event) => {
      const image = event.target;
      if (image.tagName === "IMG" && image.alt === "Page 1" && image.naturalWidth > 0) {
        requestAnimationFrame(() => bench.pictures.push(now()));
      }
    },
    true,
  );
  document.addEventListener(
    "change",
    (event) => {
      // On the person's road the choice is timed from Enter in the dialog.
      if (event.target.id === "upload" && !bench.choicesTimedOutside) bench.pressed.push(["choose", now()]);
      if (event.target.id === "upload") bench.pressed.push(["input changed", now()]);
      if (event.target.closest?.("label")?.textContent.includes("Find the cut on each sheet")) bench.pressed.push(["find cuts", now()]);
    },
    true,
  );
  // The download's link, clicked once the split is saved: what comes after is the browser's copy.
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.href) bench.pressed.push(["download link", now()]);
    return click.call(this);
  };
  document.addEventListener(
    "click",
    (event) => {
      const text = event.target.closest?.("button")?.textContent?.trim();
      if (text) bench.pressed.push([text, now()]);
    },
    true,
  );
}

const READ_STATE = `const b = window.__bench;
  return b && { shown: b.shown, pictures: b.pictures, pressed: b.pressed, gaps: b.gaps, allOnScreen: b.allOnScreen,
    quietFor: performance.timeOrigin + performance.now() - b.lastGapEnd,
    firedAgo: performance.timeOrigin + performance.now() - b.lastFired,
    visibility: document.visibilityState };`;

const failureOf = (state) => state.shown.find(([text]) => text.startsWith("Failed"))?.[0];
/** When `text` was first shown at or after `since`. */
const shownAfter = (state, text, since) => state.shown.find(([shown, at]) => shown === text && at >= since)?.[1];

/**
 * One browser's two roads with the file. `browser` gives `state()` (the
 * page's notes), `memory()` (its process tree's now), `choose(file)`,
 * `press(name)` and `download()` (a promise of the saved file's path and when
 * it was complete). A one-page file is opened first, so that the library has
 * started (in its worker, where nothing of the page can see it) before the
 * large file is chosen. Then the plain road, as most people go: choose, Crop
 * as soon as "Loaded successfully!" shows, Download as soon as "Cropped
 * successfully!" does; then the file chosen again for the road with the cuts
 * found first: a jump to the middle of the grid, "Find the cut on each
 * sheet", Crop and Download, each once the page is quiet. The figures of the
 * plain road go in `result.plain`, the other's in `result` itself.
 */
async function road(browser, { file, warmUp }, result) {
  const settle = async (what) =>
    waitFor(async () => {
      const state = await browser.state();
      return state.quietFor > QUIET_MS && state.firedAgo < 500 && state;
    }, { timeoutMs: SETTLE_TIMEOUT_MS, intervalMs: 100, what: `the page to be quiet after ${what}` }).catch(() => {
      result.notes.push(`never quiet for ${QUIET_MS} ms after ${what}`);
    });
  const until = (what, predicate) =>
    waitFor(async () => {
      const state = await browser.state();
      const failure = failureOf(state);
      if (failure) throw new Error(failure);
      return predicate(state) && state;
    }, { timeoutMs: STEP_TIMEOUT_MS, intervalMs: 100, what });
  const presses = (state, name) => state.pressed.filter(([n]) => n === name).map(([, at]) => at);
  /** When `name` was first pressed at or after `since`. */
  const pressedAfter = (state, name, since) => presses(state, name).find((at) => at >= since);
  const longestGaps = (state, windows) =>
    Object.fromEntries(
      Object.entries(windows).map(([step, [from, to]]) => [
        step,
        state.gaps.filter(([at]) => at >= from && at < to).reduce((longest, [, late]) => Math.max(longest, late), 0),
      ]),
    );
  const chooseAndLoad = async (pdf, nth) => {
    trace(`choosing ${path.basename(pdf)}`);
    await browser.choose(pdf);
    trace("chosen");
    const state = await until(`the first picture and Loaded successfully! of ${path.basename(pdf)}`, (s) => {
      const chosen = presses(s, "choose")[nth];
      return chosen && shownAfter(s, "Loaded successfully!", chosen) && s.pictures.some((t) => t >= chosen);
    });
    const chosen = presses(state, "choose")[nth];
    trace("loaded");
    const drawn = await until("every preview on screen drawn", (s) => s.allOnScreen.some((t) => t >= chosen));
    return { chosen, firstPicture: state.pictures.find((t) => t >= chosen) - chosen,
      inputChanged: pressedAfter(state, "input changed", chosen - 1) - chosen,
      dialogClosed: pressedAfter(state, "dialog closed", chosen - 1) - chosen,
      loaded: shownAfter(state, "Loaded successfully!", chosen) - chosen,
      onScreen: drawn.allOnScreen.find((t) => t >= chosen) - chosen };
  };
  const crop = async (since) => {
    await browser.press("Crop");
    const state = await until("Cropped successfully!", (s) => pressedAfter(s, "Crop", since) && shownAfter(s, "Cropped successfully!", pressedAfter(s, "Crop", since)));
    const pressed = pressedAfter(state, "Crop", since);
    return { pressed, cropped: shownAfter(state, "Cropped successfully!", pressed) - pressed };
  };
  const download = async (since, figures) => {
    const saved = browser.download();
    await browser.press("Download");
    // A save that fails shows its notification and writes no file.
    let saving = true;
    const failed = until("a failed save", () => !saving).catch((error) => ({ error }));
    const first = await Promise.race([saved, failed]);
    saving = false;
    if (first.error) throw first.error;
    const state = await browser.state();
    const pressed = pressedAfter(state, "Download", since);
    figures.downloaded = first.completeAt - pressed;
    figures.downloadSaved = pressedAfter(state, "download link", pressed) - pressed;
    figures.outputBytes = statSync(first.path).size;
    figures.saving = savedAfterFile(file, first.path) ? "after the file" : "whole";
    rmSync(first.path, { force: true });
    return pressed;
  };

  await chooseAndLoad(warmUp, 0);
  await settle("start-up");
  let state = await browser.state();
  if (state.visibility !== "visible") result.notes.push(`page ${state.visibility}`);
  const startWindow = [0, Date.now()];

  // What the browser holds before the large file, to tell its own share.
  result.baselineBytes = browser.memory();
  result.baselineParts = browser.memoryParts?.();
  // The web process's WebAssembly memories (the library's heap), at each road's end.
  const heap = (when) => browser.heapNow && ((result.heap ??= {})[when] = browser.heapNow());
  heap("idle");

  // The file chosen (its `nth` choice), Crop and Download each pressed by
  // the page itself the moment the notification before it shows; the
  // figures go in `figures`, the longest gaps of each step from `since`.
  // With `downloadAfter`, Download is pressed that many ms after "Cropped successfully!".
  const pressedRoad = async (nth, figures, what, since, downloadAfter = 0) => {
    await browser.run(`const b = window.__bench; const armed = performance.timeOrigin + performance.now();
      b.pressOn.push({ text: "Loaded successfully!", button: "Crop", armed }, { text: "Cropped successfully!", button: "Download", armed, after: ${downloadAfter} });`);
    const saved = browser.download();
    const loading = await chooseAndLoad(file, nth);
    Object.assign(figures, { firstPicture: loading.firstPicture, loaded: loading.loaded, onScreen: loading.onScreen, inputChanged: loading.inputChanged, dialogClosed: loading.dialogClosed });
    trace("waiting for the download");
    const first = await saved;
    trace("downloaded");
    state = await browser.state();
    const cropPressed = pressedAfter(state, "Crop", loading.chosen);
    const downloadPressed = pressedAfter(state, "Download", loading.chosen);
    figures.cropped = shownAfter(state, "Cropped successfully!", cropPressed) - cropPressed;
    figures.downloaded = first.completeAt - downloadPressed;
    figures.downloadSaved = pressedAfter(state, "download link", downloadPressed) - downloadPressed;
    figures.outputBytes = statSync(first.path).size;
    figures.saving = savedAfterFile(file, first.path) ? "after the file" : "whole";
    rmSync(first.path, { force: true });
    await settle(what);
    figures.gaps = longestGaps(await browser.state(), {
      ...since,
      load: [loading.chosen, cropPressed],
      crop: [cropPressed, downloadPressed],
      download: [downloadPressed, Date.now()],
    });
  };

  // The plain road: every step as soon as the one before it is done.
  result.plain = {};
  await pressedRoad(1, result.plain, "the plain road's download", { start: startWindow });
  heap("plain");

  // How many times a file was chosen: the warm-up and the plain road's.
  let chooses = 2;
  if (roads.includes("paced")) {
    // The plain road again, the file chosen anew, Download pressed as a person would.
    result.paced = {};
    await pressedRoad(chooses++, result.paced, "the paced road's download", {}, PACED_DOWNLOAD_MS);
  }
  if (roads.includes("hidden")) {
    // With "Remove hidden content" ticked, the file chosen anew, Crop and
    // Download pressed as on the plain road. Its memory is its own peak above
    // the idle window with the one-page file.
    result.hidden = {};
    browser.restartMemory();
    await browser.tick("Remove hidden content");
    await pressedRoad(chooses++, result.hidden, "the download with hidden content removed", {});
    result.hidden.peakBytes = browser.peakSinceRestart();
    result.hidden.parts = browser.stretchParts?.();
    result.hidden.ownPeaks = browser.stretchPeaks?.();
    heap("hidden");
    // The roads after it save as the plain split does.
    await browser.tick("Remove hidden content");
  }

  if (!roads.includes("cuts")) return;
  // The road with the cuts found first, the file chosen anew.
  const { chosen, firstPicture, loaded, onScreen } = await chooseAndLoad(file, chooses);
  Object.assign(result, { firstPicture, loaded, onScreen });
  await settle("loading");
  const windows = { start: startWindow, load: [chosen, Date.now()] };

  // A jump to the middle of the grid, as a scroll bar dragged there.
  const jumped = await browser.run(`const b = window.__bench;
    const grid = document.querySelector('[aria-label="Pages of the chosen file"]');
    const pages = grid.querySelectorAll("[data-page]");
    pages[Math.floor(pages.length / 2)].scrollIntoView({ block: "center" });
    b.watch({ fresh: false });
    return performance.timeOrigin + performance.now();`);
  state = await until("the middle of the grid drawn", (s) => s.allOnScreen.some((t) => t >= jumped));
  result.middleDrawn = state.allOnScreen.find((t) => t >= jumped) - jumped;
  await settle("the jump");

  browser.restartMemory();
  await browser.tick("Find the cut on each sheet");
  state = await until("every sheet's cut found", (s) => presses(s, "find cuts")[0] && presses(s, "cuts found").some((at) => at >= presses(s, "find cuts")[0]));
  const ticked = presses(state, "find cuts")[0];
  result.cutsFound = presses(state, "cuts found").find((at) => at >= ticked) - ticked;
  heap("cuts");
  result.cutsMemory = { peakBytes: browser.peakSinceRestart(), parts: browser.stretchParts?.(), ownPeaks: browser.stretchPeaks?.() };
  await settle("finding the cuts");
  windows.find = [ticked, Date.now()];

  const { pressed: cropPressed, cropped } = await crop(ticked);
  result.cropped = cropped;
  await settle("cropping");
  windows.crop = [cropPressed, Date.now()];

  const downloadPressed = await download(cropPressed, result);
  await settle("downloading");
  windows.download = [downloadPressed, Date.now()];

  result.gaps = longestGaps(await browser.state(), windows);
}

async function inChromium(files, result) {
  const session = await openPage();
  const { page, context } = session;
  const serve = session.serve.child.pid;
  // The browser's processes: Chromium's first process and all it starts.
  const sampler = memorySampler((pid, proc) => proc.parent === process.pid && pid !== serve && /chrom/.test(proc.name));
  try {
    await context.addInitScript(instrument);
    await page.goto(session.baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 60000 });
    await road(
      {
        state: () => page.evaluate(`(() => { ${READ_STATE} })()`),
        run: (script) => page.evaluate(`(() => { ${script} })()`),
        memory: () => sampler.now(),
        restartMemory: () => sampler.restart(),
        peakSinceRestart: () => sampler.peakSinceRestart(),
        choose: (pdf) => page.setInputFiles("#upload", pdf),
        press: (name) => page.getByRole("button", { name, exact: true }).click({ timeout: STEP_TIMEOUT_MS }),
        tick: (name) => page.getByRole("checkbox", { name }).click(),
        download: async () => {
          const download = await page.waitForEvent("download", { timeout: STEP_TIMEOUT_MS });
          // Resolves once the browser has written the whole file.
          const saved = await download.path();
          return { path: saved, completeAt: Date.now() };
        },
      },
      files,
      result,
    );
  } finally {
    result.peakBytes = sampler.stop();
    await session.close();
  }
}

// A file handed as `sheetcleave FILE` counts as chosen when that start begins.
const MARK_CHOSEN = "window.__bench.pressed.push(['choose', performance.timeOrigin + performance.now()]); window.__bench.watch()";

// The roads into the window: "person" (its chooser), "window" (the input, by WebDriver), "handed".
// A window under WebDriver never shows the shell's chooser, so the person's
// road runs in a window read through the inspector.
async function inWindow(files, result, into) {
  const window = into === "person" ? await openInspectedWindow() : await openWindow();
  const { driver } = window;
  const chooser = personChooser(window.env, driver);
  const chooseAsPerson = async (pdf) => {
    const { pressed, closed } = await chooser.choose(pdf);
    await driver.executeScript(`window.__bench.pressed.push(["choose", ${pressed}], ["dialog closed", ${closed}])`);
  };
  const choose = {
    handed: async (pdf) => {
      await driver.executeScript(MARK_CHOSEN);
      await window.handOver([pdf]);
    },
    window: (pdf) => driver.findElement(By.id("upload")).sendKeys(pdf),
    person: chooseAsPerson,
  }[into];
  try {
    await driver.executeScript(`(${instrument})(); window.__bench.choicesTimedOutside = ${into === "person"};`);
    const downloads = path.join(window.home, "Downloads");
    const outputName = `${path.basename(files.file).split(".")[0]}_A4.pdf`;
    await road(
      {
        state: () => driver.executeScript(READ_STATE),
        run: (script) => driver.executeScript(script),
        memory: () => window.sampler.now(),
        memoryParts: () => window.sampler.nowParts(),
        heapNow: () => window.sampler.heapNow(),
        restartMemory: () => window.sampler.restart(),
        peakSinceRestart: () => window.sampler.peakSinceRestart(),
        stretchParts: () => window.sampler.stretchParts(),
        stretchPeaks: () => window.sampler.stretchPeaks(),
        choose,
        press: window.press,
        tick: (name) =>
          into === "person"
            ? driver.executeScript(`[...document.querySelectorAll("label")].find((l) => l.textContent.trim() === ${JSON.stringify(name)}).querySelector("input").click()`)
            : driver.findElement(By.xpath(`//label[normalize-space()='${name}']/input`)).click(),
        // The shell writes to a temporary name and gives the file its own name
        // once the download is complete.
        download: async () => {
          const saved = path.join(downloads, outputName);
          // Looked for often: the whole download of a scan takes a tenth of a second or two.
          await waitFor(() => existsSync(saved), { timeoutMs: STEP_TIMEOUT_MS, intervalMs: 5, what: "the downloaded file" });
          return { path: saved, completeAt: Date.now() };
        },
      },
      files,
      result,
    );
  } finally {
    result.peakParts = window.sampler.peakParts();
    result.peakBytes = await window.stop();
  }
}

/** The program's start to its landing view painted: the median of STARTS starts, with its phases. */
async function timeStart() {
  const screen = await startDisplay();
  try {
    const { runs, slowestShot } = await timeStarts(screen.env, STARTS);
    return { ...runs[Math.floor(runs.length / 2)], shot: slowestShot };
  } finally {
    await screen.stop();
  }
}

const roadNames = {
  chromium: "Chromium",
  person: "window, its chooser (a person)",
  window: "window, input by WebDriver",
  handed: "window, `sheetcleave FILE`",
};
const results = [];
let broken = false;

for (const pages of pageCounts) {
  const files = makeScan(pages);
  const { file } = files;
  const fileBytes = statSync(file).size;
  const mutoolMs = timeMutool(file);
  const copyMs = timeCopy(file);
  console.error(`${pages} pages, ${(fileBytes / MB).toFixed(0)} MB: mutool poster -x 2 ${seconds(mutoolMs)}, copy ${seconds(copyMs)}; load ${load()}`);
  for (const browser of where) {
    const result = { pages, fileBytes, mutoolMs, copyMs, browser, notes: [], loadBefore: load() };
    try {
      if (browser === "window") result.start = await timeStart();
      if (browser === "chromium") await inChromium(files, result);
      else if (["person", "window", "handed"].includes(browser)) await inWindow(files, result, browser);
      else throw new Error(`unknown road ${browser} (chromium, person, window or handed)`);
    } catch (error) {
      result.error = String(error.message ?? error).split("\n")[0];
      broken = true;
    }
    result.loadAfter = load();
    results.push(result);
    console.error(JSON.stringify(result));
  }
  rmSync(file, { force: true });
}
rmSync(work, { recursive: true, force: true });

const GOALS = ["goal (200 pages; gaps at any size)", "-", "-", "≤ 0.3 s", "≤ 0.6 s", "≤ 0.4 s", "≤ 0.5 s", "≤ 0.3 s (600: ≤ 1 s)", "≤ 1.5 × mutool", "-", "≤ 100 ms", "≤ 0.5 × file above idle (600: ≤ 400 MB)", "-", "-", "≤ 1.0 s", "2000 pages work in the window"];
console.log(`\nLoad average (1, 5, 15 min) before and after each run is in the last column; 2 cores shared.`);
console.log(`The person's road is timed from Enter in the shell's file dialog; "the input changed" is when the page's file input had the file.`);
console.log(`"plain": choose, Crop as soon as "Loaded successfully!" shows, Download as soon as "Cropped successfully!" does.`);
console.log(`"paced": the plain road again, Download pressed ${PACED_DOWNLOAD_MS / 1000} s after "Cropped successfully!", as a person would (timed from the press).`);
console.log(`"hidden removed": "Remove hidden content" ticked, the file chosen again, Crop and Download as on the plain road; its memory is its own peak above the idle window.`);
console.log(`"cuts first": the file chosen again in the same window, a jump to the middle, every cut found, then Crop and Download, each once the page is quiet.\n`);
console.log("| scan | browser | road | first picture | every preview on screen | after a jump to the middle | \"Loaded successfully!\" | Crop → \"Cropped successfully!\" | Download → file complete | saved | longest main-thread gap: start-up (with a 1-page file) / load / crop / download | memory: idle with a 1-page file → peak above it (all roads; \"hidden removed\": its own peak, and its output) | `mutool poster -x 2` | plain copy | start → landing view painted | outcome (load average) |");
console.log("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|");
console.log(`| ${GOALS.join(" | ")} |`);
for (const r of results) {
  const above = r.peakBytes - r.baselineBytes;
  const memory = r.peakBytes
    ? `${(r.baselineBytes / 1e9).toFixed(2)} GB → +${(above / 1e9).toFixed(2)} GB (${(above / r.fileBytes).toFixed(2)} × file)`
    : "-";
  const start = r.start
    ? `${seconds(r.start.painted)} (window ${seconds(r.start.window)}${r.start.white === undefined ? "" : `, white from ${seconds(r.start.white)}`}; screenshots ≤ ${Math.round(r.start.shot)} ms)`
    : "-";
  const outcome = [r.error ?? "ok", ...r.notes].join("; ");
  const hiddenMemory = r.hidden?.peakBytes
    ? `+${((r.hidden.peakBytes - r.baselineBytes) / 1e9).toFixed(2)} GB (${((r.hidden.peakBytes - r.baselineBytes) / r.fileBytes).toFixed(2)} × file; output ${(r.hidden.outputBytes / r.fileBytes).toFixed(2)} × file)`
    : "-";
  const shownRoads = [
    ["plain", r.plain ?? {}],
    ...(roads.includes("paced") ? [["paced", r.paced ?? {}]] : []),
    ...(roads.includes("hidden") ? [["hidden removed", r.hidden ?? {}]] : []),
    ...(roads.includes("cuts") ? [["cuts first", r]] : []),
  ];
  for (const [roadName, f] of shownRoads) {
    const gaps = f.gaps ? ["start", "load", "crop", "download"].map((step) => gapText(f.gaps[step])).join(" / ") : "-";
    const download =
      f.downloaded === undefined
        ? "-"
        : `${seconds(f.downloaded)} (${(f.downloaded / r.mutoolMs).toFixed(1)} × mutool, ${(f.downloaded / r.copyMs).toFixed(1)} × copy; link after ${seconds(f.downloadSaved)})`;
    const first = roadName === "plain";
    console.log(`| ${r.pages} pages, ${(r.fileBytes / MB).toFixed(0)} MB | ${roadNames[r.browser] ?? r.browser} | ${roadName} | ` +
      `${seconds(f.firstPicture)}${f.inputChanged > 0 ? ` (the input changed at ${seconds(f.inputChanged)})` : ""} | ${seconds(f.onScreen)} | ${seconds(f.middleDrawn)} | ${seconds(f.loaded)} | ${seconds(f.cropped)} | ${download} | ${f.saving ?? "-"} | ${gaps} | ${first ? memory : roadName === "hidden removed" ? hiddenMemory : "″"} | ` +
      `${seconds(r.mutoolMs)} | ${seconds(r.copyMs)} | ${first ? start : "-"} | ${first ? `${outcome} (${r.loadBefore} → ${r.loadAfter})` : "″"} |`);
  }
}
console.log("\nFinding the cut on each sheet (goal: 200 sheets in at most 2 s in the window):\n");
for (const r of results) {
  if (r.cutsFound === undefined) continue;
  console.log(`- ${r.pages} sheets, ${roadNames[r.browser] ?? r.browser}: ${seconds(r.cutsFound)}, ` +
    `longest main-thread gap ${gapText(r.gaps?.find)} (${r.loadBefore} → ${r.loadAfter})`);
}
const mb = (bytes) => `${Math.round(bytes / MB)}`;
const partsText = (parts, idle) =>
  ["shell", "web", "network"].map((part) => `${part} ${idle ? `+${mb((parts?.[part] ?? 0) - (idle[part] ?? 0))}` : mb(parts?.[part] ?? 0)}`).join(", ");
console.log("\nMemory by process in the window, MB (resident; idle with a one-page file, then above it at the peak of the whole tree):\n");
console.log("| scan | road | idle | peak, all roads | finding the cuts | saving with hidden content removed | web process's WebAssembly memories: idle / after plain / hidden removed / cuts |");
console.log("|---|---|---|---|---|---|---|");
for (const r of results) {
  if (r.browser === "chromium" || !r.baselineParts) continue;
  console.log(`| ${r.pages} pages | ${roadNames[r.browser]} | ${partsText(r.baselineParts)} | ${partsText(r.peakParts, r.baselineParts)} | ` +
    `${r.cutsMemory ? partsText(r.cutsMemory.parts, r.baselineParts) : "-"} | ${r.hidden?.parts ? partsText(r.hidden.parts, r.baselineParts) : "-"} | ` +
    `${["idle", "plain", "hidden", "cuts"].map((when) => (r.heap?.[when] === undefined ? "-" : mb(r.heap[when]))).join(" / ")} |`);
}
if (broken) process.exitCode = 1;
