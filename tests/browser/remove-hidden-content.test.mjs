// "Remove hidden content" in Chromium: a small two-up file of text, cropped
// and downloaded with the option ticked, holds on each half only that half's
// words, as poppler's pdftotext reads each page; left off, the same download
// still carries both halves' words on every page, as a plain split does.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { openPage, recordNotifications, waitFor } from "./lib/harness.mjs";

const work = mkdtempSync(path.join(tmpdir(), "sheetcleave-hidden-"));
const LEFT = ["alpha", "apple", "anchor", "amber", "arrow"];
const RIGHT = ["zebra", "zinc", "zone", "zero", "zest"];
let session;

before(async () => {
  // Two A3 sheets of text, each half with words of its own, drawn by mutool.
  const page = [
    "%%MediaBox 0 0 1190.55 841.89",
    "%%Font F1 Helvetica",
    "BT /F1 36 Tf 100 600 Td (alpha apple anchor) Tj ET",
    "BT /F1 36 Tf 100 400 Td (amber arrow) Tj ET",
    "BT /F1 36 Tf 700 600 Td (zebra zinc zone) Tj ET",
    "BT /F1 36 Tf 700 400 Td (zero zest) Tj ET",
  ].join("\n");
  writeFileSync(path.join(work, "page.txt"), `${page}\n`);
  execFileSync("mutool", ["create", "-o", path.join(work, "two-up.pdf"), path.join(work, "page.txt"), path.join(work, "page.txt")]);
  session = await openPage({ viewport: { width: 1280, height: 800 } });
  await session.context.addInitScript(recordNotifications);
});

after(async () => {
  if (session) assert.deepEqual(session.pageErrors, []);
  await session?.close();
  rmSync(work, { recursive: true, force: true });
});

/** The words of each page of `file`, in order. */
function wordsPerPage(file) {
  const pages = Number(/^Pages:\s+(\d+)$/m.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }))[1]);
  return Array.from({ length: pages }, (_, index) =>
    execFileSync("pdftotext", ["-f", String(index + 1), "-l", String(index + 1), file, "-"], { encoding: "utf8" })
      .split(/\s+/)
      .filter(Boolean)
      .sort(),
  );
}

/** Chooses the file, sets the option, crops and downloads; gives the saved file's path. */
async function cropAndDownload(remove, name) {
  const { page, baseUrl } = session;
  await page.goto(baseUrl);
  await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
  await page.setInputFiles("#upload", path.join(work, "two-up.pdf"));
  await waitFor(() => page.evaluate(() => window.__notifications.includes("Loaded successfully!")), { timeoutMs: 30000, what: "the file to load" });
  await page.getByRole("button", { name: "Crop", exact: true }).click();
  await page.getByRole("region", { name: "Pages after Crop" }).getByRole("img").nth(3).waitFor({ timeout: 30000 });
  // Ticked after Crop, as a user may: the halves stay.
  const option = page.getByRole("checkbox", { name: "Remove hidden content" });
  if (remove) {
    await option.focus();
    await page.keyboard.press("Space");
    assert.equal(await option.isChecked(), true);
  }
  assert.equal(await page.getByRole("region", { name: "Pages after Crop" }).getByRole("img").count(), 4);
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Download", exact: true }).click(),
  ]);
  assert.equal(download.suggestedFilename(), "two-up_A4.pdf");
  const saved = path.join(work, name);
  await download.saveAs(saved);
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
  return saved;
}

test("ticked, each half holds only its own words, and its pages are counted as it saves", async () => {
  const saved = await cropAndDownload(true, "removed.pdf");
  const sorted = (words) => [...words].sort();
  assert.deepEqual(wordsPerPage(saved), [sorted(LEFT), sorted(RIGHT), sorted(LEFT), sorted(RIGHT)]);
  const notifications = await session.page.evaluate(() => window.__notifications);
  assert.ok(
    notifications.some((text) => /^Removing hidden content: \d of 4 pages$/.test(text)),
    JSON.stringify(notifications),
  );
});

test("left off, the download is the plain split: every half still carries the sheet's words", async () => {
  const saved = await cropAndDownload(false, "plain.pdf");
  const both = [...LEFT, ...RIGHT].sort();
  assert.deepEqual(wordsPerPage(saved), [both, both, both, both]);
});
