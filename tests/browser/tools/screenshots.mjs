// Takes the screenshots a reviewer looks at: the start view at 800x600 and
// 1280x800, a split result, the options row over a loaded sheet at 800x600
// and 375 pixels wide, sheets cut where their gaps were found, and three files
// chosen together. Not a test; run it by hand after a page build:
//
//   node tests/browser/tools/screenshots.mjs [OUT_DIR]   (default out/screenshots)

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { openPage, repoRoot, waitFor } from "../lib/harness.mjs";

const outDir = path.resolve(process.argv[2] ?? path.join(repoRoot, "out/screenshots"));
mkdirSync(outDir, { recursive: true });
const fixtures = mkdtempSync(path.join(tmpdir(), "sheetcleave-screenshots-"));
execFileSync("bash", [path.join(repoRoot, "tests/browser/fixtures/make-workflow-fixtures.sh"), fixtures], { stdio: "ignore" });
execFileSync("python3", [path.join(repoRoot, "tests/browser/fixtures/make-gapped-scan.py"), path.join(fixtures, "gapped.pdf")], {
  stdio: "ignore",
});

async function shoot(viewport, name, act, { fullPage = Boolean(act) } = {}) {
  const session = await openPage({ viewport });
  try {
    const { page } = session;
    await page.goto(session.baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
    if (act) await act(page);
    const file = path.join(outDir, name);
    await page.screenshot({ path: file, fullPage });
    console.log(file);
  } finally {
    await session.close();
  }
}

try {
  await shoot({ width: 800, height: 600 }, "start-800x600.png");
  await shoot({ width: 1280, height: 800 }, "start-1280x800.png");
  await shoot({ width: 1280, height: 800 }, "split-result-1280x800.png", async (page) => {
    await page.setInputFiles("#upload", path.join(fixtures, "three-sheets.pdf"));
    await page.getByText("Loaded successfully!").waitFor();
    await page.getByRole("button", { name: "Crop" }).click();
    await page.getByText("Cropped successfully!").waitFor();
    await waitFor(() => page.getByRole("img", { name: /^Page / }).evaluateAll((images) => images.every((i) => i.complete)));
    await page.mouse.move(0, 0);
  });
  // The options row with a sheet below it, the cut moved 12.5 mm to the right.
  const withOptions = async (page) => {
    await page.setInputFiles("#upload", path.join(fixtures, "one-sheet.pdf"));
    await page.getByText("Loaded successfully!").waitFor();
    await page.getByLabel("Reading order").selectOption({ label: "Right to left" });
    await page.getByLabel("Keep single pages").check();
    await page.getByLabel("Remove hidden content").check();
    await page.getByLabel("Cut position (mm)").fill("12.5");
    await page.getByLabel("Cut position (mm)").blur();
    await waitFor(() => page.getByRole("img", { name: /^Page / }).evaluateAll((images) => images.every((i) => i.complete && i.naturalWidth)));
    await page.getByRole("group", { name: "Split options" }).scrollIntoViewIfNeeded();
    await page.mouse.move(0, 0);
  };
  await shoot({ width: 800, height: 600 }, "options-800x600.png", withOptions, { fullPage: false });
  await shoot({ width: 375, height: 667 }, "options-375x667.png", withOptions, { fullPage: false });
  // An off-centre scan with every sheet's cut found.
  await shoot({ width: 1280, height: 800 }, "sheet-cuts-1280x800.png", async (page) => {
    await page.setInputFiles("#upload", path.join(fixtures, "gapped.pdf"));
    await page.getByText("Loaded successfully!").waitFor();
    await page.getByLabel("Find the cut on each sheet").check();
    await page.locator(".finding-cuts").waitFor({ state: "detached" });
    // The notification would stand over the options row.
    await page.getByText("Loaded successfully!").waitFor({ state: "detached", timeout: 30000 });
    await waitFor(() => page.getByRole("img", { name: /^Page / }).evaluateAll((images) => images.every((i) => i.complete && i.naturalWidth)));
    await page.getByRole("group", { name: "Split options" }).evaluate((row) => row.scrollIntoView({ block: "start" }));
    await page.mouse.move(0, 0);
  }, { fullPage: false });
  // Three files chosen together, cropped and saved, the second one shown.
  await shoot({ width: 1280, height: 800 }, "stack-1280x800.png", async (page) => {
    await page.setInputFiles("#upload", ["three-sheets.pdf", "gapped.pdf", "one-sheet.pdf"].map((name) => path.join(fixtures, name)));
    const states = () => page.locator("[data-row-state]").allTextContents();
    await waitFor(async () => (await states()).every((state) => state === "Loaded"), { timeoutMs: 30000 });
    await page.getByRole("button", { name: "gapped.pdf" }).click();
    await page.getByRole("button", { name: "Crop" }).click();
    // gapped.pdf's pages lie off the middle, so the common cut crosses its text.
    await page.getByRole("button", { name: "Crop anyway" }).click();
    await waitFor(async () => (await states()).every((state) => state === "Cropped"), { timeoutMs: 30000 });
    await page.getByRole("button", { name: "Download" }).click();
    await waitFor(async () => (await states()).every((state) => /^(Saved|Downloaded) as/.test(state)), { timeoutMs: 30000 });
    await page.getByText("Cropped successfully!").waitFor({ state: "detached", timeout: 30000 });
    await page.getByRole("list", { name: "Chosen files" }).evaluate((list) => list.scrollIntoView({ block: "start" }));
    // The pictures in view; those further down come only when scrolled to.
    await waitFor(() =>
      page.getByRole("img", { name: /^Page / }).evaluateAll((images) =>
        images.filter((i) => i.getBoundingClientRect().top < innerHeight).every((i) => i.complete && i.naturalWidth),
      ),
    );
    await page.mouse.move(0, 0);
  }, { fullPage: false });
} finally {
  rmSync(fixtures, { recursive: true, force: true });
}
