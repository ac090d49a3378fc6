// Measures the road of one large file as a person takes it in Chromium: from
// choosing the file to "Loaded successfully!", from pressing Crop to "Cropped
// successfully!", from pressing Download to the download starting, the
// longest task that kept the page from answering, and the page's memory
// afterwards. Not a test: it prints figures and asserts nothing.
//
//   node tests/browser/tools/measure-large-scan.mjs [PDF] [SCALE...]
//
// Without a PDF it makes a 50-page A3 scan (300 dpi JPEG pages, img2pdf) with
// fixtures/make-large-scan.sh. Scales default to 1 and 1.5.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { openPage, repoRoot } from "../lib/harness.mjs";

const [pdfArgument, ...scaleArguments] = process.argv.slice(2);
const scales = scaleArguments.length ? scaleArguments.map(Number) : [1, 1.5];
let scratch;
let pdf = pdfArgument;
if (!pdf) {
  scratch = mkdtempSync(path.join(tmpdir(), "sheetcleave-measure-"));
  pdf = path.join(scratch, "scan-50.pdf");
  execFileSync("bash", [path.join(repoRoot, "tests/browser/fixtures/make-large-scan.sh"), pdf, "50"], { stdio: "inherit" });
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(0)} MiB`;
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

/** Resident memory of the renderer processes started below this process. */
function rendererResidentBytes() {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const pending = [process.pid];
  while (pending.length) {
    const pid = pending.pop();
    for (const child of children.get(pid) ?? []) {
      pending.push(child);
      try {
        if (!readFileSync(`/proc/${child}/cmdline`, "utf8").includes("--type=renderer")) continue;
        const rss = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${child}/status`, "utf8"));
        if (rss) total += Number(rss[1]) * 1024;
      } catch {
        // gone meanwhile
      }
    }
  }
  return total;
}

// Installed before the page's own script: long tasks, and the moments at which
// each notification text first appears.
function instrument() {
  window.__measure = { longTasks: [], appeared: {}, pressed: {} };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__measure.longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: "longtask", buffered: true });
  document.addEventListener(
    "change",
    (event) => {
      if (event.target.id === "upload") window.__measure.pressed.choose = performance.now();
    },
    true,
  );
  document.addEventListener(
    "click",
    (event) => {
      const text = event.target.closest?.("button")?.textContent;
      if (text) window.__measure.pressed[text] = performance.now();
    },
    true,
  );
  document.addEventListener("DOMContentLoaded", () => {
    new MutationObserver(() => {
      for (const element of document.querySelectorAll('[role="status"]')) {
        const text = element.textContent;
        if (!(text in window.__measure.appeared)) window.__measure.appeared[text] = performance.now();
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

async function waitForText(page, text) {
  await page.waitForFunction((t) => t in window.__measure.appeared || Object.keys(window.__measure.appeared).some((k) => k.startsWith("Failed")), text, {
    timeout: 15 * 60 * 1000,
    polling: 100,
  });
  const appeared = await page.evaluate(() => window.__measure.appeared);
  const failure = Object.keys(appeared).find((k) => k.startsWith("Failed"));
  if (failure) throw new Error(failure);
}

async function measure(scale) {
  const session = await openPage({ deviceScaleFactor: scale, viewport: { width: 1280, height: 800 } });
  try {
    const { page, context } = session;
    await context.addInitScript(instrument);
    await page.goto(session.baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const startedAt = await page.evaluate(() => performance.now());

    await page.setInputFiles("#upload", pdf);
    await waitForText(page, "Loaded successfully!");
    await page.getByRole("button", { name: "Crop", exact: true }).click({ timeout: 15 * 60 * 1000 });
    await waitForText(page, "Cropped successfully!");
    const downloadStarted = page.waitForEvent("download", { timeout: 15 * 60 * 1000 });
    await page.getByRole("button", { name: "Download", exact: true }).click({ timeout: 15 * 60 * 1000 });
    const download = await downloadStarted;
    const downloadSeen = await page.evaluate(() => performance.now());

    const { pressed, appeared, longTasks } = await page.evaluate(() => window.__measure);
    await cdp.send("HeapProfiler.collectGarbage");
    await page.waitForTimeout(2000);
    const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    const saved = path.join(scratch ?? tmpdir(), `measured-${scale}.pdf`);
    await download.saveAs(saved);

    const after = longTasks.filter((t) => t.start >= startedAt);
    const longest = after.reduce((a, b) => (b.duration > a.duration ? b : a), { duration: 0 });
    return {
      scale,
      load: appeared["Loaded successfully!"] - pressed.choose,
      crop: appeared["Cropped successfully!"] - pressed.Crop,
      download: downloadSeen - pressed.Download,
      longestTask: longest.duration,
      longTasksOver1s: after.filter((t) => t.duration > 1000).length,
      jsHeap: metrics.JSHeapUsedSize,
      renderer: rendererResidentBytes(),
      outputSize: statSync(saved).size,
    };
  } finally {
    await session.close();
  }
}

try {
  console.log(`file: ${pdf} (${mib(statSync(pdf).size)})`);
  for (const scale of scales) {
    const r = await measure(scale);
    console.log(
      [
        `scale ${r.scale}:`,
        `choose→loaded ${seconds(r.load)}`,
        `Crop→cropped ${seconds(r.crop)}`,
        `Download→download started ${seconds(r.download)} (upper bound, includes the test's round trip)`,
        `longest unresponsive task ${seconds(r.longestTask)} (${r.longTasksOver1s} tasks over 1 s)`,
        `afterwards: renderer resident ${mib(r.renderer)}, JS heap used ${mib(r.jsHeap)}`,
        `output ${mib(r.outputSize)}`,
      ].join("\n  "),
    );
  }
} finally {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
}
