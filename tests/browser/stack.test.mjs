// Several files chosen at once in Chromium: the list, Crop and Download of
// them all, and each saved file byte for byte what the same file gives when
// it is chosen alone with the same options.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, recordNotifications, waitFor } from "./lib/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = mkdtempSync(path.join(tmpdir(), "sheetcleave-stack-"));
const downloads = mkdtempSync(path.join(tmpdir(), "sheetcleave-stack-downloads-"));
const fixture = (name) => path.join(fixtures, name);
const FILES = ["three-sheets.pdf", "gapped.pdf", "one-sheet.pdf"];

let session;

before(async () => {
  execFileSync("bash", [path.join(here, "fixtures/make-workflow-fixtures.sh"), fixtures], { stdio: "ignore" });
  execFileSync("python3", [path.join(here, "fixtures/make-gapped-scan.py"), fixture("gapped.pdf")], { stdio: "ignore" });
  session = await openPage({ viewport: { width: 1280, height: 800 } });
  await session.context.addInitScript(recordNotifications);
});

after(async () => {
  if (session) assert.deepEqual(session.pageErrors, []);
  await session?.close();
  rmSync(fixtures, { recursive: true, force: true });
  rmSync(downloads, { recursive: true, force: true });
});

async function fresh() {
  const { page, baseUrl } = session;
  await page.goto(baseUrl);
  await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
  return page;
}

const notifications = (page) => page.evaluate(() => window.__notifications);
const rowStates = (page) => page.locator("[data-row-state]").allTextContents();
const findCuts = (page) => page.getByRole("checkbox", { name: "Find the cut on each sheet" }).check();

/**
 * Presses Crop, and answers its question "Cut through text?" with "Crop
 * anyway" where it asks (a sheet whose gap is not found keeps the common
 * cut, which may cross its text): the file of the list and the file done
 * alone are cut alike either way.
 */
async function cropAnyway(page, done) {
  await page.getByRole("button", { name: "Crop", exact: true }).click();
  const question = page.getByRole("alertdialog", { name: "Cut through text?" });
  await waitFor(async () => {
    if (await question.count()) await question.getByRole("button", { name: "Crop anyway" }).click();
    return done();
  }, { timeoutMs: 60000, what: "Crop done" });
}

/** Presses Download and saves the `count` files it starts, by name. */
async function downloadAll(page, count, prefix) {
  const started = [];
  const listening = (download) => started.push(download);
  page.on("download", listening);
  await page.getByRole("button", { name: "Download", exact: true }).click();
  await waitFor(() => started.length === count, { timeoutMs: 60000, what: `${count} downloads` });
  page.off("download", listening);
  const saved = {};
  for (const download of started) {
    const file = path.join(downloads, `${prefix}-${download.suggestedFilename()}`);
    await download.saveAs(file);
    saved[download.suggestedFilename()] = readFileSync(file);
  }
  return saved;
}

test("three files chosen at once are listed, cropped and saved, each as it would be alone", async () => {
  const page = await fresh();
  await findCuts(page);
  await page.setInputFiles("#upload", FILES.map(fixture));
  const list = page.getByRole("list", { name: "Chosen files" });
  await waitFor(async () => (await rowStates(page)).every((state) => state === "Loaded"), { timeoutMs: 60000, what: "every row loaded" });
  assert.deepEqual(await list.getByRole("button").allTextContents(), [
    "three-sheets.pdf3 sheetsLoaded",
    "gapped.pdf3 sheetsLoaded",
    "one-sheet.pdf1 sheetLoaded",
  ]);
  // Every row has the picture of its first sheet.
  await waitFor(() => list.locator("img").evaluateAll((images) => images.length === 3 && images.every((i) => i.complete && i.naturalWidth > 0)), {
    timeoutMs: 30000,
    what: "three pictures",
  });

  await cropAnyway(page, async () => (await rowStates(page)).every((state) => state === "Cropped"));

  const together = await downloadAll(page, 3, "stack");
  assert.deepEqual(Object.keys(together).sort(), ["gapped_A4.pdf", "one-sheet_A4.pdf", "three-sheets_A4.pdf"]);
  // A browser does not say what it named each file: the rows say so.
  assert.deepEqual(await rowStates(page), ["three-sheets_A4.pdf", "gapped_A4.pdf", "one-sheet_A4.pdf"].map(
    (name) => `Downloaded as ${name} (your browser may have renamed it)`));

  for (const name of FILES) {
    const alone = await fresh();
    await findCuts(alone);
    await alone.setInputFiles("#upload", fixture(name));
    // Every sheet's gap looked for, as Crop does for a file of the list.
    await waitFor(async () => (await notifications(alone)).includes("Loaded successfully!"), { timeoutMs: 60000, what: `${name} loaded` });
    await waitFor(async () => (await alone.locator(".finding-cuts").count()) === 0, { timeoutMs: 60000, what: `${name}'s gaps` });
    await cropAnyway(alone, async () => (await notifications(alone)).includes("Cropped successfully!"));
    const [saved] = Object.values(await downloadAll(alone, 1, "alone"));
    const output = name.replace(/\.pdf$/, "_A4.pdf");
    assert.ok(saved.equals(together[output]), `${output}: the file from the list is the file done alone`);
    execFileSync("qpdf", ["--check", path.join(downloads, `stack-${output}`)], { stdio: "ignore" });
  }
});

test("at the window's size with three files, the next step's band covers no control", async () => {
  const page = await fresh();
  await page.setViewportSize({ width: 800, height: 600 });
  try {
    await page.setInputFiles("#upload", FILES.map(fixture));
    await waitFor(async () => (await rowStates(page)).every((state) => state === "Loaded"), { timeoutMs: 60000, what: "every row loaded" });
    // Every control and every cut line, scrolled to as far down as it goes
    // (its lower edge at the foot of the page's view), is still what a click
    // there reaches: the band takes its own place and lies over none of them.
    const covered = await page.evaluate(() => {
      const band = document.querySelector(".next-band").getBoundingClientRect();
      const hidden = [];
      for (const element of document.querySelectorAll("input:not(.hidden), select, button, [data-cut-line]")) {
        if (element.closest(".next-band")) continue;
        element.scrollIntoView({ block: "end" });
        const box = element.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.bottom - 2);
        if (box.bottom > band.top + 1 || !element.contains(hit)) hidden.push(element.getAttribute("aria-label") ?? element.textContent.trim());
      }
      return hidden;
    });
    assert.deepEqual(covered, []);
    assert.equal(await page.locator(".next-band").getByRole("button").textContent(), "Crop");
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
});
