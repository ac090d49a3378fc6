// How the page takes a stack of files at once, in Chromium and in the real
// window (WebKitGTK through WebKitWebDriver), as a person would: choose them
// all (in the window: hand them over with `sheetcleave FILE...`), press Crop
// once the list is there, and Download once every file is cropped. Two
// stacks: 20 scans of 60 A3 sheets (300 dpi JPEG pages of about 1.1 MB each)
// and 100 small text files of 3 sheets. For each it measures
//
//   - from choosing to the last file complete on disk, against a shell loop
//     of `mutool poster -x 2` over the same files, timed in the same run;
//   - the peak resident memory of the browser's (the program's) process
//     tree above what it holds with a one-page file open, for the stack and
//     for its largest file done alone;
//   - the longest time the page's main thread did not run a 10 ms timer
//     during the stack.
//
// It prints one markdown table and fails only when a run breaks, never on a
// figure.
//
//   node bench/browser/stack-files.mjs
//   BENCH_WHERE="chromium window" chooses the roads (both by default),
//   BENCH_STACKS="scans text" the stacks.

import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { openPage, waitFor } from "../../tests/browser/lib/harness.mjs";
import { openWindow } from "../lib/window-session.mjs";
import { bundleDocumentDriver, documentDriver } from "../lib/document-driver.mjs";
import { memorySampler } from "../lib/memory.mjs";

// `make bench-large` passes its own BENCH_WHERE on: its window roads
// ("person", "handed") are this benchmark's window, whose stack is handed.
const WINDOW_ROADS = new Set(["window", "person", "handed"]);
const where = [...new Set((process.env.BENCH_WHERE ?? "chromium window").split(/\s+/).filter(Boolean)
  .map((name) => (WINDOW_ROADS.has(name) ? "window" : name)))];
const work = mkdtempSync(path.join(tmpdir(), "sheetcleave-stack-"));
const STEP_TIMEOUT_MS = 30 * 60 * 1000;
const MB = 1e6;
const seconds = (ms) => (ms === undefined || Number.isNaN(ms) ? "-" : `${(ms / 1000).toFixed(ms < 10000 ? 2 : 1)} s`);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
// A row that says its file was saved: by the shell ("Saved as"), or handed to a browser ("Downloaded as").
const savedRow = (state) => /^(Saved|Downloaded) as /.test(state);

function makeScans(count, sheets) {
  const folder = path.join(work, `scans-${count}x${sheets}`);
  mkdirSync(folder);
  const jpeg = path.join(work, "sheet.jpg");
  execFileSync("convert", ["-size", "4961x3508", "xc:white", "+noise", "Gaussian", "-blur", "0x1",
    "-fill", "black", "-pointsize", "300", "-draw", "text 600,1800 'LEFT'", "-draw", "text 3100,1800 'RIGHT'",
    "-quality", "80", "-density", "300", jpeg]);
  const first = path.join(folder, "class-01.pdf");
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", first, ...Array(sheets).fill(jpeg)]);
  const files = [first];
  for (let n = 2; n <= count; n++) {
    const file = path.join(folder, `class-${String(n).padStart(2, "0")}.pdf`);
    copyFileSync(first, file);
    files.push(file);
  }
  return files;
}

// A small text file (the document benchmark's: 70 lines of text on every
// sheet), copied under each student's name.
function makeTextFiles(count, sheets) {
  const folder = path.join(work, `text-${count}x${sheets}`);
  mkdirSync(folder);
  const first = path.join(folder, "student-001.pdf");
  execFileSync("node", [documentDriver, "text", first, String(sheets)]);
  const files = [first];
  for (let n = 2; n <= count; n++) {
    const file = path.join(folder, `student-${String(n).padStart(3, "0")}.pdf`);
    copyFileSync(first, file);
    files.push(file);
  }
  return files;
}

/** A shell loop of `mutool poster -x 2` over the files, as one would script it, in ms. */
function timeMutoolLoop(files) {
  const out = path.join(work, "poster.pdf");
  const started = performance.now();
  for (const file of files) {
    const result = spawnSync("mutool", ["poster", "-x", "2", file, out], { stdio: ["ignore", "ignore", "pipe"] });
    if (result.status !== 0) throw new Error(`mutool poster failed on ${file}: ${result.stderr}`);
  }
  const took = performance.now() - started;
  rmSync(out, { force: true });
  return took;
}

// Runs in the page: a 10 ms timer notes the longest time it fired late since
// it was last reset, and each notification's text is counted as it shows.
function instrument() {
  if (window.__stackBench) return;
  const bench = (window.__stackBench = { longest: 0, last: performance.now(), seen: {} });
  setInterval(() => {
    const at = performance.now();
    bench.longest = Math.max(bench.longest, at - bench.last - 10);
    bench.last = at;
  }, 10);
  const texts = new WeakMap();
  const scan = () => {
    for (const element of document.querySelectorAll('[role="status"]')) {
      const text = element.textContent;
      if (texts.get(element) !== text) bench.seen[text] = (bench.seen[text] ?? 0) + 1;
      texts.set(element, text);
    }
  };
  const observe = () => new MutationObserver(scan).observe(document.body, { childList: true, subtree: true, characterData: true });
  if (document.body) observe();
  else document.addEventListener("DOMContentLoaded", observe);
}

const STATES = `return [...document.querySelectorAll("[data-row-state]")].map((e) => e.textContent)`;
const SEEN = "return window.__stackBench.seen";

/**
 * The road through one stack: `browser` gives `run(script)`, `choose(files)`,
 * `press(name)` and `saved(files)` (whether every output is complete on disk).
 * With one file the list is not shown: its notifications tell the steps.
 */
async function road(browser, files) {
  const rows = () => browser.run(STATES);
  const until = (what, predicate) => {
    console.error(`  waiting for ${what}`);
    return waitFor(predicate, { timeoutMs: Number(process.env.BENCH_STEP_MS ?? STEP_TIMEOUT_MS), intervalMs: 50, what }).catch(async (error) => {
      const states = files.length > 1 ? await rows() : [];
      const counts = {};
      for (const state of states) counts[savedRow(state) ? "Saved" : state] = (counts[savedRow(state) ? "Saved" : state] ?? 0) + 1;
      throw new Error(`${error.message}; rows: ${JSON.stringify(counts)}; saved: ${browser.savedCount?.() ?? "-"}`);
    });
  };
  // Each step's notification counts once it shows after the step began.
  const before = await browser.run(SEEN);
  const notified = async (text) => ((await browser.run(SEEN))[text] ?? 0) > (before[text] ?? 0);
  await browser.run("window.__stackBench.longest = 0");
  const started = Date.now();
  await browser.choose(files);
  if (files.length > 1) {
    await until("the list", async () => (await rows()).length === files.length && (await rows()).some((s) => s === "Loaded"));
  } else {
    await until("the file loaded", () => notified("Loaded successfully!"));
  }
  const listed = Date.now() - started;
  await browser.press("Crop");
  if (files.length > 1) {
    await until("every file cropped", async () => (await rows()).every((s) => s === "Cropped" || s.startsWith("Failed")));
  } else {
    await until("the file cropped", () => notified("Cropped successfully!"));
  }
  const cropped = Date.now() - started;
  await browser.press("Download");
  await until("every file saved", () => browser.saved(files));
  const took = Date.now() - started;
  const failed = files.length > 1 ? (await rows()).filter((s) => !savedRow(s)).length : 0;
  return { took, listed, cropped, failed, longestGap: await browser.run("return window.__stackBench.longest") };
}

const outputName = (file) => `${path.basename(file, ".pdf")}_A4.pdf`;

async function inChromium(stack, warmUp, result) {
  const session = await openPage({ viewport: { width: 1280, height: 800 } });
  const { page, context } = session;
  const serve = session.serve.child.pid;
  const sampler = memorySampler((pid, proc) => proc.parent === process.pid && pid !== serve && /chrom/.test(proc.name));
  const complete = new Set();
  page.on("download", (download) => download.path().then(() => complete.add(download.suggestedFilename())));
  try {
    await context.addInitScript(instrument);
    await page.goto(session.baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 60000 });
    const browser = {
      run: (script) => page.evaluate(`(() => { ${script} })()`),
      choose: (files) => page.setInputFiles("#upload", files),
      press: (name) => page.getByRole("button", { name, exact: true }).click({ timeout: STEP_TIMEOUT_MS }),
      saved: async (files) => files.every((file) => complete.has(outputName(file))),
      clear: () => complete.clear(),
      savedCount: () => complete.size,
    };
    await roadsOf(browser, result, sampler, warmUp, stack);
  } finally {
    sampler.stop();
    await session.close();
  }
}

async function inWindow(stack, warmUp, result) {
  const window = await openWindow();
  const { driver } = window;
  try {
    await driver.executeScript(`(${instrument})()`);
    const downloads = path.join(window.home, "Downloads");
    const files = () => (existsSync(downloads) ? readdirSync(downloads) : []);
    const browser = {
      run: (script) => driver.executeScript(script),
      choose: window.handOver,
      press: window.press,
      // The shell writes each download under a temporary name and gives it its own once complete.
      saved: async (stack) => {
        const present = new Set(files());
        return stack.every((file) => present.has(outputName(file)));
      },
      clear: () => files().forEach((name) => rmSync(path.join(downloads, name), { force: true })),
    };
    await roadsOf(browser, result, window.sampler, warmUp, stack);
  } finally {
    await window.stop();
  }
}

// The largest file alone, then the stack, in one browser; memory above the
// browser with a one-page file open, peak sampled every 250 ms.
async function roadsOf(browser, result, sampler, warmUp, stack) {
  await browser.choose([warmUp]);
  await waitFor(async () => (await browser.run(SEEN))["Loaded successfully!"], { timeoutMs: 120000, what: "the one-page file" });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const idle = sampler.now();
  const measure = async (files) => {
    let peak = 0;
    const timer = setInterval(() => (peak = Math.max(peak, sampler.now())), 250);
    try {
      const figures = await road(browser, files);
      return { ...figures, peakAbove: Math.max(peak, sampler.now()) - idle };
    } finally {
      clearInterval(timer);
      browser.clear?.();
    }
  };
  const largest = [...stack].sort((a, b) => statSync(b).size - statSync(a).size)[0];
  result.alone = await measure([largest]);
  result.stack = await measure(stack);
  result.idleBytes = idle;
}

const stacks = [
  { key: "scans", name: "20 scans of 60 sheets", make: () => makeScans(20, 60) },
  { key: "text", name: "100 small text files of 3 sheets", make: () => makeTextFiles(100, 3) },
].filter(({ key }) => (process.env.BENCH_STACKS ?? "scans text").split(/\s+/).includes(key));
await bundleDocumentDriver();
const warmUp = path.join(work, "warm-up.pdf");
execFileSync("node", [documentDriver, "text", warmUp, "1"]);

const results = [];
let broken = false;
for (const stack of stacks) {
  const files = stack.make();
  const bytes = files.reduce((sum, file) => sum + statSync(file).size, 0);
  const mutoolMs = timeMutoolLoop(files);
  console.error(`${stack.name}, ${(bytes / MB).toFixed(0)} MB: mutool loop ${seconds(mutoolMs)}; load ${load()}`);
  for (const browser of where) {
    const result = { name: stack.name, bytes, mutoolMs, browser, loadBefore: load() };
    try {
      if (browser === "chromium") await inChromium(files, warmUp, result);
      else if (browser === "window") await inWindow(files, warmUp, result);
      else throw new Error(`unknown browser ${browser} (chromium or window)`);
    } catch (error) {
      result.error = String(error.message || error.stack || error).split("\n")[0];
      console.error(error);
      broken = true;
    }
    result.loadAfter = load();
    results.push(result);
    console.error(JSON.stringify(result));
  }
  rmSync(path.dirname(files[0]), { recursive: true, force: true });
}
rmSync(work, { recursive: true, force: true });

const roadNames = { chromium: "Chromium", window: "window (WebKitGTK), `sheetcleave FILE...`" };
console.log(`\nLoad average (1, 5, 15 min) before and after each run is in the last column; 2 cores shared.\n`);
console.log("| stack | browser | chosen → all saved | shell loop of `mutool poster -x 2` | ratio | Crop pressed / every file cropped | memory above idle: stack / largest file alone | longest main-thread gap | outcome (load average) |");
console.log("|---|---|---|---|---|---|---|---|---|");
console.log("| goal | - | scans ≤ 2 × mutool; 100 small files ≤ 10 s | - | - | - | stack ≤ largest alone + 100 MB | ≤ 100 ms | - |");
for (const r of results) {
  const s = r.stack;
  const memory = s && r.alone ? `${(s.peakAbove / MB).toFixed(0)} MB / ${(r.alone.peakAbove / MB).toFixed(0)} MB` : "-";
  const outcome = [r.error ?? (s?.failed ? `${s.failed} files not saved` : "ok")].join("; ");
  console.log(`| ${r.name}, ${(r.bytes / MB).toFixed(0)} MB | ${roadNames[r.browser] ?? r.browser} | ${seconds(s?.took)} | ` +
    `${seconds(r.mutoolMs)} | ${s ? (s.took / r.mutoolMs).toFixed(2) : "-"} | ${s ? `${seconds(s.listed)} / ${seconds(s.cropped)}` : "-"} | ${memory} | ${s ? `${Math.round(s.longestGap)} ms` : "-"} | ${outcome} (${r.loadBefore} → ${r.loadAfter}) |`);
}
if (broken) process.exitCode = 1;
