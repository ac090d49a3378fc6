// Broken, hostile and unusual PDFs, fed one after another to the same page as a
// user would. For every file the page must stay alive, end in either the normal
// result or an error notification that names the step, never leave the loading
// notification behind, and never show anything of an earlier file.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, recordNotifications, waitFor } from "./lib/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const corpus = mkdtempSync(path.join(tmpdir(), "sheetcleave-corpus-"));
const downloads = mkdtempSync(path.join(tmpdir(), "sheetcleave-corpus-downloads-"));

// What each file must come to. "loaded" files go on through Crop and Download.
const cases = [
  { file: "good.pdf", load: "loaded", pages: 2 },
  { file: "truncated-10.pdf", load: "either" },
  { file: "truncated-50.pdf", load: "either" },
  { file: "truncated-90.pdf", load: "either" },
  { file: "truncated-99.pdf", load: "either" },
  { file: "flipped-xref.pdf", load: "loaded", pages: 2 },
  { file: "flipped-content.pdf", load: "loaded", pages: 2 },
  { file: "empty.pdf", load: "failed", message: "Failed to load PDF file: the file is empty" },
  { file: "image-named.pdf", load: "failed", message: "Failed to load PDF file: not a PDF document" },
  { file: "text-named.pdf", load: "failed", message: "Failed to load PDF file: not a PDF document" },
  { file: "user-password.pdf", load: "failed", message: "Failed to load PDF file: This PDF is protected by a password." },
  { file: "owner-password-only.pdf", load: "loaded", pages: 2 },
  { file: "page-tree-loop.pdf", load: "either" },
  { file: "missing-mediabox.pdf", load: "loaded", pages: 2 },
  { file: "negative-mediabox.pdf", load: "either" },
  { file: "zero-pages.pdf", load: "empty" },
  { file: "good.pdf", load: "loaded", pages: 2 },
  // Last, as it is by far the slowest: every page is previewed while loading
  // (minutes here), so it stops after the load; cropping is the same per-page
  // work that the other files already cover.
  { file: "thousand-pages.pdf", load: "loaded", pages: 1000, crop: false },
];

const ourLoadReasons = [
  "not a PDF document",
  "the file is empty",
  "the file is damaged or incomplete",
  "This PDF is protected by a password.",
];

let session;
const outcomes = [];

before(async () => {
  execFileSync("bash", [path.join(here, "fixtures/make-malformed-corpus.sh"), corpus], { stdio: "ignore" });
  session = await openPage();
  await session.context.addInitScript(recordNotifications);
  await session.page.goto(session.baseUrl);
  await session.page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
});

after(async () => {
  console.log("\nfile | load | crop | download");
  for (const o of outcomes) console.log(`${o.file} | ${o.load} | ${o.crop ?? "-"} | ${o.download ?? "-"}`);
  await session?.close();
  rmSync(corpus, { recursive: true, force: true });
  rmSync(downloads, { recursive: true, force: true });
});

async function notificationsSince(start) {
  return (await session.page.evaluate(() => window.__notifications)).slice(start);
}

async function waitForOutcome(start, success, failurePrefix, timeoutMs) {
  const ends = [success].flat();
  return waitFor(
    async () => (await notificationsSince(start)).find((text) => ends.includes(text) || text.startsWith(failurePrefix)),
    { timeoutMs, what: `${ends.map((text) => `"${text}"`).join(", ")} or "${failurePrefix}..."` },
  );
}

async function assertAlive() {
  assert.equal(await session.page.evaluate(() => 6 * 7), 42);
}

async function assertNoStuckLoading(text) {
  // A dismissed notification plays its leaving animation and is removed a second later.
  await waitFor(async () => (await session.page.getByText(text, { exact: true }).count()) === 0, {
    timeoutMs: 5000,
    what: `"${text}" to leave`,
  });
}

const images = (name) => session.page.getByRole("img", { name: /^Page \d+$/ });

// CORPUS_ONLY=name.pdf runs the cases of that file alone.
const only = process.env.CORPUS_ONLY;
for (const [index, c] of cases.entries()) {
  if (only && c.file !== only) continue;
  test(`${index + 1}. ${c.file}`, { timeout: 900000 }, async () => {
    const { page } = session;
    const outcome = { file: c.file };
    outcomes.push(outcome);

    const start = (await page.evaluate(() => window.__notifications)).length;
    await page.setInputFiles("#upload", path.join(corpus, c.file));
    // A file that opens with no pages (a truncated one may be repaired into
    // nothing) says so instead of claiming success.
    const loaded = await waitForOutcome(start, ["Loaded successfully!", "This PDF has no pages."], "Failed to load PDF file: ", 600000);
    outcome.load = loaded;
    await assertAlive();
    await assertNoStuckLoading("Loading PDF file...");

    if (c.message) assert.equal(loaded, c.message);
    if (c.load === "loaded") assert.equal(loaded, "Loaded successfully!");
    if (c.load === "failed") assert.match(loaded, /^Failed to load PDF file: .+/);
    // A file that fails to load gets our words, never the library's.
    if (loaded.startsWith("Failed to load PDF file: ")) assert.ok(ourLoadReasons.some((r) => loaded.endsWith(r)), loaded);
    if (c.load === "empty") assert.equal(loaded, "This PDF has no pages.");

    const crop = page.getByRole("button", { name: "Crop", exact: true });
    if (loaded !== "Loaded successfully!") {
      // Nothing of the earlier file is left on the page.
      assert.equal(await images().count(), 0);
      assert.equal(await crop.count(), 0);
      assert.equal(await page.getByRole("button", { name: "Download" }).count(), 0);
      return;
    }
    if (c.pages !== undefined) {
      await waitFor(async () => (await images().count()) === c.pages, { timeoutMs: 10000, what: `${c.pages} previews` });
    }
    const pages = await images().count();
    if (pages === 0) {
      assert.equal(await crop.count(), 0);
      return;
    }
    if (c.crop === false) return;

    const cropStart = (await page.evaluate(() => window.__notifications)).length;
    // The click returns only once the page has handled it, which is the whole split.
    await crop.click({ timeout: 600000 });
    const cropped = await waitForOutcome(cropStart, "Cropped successfully!", "Failed to crop PDF file: ", 600000);
    outcome.crop = cropped;
    await assertAlive();
    await assertNoStuckLoading("Cropping PDF file...");
    if (cropped !== "Cropped successfully!") return;
    await waitFor(async () => (await images().count()) === pages * 3, {
      timeoutMs: 10000,
      what: "source previews plus two halves each",
    });

    const downloadStart = (await page.evaluate(() => window.__notifications)).length;
    const downloadEvent = page.waitForEvent("download", { timeout: 120000 }).catch(() => null);
    await page.getByRole("button", { name: "Download" }).click({ timeout: 120000 });
    const download = await Promise.race([
      downloadEvent,
      waitForOutcome(downloadStart, "\u0000", "Could not save ", 120000),
    ]);
    if (typeof download === "string") {
      outcome.download = download;
      return;
    }
    const saved = path.join(downloads, `${index}-${download.suggestedFilename()}`);
    await download.saveAs(saved);
    const info = execFileSync("pdfinfo", [saved], { encoding: "utf8" });
    const count = Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
    assert.equal(count, pages * 2);
    outcome.download = `${download.suggestedFilename()}, ${count} pages`;
  });
}
