// How large an A3 scan (300 dpi JPEG pages, about 1 MB each) the page can load,
// crop and download in Chromium before memory runs out. For each size it prints
// the time of each step, the peak memory of the page's renderer process, and
// how the page ended (the normal result, or the error notification it showed).
//
//   node bench/browser/large-files.mjs [PAGES...]     (default: 100 200 300)

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { openPage, waitFor } from "../../tests/browser/lib/harness.mjs";

const sizes = process.argv.slice(2).map(Number).filter(Boolean);
const pageCounts = sizes.length ? sizes : [100, 200, 300];
const work = mkdtempSync(path.join(tmpdir(), "sheetcleave-large-"));

function makeScan(pages) {
  const jpeg = path.join(work, "sheet.jpg");
  try {
    statSync(jpeg);
  } catch {
    // Grain compresses like a real scan: about 0.9 MB a page at this quality. The
    // one picture is embedded anew for every page, as a scanner would.
    execFileSync("convert", ["-size", "4961x3508", "xc:white", "+noise", "Gaussian", "-blur", "0x1",
      "-fill", "black", "-pointsize", "300", "-draw", "text 600,1800 'LEFT'", "-draw", "text 3100,1800 'RIGHT'",
      "-quality", "75", "-density", "300", jpeg]);
  }
  const file = path.join(work, `scan-${pages}.pdf`);
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", file, ...Array(pages).fill(jpeg)]);
  return file;
}

// Resident memory of Chromium's renderer processes, in MB.
function rendererMemoryMb() {
  let total = 0;
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!cmdline.includes("chrom") || !cmdline.includes("--type=renderer")) continue;
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (rss) total += Number(rss[1]) / 1024;
    } catch {
      // the process ended while we looked
    }
  }
  return total;
}

async function run(pages) {
  const file = makeScan(pages);
  const sizeMb = statSync(file).size / 1e6;
  const session = await openPage();
  const { page } = session;
  let peak = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, rendererMemoryMb())), 200);
  const result = { pages, sizeMb: sizeMb.toFixed(0) };
  try {
    await page.goto(session.baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 60000 });
    const outcome = async (success, failure, timeoutMs) =>
      waitFor(
        async () => {
          const texts = await page.locator('[role="status"]').allTextContents();
          return texts.find((t) => t === success || t.startsWith(failure));
        },
        { timeoutMs, intervalMs: 200, what: success },
      );

    let start = Date.now();
    await page.setInputFiles("#upload", file);
    result.load = await outcome("Loaded successfully!", "Failed to load PDF file: ", 900000);
    result.loadSeconds = ((Date.now() - start) / 1000).toFixed(1);
    if (result.load !== "Loaded successfully!") return result;

    start = Date.now();
    // The click returns only once the page has handled it, which is the whole split.
    await page.getByRole("button", { name: "Crop", exact: true }).click({ timeout: 900000 });
    result.crop = await outcome("Cropped successfully!", "Failed to crop PDF file: ", 900000);
    result.cropSeconds = ((Date.now() - start) / 1000).toFixed(1);
    if (result.crop !== "Cropped successfully!") return result;

    start = Date.now();
    const download = page.waitForEvent("download", { timeout: 900000 });
    await page.getByRole("button", { name: "Download" }).click({ timeout: 900000 });
    // A save that fails shows its notification and starts no download. The
    // watch ends with the session, whichever comes first.
    const saveFailure = outcome(null, "Failed to save PDF file: ", 900000).catch(() => undefined);
    const first = await Promise.race([download, saveFailure]);
    if (typeof first === "string") {
      download.catch(() => {});
      result.save = first;
      return result;
    }
    const saved = path.join(work, `out-${pages}.pdf`);
    await first.saveAs(saved);
    result.downloadSeconds = ((Date.now() - start) / 1000).toFixed(1);
    result.outputMb = (statSync(saved).size / 1e6).toFixed(0);
    rmSync(saved);
    return result;
  } catch (error) {
    result.error = String(error.message ?? error).split("\n")[0];
    return result;
  } finally {
    clearInterval(sampler);
    result.alive = await page
      .evaluate(() => 1)
      .then(() => "yes")
      .catch(() => "no");
    result.peakRendererMb = peak.toFixed(0);
    await session.close();
    rmSync(file, { force: true });
  }
}

console.log("pages | file MB | load s | crop s | download s | output MB | peak renderer MB | page alive | outcome");
for (const pages of pageCounts) {
  const r = await run(pages);
  const outcomeText =
    r.error ??
    r.save ??
    (r.crop && r.crop !== "Cropped successfully!" ? r.crop : r.load !== "Loaded successfully!" ? r.load : "downloaded");
  console.log(
    [r.pages, r.sizeMb, r.loadSeconds ?? "-", r.cropSeconds ?? "-", r.downloadSeconds ?? "-", r.outputMb ?? "-",
      r.peakRendererMb, r.alive, outcomeText].join(" | "),
  );
}
rmSync(work, { recursive: true, force: true });
