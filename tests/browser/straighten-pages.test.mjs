// "Straighten pages" in Chromium: a scanned sheet whose halves were turned
// 1.5 degrees one way and 1 degree the other shows, after Crop, each half's
// angle beside its preview; the arrows set it by hand a tenth at a time and
// reset goes back to the angle found. The download passes qpdf's check.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { openPage, recordNotifications, waitFor } from "./lib/harness.mjs";

const work = mkdtempSync(path.join(tmpdir(), "sheetcleave-straighten-"));
let session;

before(async () => {
  // Lines of text on both halves of an A3 sheet, drawn by mutool at 100 dpi,
  // each half turned on its own by ImageMagick, then one JPEG on a page.
  const lines = [];
  for (let line = 0; line < 24; line++) {
    const y = 740 - line * 26;
    lines.push(`BT /F1 14 Tf 70 ${y} Td (Line ${line} of the left page, set in plain type.) Tj ET`);
    lines.push(`BT /F1 14 Tf 665 ${y} Td (Line ${line} of the right page, set in plain type.) Tj ET`);
  }
  writeFileSync(path.join(work, "page.txt"), ["%%MediaBox 0 0 1190.55 841.89", "%%Font F1 Helvetica", ...lines, ""].join("\n"));
  execFileSync("mutool", ["create", "-o", path.join(work, "text.pdf"), path.join(work, "page.txt")]);
  execFileSync("mutool", ["draw", "-q", "-r", "100", "-c", "gray", "-o", path.join(work, "sheet.png"), path.join(work, "text.pdf"), "1"]);
  const half = (geometry, degrees, name) =>
    execFileSync("convert", [path.join(work, "sheet.png"), "-crop", geometry, "+repage", "-background", "white", "-rotate", String(degrees),
      "-gravity", "center", "-extent", "827x1169", path.join(work, name)]);
  half("827x1169+0+0", 1.5, "left.png");
  half("827x1169+827+0", -1, "right.png");
  execFileSync("convert", [path.join(work, "left.png"), path.join(work, "right.png"), "+append", "-quality", "85", path.join(work, "scan.jpg")]);
  execFileSync("img2pdf", ["--pagesize", "420mmx297mm", "-o", path.join(work, "scan.pdf"), path.join(work, "scan.jpg")]);
  session = await openPage({ viewport: { width: 1280, height: 800 } });
  await session.context.addInitScript(recordNotifications);
});

after(async () => {
  if (session) assert.deepEqual(session.pageErrors, []);
  await session?.close();
  rmSync(work, { recursive: true, force: true });
});

test("each half's angle is shown, set by hand and reset", async () => {
  const { page, baseUrl } = session;
  await page.goto(baseUrl);
  await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
  await page.setInputFiles("#upload", path.join(work, "scan.pdf"));
  await waitFor(() => page.evaluate(() => window.__notifications.includes("Loaded successfully!")), { timeoutMs: 30000, what: "the file to load" });
  const option = page.getByRole("checkbox", { name: "Straighten pages" });
  assert.equal(await option.isChecked(), false);
  await option.check();
  await page.getByRole("button", { name: "Crop", exact: true }).click();
  const halves = page.getByRole("region", { name: "Pages after Crop" });
  await halves.getByRole("img").nth(1).waitFor({ timeout: 30000 });

  const angle = (index) => halves.getByRole("group", { name: `Angle of page ${index}` }).getByRole("status");
  const found = async (index) => {
    await waitFor(async () => /^[+-]?\d+\.\d°$/.test(await angle(index).textContent()), { timeoutMs: 30000, what: `page ${index}'s angle` });
    return Number((await angle(index).textContent()).replace("°", ""));
  };
  // ImageMagick turns clockwise for a positive angle, as the control counts.
  const left = await found(1);
  assert.ok(Math.abs(left - 1.5) <= 0.15, `the left half found at ${left}`);
  const right = await found(2);
  assert.ok(Math.abs(right + 1) <= 0.15, `the right half found at ${right}`);
  const shown = (degrees) => `${degrees > 0 ? "+" : ""}${degrees.toFixed(1)}°`;

  const control = halves.getByRole("group", { name: "Angle of page 1" });
  await control.getByRole("button", { name: "Turn page 1 back more" }).click();
  assert.equal(await angle(1).textContent(), `${shown(left + 0.1)} set`);
  await control.getByRole("button", { name: "Turn page 1 back less" }).click();
  await control.getByRole("button", { name: "Turn page 1 back less" }).click();
  assert.equal(await angle(1).textContent(), `${shown(left - 0.1)} set`);
  await control.getByRole("button", { name: "Page 1 at the angle found" }).click();
  assert.equal(await angle(1).textContent(), shown(left));
  assert.equal(await control.getByRole("button", { name: "Page 1 at the angle found" }).count(), 0);

  const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Download", exact: true }).click()]);
  const saved = path.join(work, "saved.pdf");
  await download.saveAs(saved);
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
});
