// The road of one file as a person takes it in Chromium: choose a PDF, see its
// pages, Crop, see the halves, Download; and the refusals and failures on the
// way. Fixtures are made by ImageMagick, img2pdf and qpdf; the downloaded file
// is read back with qpdf and pdfinfo.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, recordNotifications, requireFromPage, waitFor } from "./lib/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = mkdtempSync(path.join(tmpdir(), "sheetcleave-workflow-"));
const downloads = mkdtempSync(path.join(tmpdir(), "sheetcleave-workflow-downloads-"));
const fixture = (name) => path.join(fixtures, name);
// Where the blank band between the pages lies on each sheet of gapped.pdf, in mm from the left edge.
let gaps;

before(() => {
  execFileSync("bash", [path.join(here, "fixtures/make-workflow-fixtures.sh"), fixtures], { stdio: "ignore" });
  execFileSync("python3", [path.join(here, "../fixtures/make-endless-page.py"), fixture("endless.pdf")]);
  gaps = JSON.parse(execFileSync("python3", [path.join(here, "fixtures/make-gapped-scan.py"), fixture("gapped.pdf")], { encoding: "utf8" }));
});


after(() => {
  rmSync(fixtures, { recursive: true, force: true });
  rmSync(downloads, { recursive: true, force: true });
});

/** One Chromium page at the given scale, reloaded fresh for every test. */
function useSession(options) {
  const state = {};
  before(async () => {
    state.session = await openPage(options);
    await state.session.context.addInitScript(recordNotifications);
  });
  after(async () => {
    if (state.session) assert.deepEqual(state.session.pageErrors, []);
    await state.session?.close();
  });
  return {
    async fresh() {
      const { page, baseUrl } = state.session;
      await page.goto(baseUrl);
      await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
      return new Flow(page);
    },
  };
}

class Flow {
  constructor(page) {
    this.page = page;
    this.sourceGrid = page.getByRole("region", { name: "Pages of the chosen file" });
    this.splitGrid = page.getByRole("region", { name: "Pages after Crop" });
    this.sourceImages = this.sourceGrid.getByRole("img");
    this.splitImages = this.splitGrid.getByRole("img");
    this.crop = page.getByRole("button", { name: "Crop", exact: true });
    this.download = page.getByRole("button", { name: "Download", exact: true });
  }

  notifications() {
    return this.page.evaluate(() => window.__notifications);
  }

  /** Waits until `text` (or a text matching it) has been raised after the first `from` notifications. */
  async expectNotification(text, from = 0) {
    const matches = (t) => (text instanceof RegExp ? text.test(t) : t === text);
    return waitFor(async () => (await this.notifications()).slice(from).find(matches), {
      timeoutMs: 30000,
      what: `notification ${text}`,
    });
  }

  async choose(file) {
    const from = (await this.notifications()).length;
    await this.page.setInputFiles("#upload", file === undefined ? [] : fixture(file));
    return from;
  }

  async load(file) {
    const from = await this.choose(file);
    await this.expectNotification("Loaded successfully!", from);
  }

  async pressCrop() {
    const from = (await this.notifications()).length;
    await this.crop.click();
    return from;
  }

  async altTexts(images) {
    return images.evaluateAll((elements) => elements.map((element) => element.alt));
  }

  /**
   * For each image, once its picture has come and decoded: its natural size,
   * its displayed size and the device pixel ratio. Pictures come as their
   * pages near the visible area, so the images are brought into view first.
   */
  async pictureSizes(images) {
    const count = await images.count();
    for (let index = 0; index < count; index++) {
      const image = images.nth(index);
      await image.scrollIntoViewIfNeeded();
      await waitFor(() => image.evaluate((e) => e.complete && e.naturalWidth > 0), {
        timeoutMs: 30000,
        what: `picture ${index + 1} to decode`,
      });
    }
    return images.evaluateAll((elements) =>
      elements.map((e) => {
        const box = e.getBoundingClientRect();
        return { natural: [e.naturalWidth, e.naturalHeight], shown: [box.width, box.height], ratio: devicePixelRatio };
      }),
    );
  }

  /**
   * Every picture is at least as sharp as the screen shows it, and no larger
   * than one pixel per point times the pixel ratio; `points` is the size of
   * the page it shows.
   */
  async assertSharpEnough(images, points) {
    for (const [index, { natural, shown, ratio }] of (await this.pictureSizes(images)).entries()) {
      const what = `picture ${index + 1}: ${natural.join("x")} shown at ${shown.map((v) => v.toFixed(1)).join("x")}, ratio ${ratio}`;
      assert.ok(natural[0] >= Math.floor(shown[0] * ratio) && natural[1] >= Math.floor(shown[1] * ratio), what);
      assert.ok(natural[0] <= Math.ceil(points[0] * ratio) + 1 && natural[1] <= Math.ceil(points[1] * ratio) + 1, what);
      // The place held before the picture came has the page's proportions.
      assert.ok(Math.abs(shown[0] / shown[1] - natural[0] / natural[1]) < 0.01, what);
    }
  }

  async pressDownload() {
    const [download] = await Promise.all([this.page.waitForEvent("download"), this.download.click()]);
    return download;
  }
}

// Page sizes in points, as displayed.
const A3 = [1190.55, 841.89];
const HALF_A3 = [595.275, 841.89];

const pageNames = (count) => Array.from({ length: count }, (_, index) => `Page ${index + 1}`);

/** The page boxes of every page, read with qpdf from the file's own objects. */
function pageBoxes(file) {
  const json = JSON.parse(execFileSync("qpdf", ["--json=2", file], { encoding: "utf8", maxBuffer: 64 << 20 }));
  const objects = json.qpdf[1];
  return json.pages.map(({ object }) => {
    const dictionary = objects[`obj:${object}`].value;
    return { media: dictionary["/MediaBox"], crop: dictionary["/CropBox"], trim: dictionary["/TrimBox"] };
  });
}

function assertBoxClose(actual, expected, what) {
  assert.equal(actual?.length, 4, `${what}: ${JSON.stringify(actual)}`);
  actual.forEach((value, index) =>
    assert.ok(Math.abs(value - expected[index]) < 0.01, `${what}: ${JSON.stringify(actual)} is not ${JSON.stringify(expected)}`),
  );
}

describe("at device scale factor 1", () => {
  const session = useSession({ deviceScaleFactor: 1, viewport: { width: 1280, height: 800 } });

  test("a three-page A3 file: previews, Crop, halves, two downloads with the A4 boxes", async () => {
    const flow = await session.fresh();
    const loadFrom = await flow.choose("three-sheets.pdf");
    await flow.expectNotification("Loaded successfully!", loadFrom);
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(3));
    await flow.assertSharpEnough(flow.sourceImages, A3);
    assert.equal(await flow.download.count(), 0);

    const cropFrom = await flow.pressCrop();
    await flow.expectNotification("Cropped successfully!", cropFrom);
    assert.deepEqual(await flow.altTexts(flow.splitImages), pageNames(6));
    await flow.assertSharpEnough(flow.splitImages, HALF_A3);
    // "Cropping PDF file..." is raised and dismissed within one handler, so it
    // reaches the page in the same render as the success, above which it sits.
    assert.deepEqual(
      (await flow.notifications()).slice(loadFrom).sort(),
      ["Cropped successfully!", "Cropping PDF file...", "Loaded successfully!", "Loading PDF file..."],
    );

    const before = (await flow.notifications()).length;
    const first = await flow.pressDownload();
    const second = await flow.pressDownload();
    assert.deepEqual([first.suggestedFilename(), second.suggestedFilename()], ["three-sheets_A4.pdf", "three-sheets_A4.pdf"]);
    assert.equal((await flow.notifications()).length, before, "a download raises no notification");

    const chosen = readFileSync(fixture("three-sheets.pdf"));
    for (const [index, download] of [first, second].entries()) {
      const saved = path.join(downloads, `${index}-${download.suggestedFilename()}`);
      await download.saveAs(saved);
      // The chosen file itself, then the update that holds the halves.
      assert.ok(readFileSync(saved).subarray(0, chosen.length).equals(chosen), "the download begins with the chosen file");
      execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
      assert.match(execFileSync("pdfinfo", [saved], { encoding: "utf8" }), /^Pages:\s+6$/m);
      const boxes = pageBoxes(saved);
      assert.equal(boxes.length, 6);
      boxes.forEach((box, page) => {
        const left = page % 2 === 0;
        assertBoxClose(box.media, [0, 0, 1190.55, 841.89], `page ${page + 1} MediaBox`);
        assertBoxClose(box.crop, left ? [0, 0, 595.275, 841.89] : [595.275, 0, 1190.55, 841.89], `page ${page + 1} CropBox`);
        assertBoxClose(box.trim, left ? [0, 0, 595.28, 841.89] : [595.275, 0, 1190.555, 841.89], `page ${page + 1} TrimBox`);
      });
    }
  });

  test("a sixty-page scan: pictures come as the pages are scrolled to, and the whole road holds", async () => {
    await longScanRoad(await session.fresh());
  });

  test("a file changed on disk after it was opened: Crop and Download say so and save nothing", async () => {
    const flow = await session.fresh();
    const changing = [1, 2].map((n) => fixture(`changing-${n}-${Date.now()}.pdf`));
    const change = (file) => appendFileSync(file, "\n% changed by another program\n");
    let downloaded = 0;
    flow.page.on("download", () => downloaded++);

    copyFileSync(fixture("three-sheets.pdf"), changing[0]);
    await flow.expectNotification("Loaded successfully!", await flow.choose(path.basename(changing[0])));
    change(changing[0]);
    await flow.expectNotification("Failed to crop PDF file: the file has changed on disk since it was opened", await flow.pressCrop());
    assert.equal(await flow.splitImages.count(), 0);

    copyFileSync(fixture("three-sheets.pdf"), changing[1]);
    await flow.expectNotification("Loaded successfully!", await flow.choose(path.basename(changing[1])));
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    change(changing[1]);
    const from = (await flow.notifications()).length;
    // By keyboard: the failed previews' notifications may lie over the button.
    await flow.download.focus();
    await flow.page.keyboard.press("Enter");
    // In the words of a download that failed, staying until its Dismiss button is pressed.
    await flow.expectNotification(
      /^Could not save changing-2-\d+_A4\.pdf: the file has changed on disk since it was opened(Dismiss)?$/, from);
    assert.equal(downloaded, 0);
  });

  test("a page that takes the library minutes to draw holds up neither the page nor the next file", async () => {
    const flow = await session.fresh();
    await flow.load("endless.pdf");
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(1));
    // The page's thread answers while the engine draws: a script's answer and
    // a click's effect both come back at once.
    for (let probe = 0; probe < 3; probe++) {
      const started = Date.now();
      assert.equal(await flow.page.evaluate(() => document.title), "Cleavio");
      assert.ok(Date.now() - started < 2000, `the page answered after ${Date.now() - started} ms`);
    }
    const from = await flow.pressCrop();
    await flow.expectNotification("Cropping PDF file...", from);

    // Another file: the drawing is abandoned and the new file loads.
    await flow.load("three-sheets.pdf");
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(3));
    await flow.assertSharpEnough(flow.sourceImages, A3);
    assert.equal(await flow.splitImages.count(), 0, "the abandoned crop never shows");
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
  });

  test("a PDF without pages says so, with no preview and no Crop", async () => {
    const flow = await session.fresh();
    const from = await flow.choose("zero-pages.pdf");
    await flow.expectNotification("This PDF has no pages.", from);
    assert.ok(!(await flow.notifications()).slice(from).includes("Loaded successfully!"));
    assert.equal(await flow.sourceImages.count(), 0);
    assert.equal(await flow.crop.count(), 0);
  });

  test("a text file named .pdf is refused and nothing is shown", async () => {
    const flow = await session.fresh();
    await flow.load("one-sheet.pdf");
    const from = await flow.choose("text-named.pdf");
    await flow.expectNotification(/^Failed to load PDF file: .+/, from);
    assert.equal(await flow.sourceImages.count(), 0);
    assert.equal(await flow.crop.count(), 0);
    assert.ok(!(await flow.notifications()).slice(from).includes("Loaded successfully!"));
    // The loading notification is dismissed: it leaves within its removal delay.
    await waitFor(async () => (await flow.page.getByText("Loading PDF file...", { exact: true }).count()) === 0, {
      what: "the loading notification to leave",
    });
  });

  test("Crop a second time is refused and both grids stay", async () => {
    const flow = await session.fresh();
    await flow.load("three-sheets.pdf");
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    const from = await flow.pressCrop();
    await flow.expectNotification("Already cropped!", from);
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(3));
    assert.deepEqual(await flow.altTexts(flow.splitImages), pageNames(6));
    assert.ok(!(await flow.notifications()).slice(from).includes("Cropping PDF file..."));
  });

  test("emptying the selection is refused and the previews stay", async () => {
    const flow = await session.fresh();
    await flow.load("three-sheets.pdf");
    const from = await flow.choose(undefined);
    await flow.expectNotification("Please select a file!", from);
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(3));
    assert.equal(await flow.crop.count(), 1);
  });

  test("a new file after a split removes both grids and both buttons, and Crop works on it", async () => {
    const flow = await session.fresh();
    await flow.load("three-sheets.pdf");
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    const oldAddresses = await flow.sourceImages.or(flow.splitImages).evaluateAll((images) => images.map((i) => i.src));

    await flow.load("one-sheet.pdf");
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(1));
    assert.equal(await flow.splitImages.count(), 0);
    assert.equal(await flow.download.count(), 0);
    // The earlier previews' addresses were given back.
    const stillServed = await flow.page.evaluate(
      (urls) => Promise.all(urls.map((url) => fetch(url).then(() => url, () => null))),
      oldAddresses,
    );
    assert.deepEqual(stillServed.filter(Boolean), []);

    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    assert.deepEqual(await flow.altTexts(flow.splitImages), pageNames(2));
    const download = await flow.pressDownload();
    assert.equal(download.suggestedFilename(), "one-sheet_A4.pdf");
  });
});

describe("split options", () => {
  const session = useSession({ deviceScaleFactor: 1, viewport: { width: 1280, height: 800 } });
  const MM = 72 / 25.4;

  test("right to left with the cut 10 mm to the right: the download has the right half first, cut there", async () => {
    const flow = await session.fresh();
    await flow.load("one-sheet.pdf");
    await flow.page.getByLabel("Reading order").selectOption({ label: "Right to left" });
    await flow.page.getByLabel("Cut position (mm)").fill("10");
    // The line over the sheet has moved to where the cut will fall.
    const line = await flow.sourceGrid.getByRole("slider", { name: "Cut position of sheet 1" }).evaluate((element) => {
      const sheet = element.parentElement.getBoundingClientRect();
      return (element.querySelector(".cut-line-mark").getBoundingClientRect().left + 1 - sheet.left) / sheet.width;
    });
    const cut = 595.275 + 10 * MM;
    assert.ok(Math.abs(line - cut / 1190.55) < 0.005, `the line stands at ${line} of the sheet`);

    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    const saved = path.join(downloads, `options-${Date.now()}.pdf`);
    await (await flow.pressDownload()).saveAs(saved);
    execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
    const [first, second] = pageBoxes(saved);
    assertBoxClose(first.crop, [cut, 0, 1190.55, 841.89], "page 1 CropBox");
    assertBoxClose(first.trim, [cut, 0, cut + 595.28, 841.89], "page 1 TrimBox");
    assertBoxClose(second.crop, [0, 0, cut, 841.89], "page 2 CropBox");
    assertBoxClose(second.trim, [0, 0, 595.28, 841.89], "page 2 TrimBox");
  });

  test("a change after Crop takes the halves away, and Crop makes them anew", async () => {
    const flow = await session.fresh();
    await flow.load("three-sheets.pdf");
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    assert.deepEqual(await flow.altTexts(flow.splitImages), pageNames(6));

    await flow.page.getByLabel("Keep single pages").check();
    await waitFor(async () => (await flow.splitImages.count()) === 0, { what: "the halves to go" });
    assert.equal(await flow.download.count(), 0);
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(3));

    const from = await flow.pressCrop();
    await flow.expectNotification("Cropped successfully!", from);
    assert.ok(!(await flow.notifications()).slice(from).includes("Already cropped!"));
    assert.deepEqual(await flow.altTexts(flow.splitImages), pageNames(6));
    await flow.expectNotification("Already cropped!", await flow.pressCrop());
  });

  test("a booklet of three sheets is refused and nothing changes", async () => {
    const flow = await session.fresh();
    await flow.load("three-sheets.pdf");
    await flow.page.getByLabel("Booklet").check();
    await flow.expectNotification("Failed to crop PDF file: a booklet needs a multiple of 4 pages", await flow.pressCrop());
    assert.equal(await flow.splitImages.count(), 0);
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(3));
  });

  test("a PDF dropped on the page opens as if it had been chosen", async () => {
    const flow = await session.fresh();
    const from = (await flow.notifications()).length;
    const bytes = [...readFileSync(fixture("three-sheets.pdf"))];
    const accepted = await flow.page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], "dropped.pdf", { type: "application/pdf" }));
      const target = document.querySelector("h1");
      const fire = (type) => target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      // A cancelled event is one the page took over from the browser.
      return ["dragenter", "dragover", "drop"].map((type) => !fire(type));
    }, bytes);
    assert.deepEqual(accepted, [true, true, true]);
    await flow.expectNotification("Loaded successfully!", from);
    assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(3));
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    assert.equal((await flow.pressDownload()).suggestedFilename(), "dropped_A4.pdf");
  });

  test("with the keyboard: the choose button or Control+O opens the chooser, then focus goes to Crop and to Download", async () => {
    const { page } = await session.fresh();
    const chooserBy = async (press) => {
      const chooser = page.waitForEvent("filechooser");
      // Playwright starts taking the page's choosers as the wait begins; a round
      // trip to the page makes sure it does before the key goes.
      await page.evaluate(() => 0);
      await press();
      return chooser;
    };
    const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim());
    await page.keyboard.press("Tab");
    await waitFor(async () => (await focused()) === "Upload PDF File", { what: "focus on the choose button" });
    await (await chooserBy(() => page.keyboard.press("Enter"))).setFiles(fixture("one-sheet.pdf"));
    await waitFor(async () => (await focused()) === "Crop", { what: "focus on Crop" });
    // From anywhere, here from Crop: the next choice replaces the file.
    await (await chooserBy(() => page.keyboard.press("Control+o"))).setFiles(fixture("three-sheets.pdf"));
    await waitFor(async () => (await page.getByRole("img", { name: /^Page / }).count()) === 3, { what: "the new file" });
    await waitFor(async () => (await focused()) === "Crop", { what: "focus on Crop again" });
    await page.keyboard.press("Enter");
    await waitFor(async () => (await focused()) === "Download", { what: "focus on Download" });
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
    assert.equal(download.suggestedFilename(), "three-sheets_A4.pdf");
  });

  test("an accessibility audit finds nothing on the landing view, a loaded file or its halves", async () => {
    const flow = await session.fresh();
    const audit = async () => {
      await flow.page.addScriptTag({ path: requireFromPage.resolve("axe-core/axe.min.js") });
      return flow.page.evaluate(async () => {
        // The viewport declaration forbids pinch zoom on purpose: the page is the
        // window's whole surface, which the window's own size and text scale set.
        const { violations } = await window.axe.run(document, {
          runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"],
          rules: { "meta-viewport": { enabled: false } },
        });
        return violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.html.slice(0, 80)).join(" | ")}`);
      });
    };
    assert.deepEqual(await audit(), [], "landing view");
    await flow.load("three-sheets.pdf");
    assert.deepEqual(await audit(), [], "a loaded file");
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    assert.deepEqual(await audit(), [], "its halves");
  });

  test("the choose button and then the options are reached by keyboard, show their focus, and fit a 375-pixel window", async () => {
    const flow = await session.fresh();
    const focused = [];
    for (let press = 0; press < 9; press++) {
      await flow.page.keyboard.press("Tab");
      focused.push(
        await flow.page.evaluate(() => {
          const element = document.activeElement;
          const style = getComputedStyle(element);
          const text = element.labels?.length
            ? [...element.labels[0].childNodes].filter((node) => node.nodeType === Node.TEXT_NODE)
            : [element];
          return [text.map((node) => node.textContent).join("").trim(), style.outlineStyle, style.outlineColor];
        }),
      );
    }
    assert.deepEqual(focused, [
      ["Upload PDF File", "solid", "rgb(253, 77, 7)"],
      ["Reading order", "solid", "rgb(253, 77, 7)"],
      ["Keep single pages", "solid", "rgb(253, 77, 7)"],
      ["Booklet", "solid", "rgb(253, 77, 7)"],
      ["Cut position (mm)", "solid", "rgb(253, 77, 7)"],
      ["Remove hidden content", "solid", "rgb(253, 77, 7)"],
      ["Leave out blank pages", "solid", "rgb(253, 77, 7)"],
      ["Straighten pages", "solid", "rgb(253, 77, 7)"],
      ["Find the cut on each sheet", "solid", "rgb(253, 77, 7)"],
    ]);
    for (const key of ["Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Space"]) await flow.page.keyboard.press(key);
    assert.equal(await flow.page.getByLabel("Booklet").isChecked(), true);

    await flow.page.setViewportSize({ width: 375, height: 700 });
    const fit = await flow.page.getByRole("group", { name: "Split options" }).evaluate((row) => {
      const box = row.getBoundingClientRect();
      const controls = [...row.querySelectorAll("select, input")].map((c) => c.getBoundingClientRect());
      return {
        inside: box.left >= 0 && box.right <= 375 && controls.every((c) => c.left >= box.left && c.right <= box.right),
        pageScrolls: [document.documentElement, document.getElementById("root")].some((e) => e.scrollWidth > e.clientWidth),
      };
    });
    assert.deepEqual(fit, { inside: true, pageScrolls: false });
  });
});

describe("each sheet's own cut", () => {
  const session = useSession({ deviceScaleFactor: 1, viewport: { width: 1280, height: 800 } });
  const MM = 72 / 25.4;
  const sliders = (flow) => flow.page.getByRole("slider");
  const values = (flow) => sliders(flow).evaluateAll((all) => all.map((slider) => Number(slider.getAttribute("aria-valuenow"))));

  test("a line is as tall as its sheet beside a taller page, with its label above the sheet", async () => {
    const flow = await session.fresh();
    // A sheet beside a portrait page, which is taller in its column.
    const two = fixture("two-sheets.pdf");
    execFileSync("qpdf", ["--empty", "--pages", fixture("one-sheet.pdf"), fixture("one-sheet.pdf"), "--", two]);
    execFileSync("qpdf", [two, "--rotate=+90:2", fixture("beside-portrait.pdf")]);
    await flow.load("beside-portrait.pdf");
    await sliders(flow).first().focus();
    await flow.page.keyboard.press("ArrowRight");
    const boxes = await sliders(flow).evaluateAll((lines) =>
      lines.map((line) => {
        const sheet = line.parentElement.querySelector("img").getBoundingClientRect();
        const box = line.getBoundingClientRect();
        const note = line.querySelector(".cut-line-note")?.getBoundingClientRect();
        return { top: box.top - sheet.top, bottom: box.bottom - sheet.bottom, noteAbove: note ? note.bottom <= sheet.top : null };
      }),
    );
    assert.deepEqual(boxes, [{ top: 0, bottom: 0, noteAbove: true }, { top: 0, bottom: 0, noteAbove: null }]);
    // The one file chosen is named.
    assert.equal(await flow.page.getByText("beside-portrait.pdf", { exact: true }).count(), 1);
  });

  /** Crop, Download and the cut of every sheet, read from the left half's crop box. */
  async function downloadedCuts(flow) {
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    const saved = path.join(downloads, `cuts-${Date.now()}.pdf`);
    await (await flow.pressDownload()).saveAs(saved);
    execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
    return pageBoxes(saved).filter((_, page) => page % 2 === 0).map((box) => box.crop[2]);
  }

  test("with \"Find the cut on each sheet\" every cut lands in its sheet's gap, and the download is cut there", async () => {
    const flow = await session.fresh();
    await flow.load("gapped.pdf");
    await flow.page.getByRole("checkbox", { name: "Find the cut on each sheet" }).check();
    const inGaps = (offsets) => offsets.every((offset, sheet) => offset + 210 > gaps[sheet][0] && offset + 210 < gaps[sheet][1]);
    await waitFor(async () => inGaps(await values(flow)), { timeoutMs: 30000, what: "every line in its gap" });
    const offsets = await values(flow);
    assert.deepEqual(await sliders(flow).allTextContents(), offsets.map((offset) => `${offset > 0 ? "+" : ""}${offset} mm`));

    const cuts = await downloadedCuts(flow);
    cuts.forEach((cut, sheet) => {
      const [from, to] = gaps[sheet].map((mm) => mm * MM);
      assert.ok(cut > from && cut < to, `sheet ${sheet + 1} cut at ${cut} pt, its gap from ${from} to ${to} pt`);
    });
  });

  test("cuts through text are named on their lines and above the sheets, and Crop asks once, by keyboard", async () => {
    const flow = await session.fresh();
    await flow.load("gapped.pdf");
    // The common cut, in the middle, runs through the text of every sheet whose band lies off it.
    const through = gaps.flatMap(([from, to], sheet) => (210 > from && 210 < to ? [] : [sheet + 1]));
    const summary = flow.page.getByRole("region", { name: "Cuts to look at" });
    const words = `${through.length} sheets are cut through text:${through.join("")}`;
    await waitFor(async () => (await summary.textContent().catch(() => "")) === words, { timeoutMs: 30000, what: words });
    for (const sheet of through) {
      const line = flow.page.getByRole("slider", { name: `Cut position of sheet ${sheet}` });
      assert.equal(await line.getAttribute("aria-valuetext"), "0 mm, through text");
    }
    await summary.getByRole("button", { name: `Show sheet ${through.at(-1)}` }).click();
    assert.equal(await flow.page.evaluate(() => document.activeElement.getAttribute("aria-label")), `Cut position of sheet ${through.at(-1)}`);

    // Crop asks; Escape says no, and nothing is cropped.
    const from = await flow.pressCrop();
    const question = flow.page.getByRole("alertdialog", { name: "Cut through text?" });
    await question.waitFor({ timeout: 30000 });
    assert.equal(await flow.page.evaluate(() => document.activeElement.textContent), "Cancel");
    await flow.page.keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    assert.equal(await flow.splitImages.count(), 0);
    // Asked again, the keyboard goes ahead.
    await flow.pressCrop();
    await question.waitFor();
    await flow.page.keyboard.press("Tab");
    await flow.page.keyboard.press("Enter");
    await flow.expectNotification("Cropped successfully!", from);
    assert.equal(await flow.splitImages.count(), gaps.length * 2);

    // Each line moved into its band by keyboard is checked as it moves, and the summary goes.
    for (const sheet of through) {
      const [from, to] = gaps[sheet - 1];
      const line = flow.page.getByRole("slider", { name: `Cut position of sheet ${sheet}` });
      await line.focus();
      const steps = Math.round((from + to) / 2 - 210);
      for (let step = 0; step < Math.abs(steps); step++) await flow.page.keyboard.press(steps > 0 ? "ArrowRight" : "ArrowLeft");
      assert.equal(await line.getAttribute("aria-valuetext"), `${steps > 0 ? "+" : ""}${steps} mm`);
    }
    await summary.waitFor({ state: "detached", timeout: 30000 });
  });

  test("one sheet's cut moved with the keyboard, another's dragged: those sheets alone move", async () => {
    const flow = await session.fresh();
    await flow.load("three-sheets.pdf");
    const second = flow.page.getByRole("slider", { name: "Cut position of sheet 2" });
    await second.focus();
    for (const key of ["PageUp", "ArrowRight", "ArrowRight"]) await flow.page.keyboard.press(key);
    assert.deepEqual(await values(flow), [0, 12, 0]);
    assert.equal(await second.textContent(), "+12 mm");

    // Dragged to 40% of the third sheet's width: 42 mm left of its middle.
    const third = flow.page.getByRole("slider", { name: "Cut position of sheet 3" });
    await third.scrollIntoViewIfNeeded();
    const line = await third.boundingBox();
    const sheet = await third.evaluate((element) => element.parentElement.getBoundingClientRect().toJSON());
    await flow.page.mouse.move(line.x + line.width / 2, line.y + line.height / 2);
    await flow.page.mouse.down();
    await flow.page.mouse.move(sheet.x + sheet.width * 0.4, line.y + line.height / 2, { steps: 5 });
    await flow.page.mouse.up();
    assert.deepEqual(await values(flow), [0, 12, -42]);

    const middle = 1190.55 / 2;
    const cuts = await downloadedCuts(flow);
    [middle, middle + 12 * MM, middle - 42 * MM].forEach((expected, index) =>
      assert.ok(Math.abs(cuts[index] - expected) < 0.01, `sheet ${index + 1} cut at ${cuts[index]}, not ${expected}`),
    );
  });

  test("the cut lines are one stop on the keyboard road from the options to Crop; Control with an arrow changes sheet", async () => {
    const flow = await session.fresh();
    await flow.load("three-sheets.pdf");
    // The focused control's name: its label's own words for an input.
    const focused = () => flow.page.evaluate(() => {
      const element = document.activeElement;
      const label = element.labels?.[0];
      const own = label && [...label.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join("");
      return element.getAttribute("aria-label") ?? own?.trim() ?? element.textContent.trim();
    });
    const road = async (keys) => {
      const met = [];
      for (const key of keys) {
        await flow.page.keyboard.press(key);
        met.push(await focused());
      }
      return met;
    };
    await flow.page.getByRole("checkbox", { name: "Find the cut on each sheet" }).focus();
    // The focused sheet's line, then its "Keep this sheet whole" box.
    assert.deepEqual(await road(["Tab", "Tab", "Tab"]), ["Cut position of sheet 1", "Keep sheet 1 whole", "Crop"]);

    // Within the row the arrows still move the focused sheet's cut.
    assert.deepEqual(await road(["Shift+Tab", "Shift+Tab", "Control+ArrowRight", "PageUp", "ArrowRight", "Control+End", "ArrowLeft"]), [
      "Keep sheet 1 whole", "Cut position of sheet 1", "Cut position of sheet 2", "Cut position of sheet 2",
      "Cut position of sheet 2", "Cut position of sheet 3", "Cut position of sheet 3",
    ]);
    assert.deepEqual(await values(flow), [0, 11, -1]);
    // The row is left in one step either way, and entered again at the sheet focused last.
    assert.deepEqual(await road(["Tab", "Tab", "Shift+Tab", "Shift+Tab", "Control+Home", "Control+ArrowLeft", "Shift+Tab"]), [
      "Keep sheet 3 whole", "Crop", "Keep sheet 3 whole", "Cut position of sheet 3", "Cut position of sheet 1", "Cut position of sheet 1", "Find the cut on each sheet",
    ]);
  });

  test("with sixty sheets at 800x600, Crop and then Download are in view without scrolling", async () => {
    const flow = await session.fresh();
    await flow.page.setViewportSize({ width: 800, height: 600 });
    try {
      await flow.load("sixty-sheets.pdf");
      const inView = (button) => button.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return { scrolled: scrollY, inside: box.top >= 0 && box.bottom <= innerHeight };
      });
      assert.deepEqual(await inView(flow.crop), { scrolled: 0, inside: true });
      await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
      assert.deepEqual(await inView(flow.download), { scrolled: 0, inside: true });

      // The button's band is a bar of its own: the page scrolls above it,
      // and its end, the halves' last row, comes into view above the band.
      const endAboveBand = await flow.page.evaluate(() => {
        const root = document.getElementById("root");
        root.scrollTop = root.scrollHeight;
        const bottom = (selector) => Math.max(...[...document.querySelectorAll(selector)].map((e) => e.getBoundingClientRect().bottom));
        const band = document.querySelector(".next-band").getBoundingClientRect();
        return [root.getBoundingClientRect().bottom <= band.top, bottom("[aria-label='Pages after Crop'] img") <= band.top];
      });
      assert.deepEqual(endAboveBand, [true, true]);
    } finally {
      await flow.page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  test("previews keep their page's shape and are sharp enough at 800x600 and 375 pixels wide", async () => {
    const flow = await session.fresh();
    await flow.page.setViewportSize({ width: 800, height: 600 });
    await flow.load("three-sheets.pdf");
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    for (const width of [800, 375]) {
      await flow.page.setViewportSize({ width, height: width === 800 ? 600 : 667 });
      // A picture shown larger than before is drawn anew when it comes near the screen.
      for (const images of [flow.sourceImages, flow.splitImages]) {
        for (let index = 0; index < (await images.count()); index++) {
          const image = images.nth(index);
          await image.scrollIntoViewIfNeeded();
          await waitFor(() => image.evaluate((e) => e.complete && e.naturalWidth >= Math.floor(e.getBoundingClientRect().width * devicePixelRatio)), {
            timeoutMs: 30000,
            what: `picture ${index + 1} drawn for ${width} px`,
          });
        }
      }
      await flow.assertSharpEnough(flow.sourceImages, A3);
      await flow.assertSharpEnough(flow.splitImages, HALF_A3);
      const halves = await flow.splitImages.evaluateAll((images) =>
        images.map((image) => {
          const box = image.getBoundingClientRect();
          return [box.width, box.height];
        }),
      );
      const pageScrolls = await flow.page.evaluate(() =>
        [document.documentElement, document.getElementById("root")].some((e) => e.scrollWidth > e.clientWidth),
      );
      assert.equal(pageScrolls, false, `the page scrolls sideways at ${width} px`);
      for (const [shownWidth, shownHeight] of halves) {
        const what = `a half shown ${shownWidth}x${shownHeight} at ${width} px`;
        assert.ok(shownHeight <= 400.5, what);
        assert.ok(Math.abs(shownWidth / shownHeight - HALF_A3[0] / HALF_A3[1]) < 0.01, what);
      }
    }
  });
});

// Sixty sheets: only the pages near the screen are drawn at first; scrolling
// brings the rest, each sharp enough; Crop and Download give 120 halves.
async function longScanRoad(flow) {
  await flow.load("sixty-sheets.pdf");
  assert.deepEqual(await flow.altTexts(flow.sourceImages), pageNames(60));
  const drawn = () => flow.sourceImages.evaluateAll((images) => images.filter((i) => i.naturalWidth > 0).length);
  await waitFor(async () => (await drawn()) > 0, { what: "the first pictures" });
  assert.ok((await drawn()) < 60, "pages far from the screen are not drawn yet");
  await flow.sourceImages.nth(59).scrollIntoViewIfNeeded();
  await waitFor(() => flow.sourceImages.nth(59).evaluate((i) => i.complete && i.naturalWidth > 0), {
    timeoutMs: 30000,
    what: "the last page's picture after scrolling to it",
  });
  await flow.assertSharpEnough(flow.sourceImages, A3);

  await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
  assert.deepEqual(await flow.altTexts(flow.splitImages), pageNames(120));
  await flow.splitImages.nth(119).scrollIntoViewIfNeeded();
  await waitFor(() => flow.splitImages.nth(119).evaluate((i) => i.complete && i.naturalWidth > 0), {
    timeoutMs: 30000,
    what: "the last half's picture",
  });
  const download = await flow.pressDownload();
  const saved = path.join(downloads, `sixty-${Date.now()}.pdf`);
  await download.saveAs(saved);
  execFileSync("qpdf", ["--check", saved], { stdio: "ignore" });
  assert.match(execFileSync("pdfinfo", [saved], { encoding: "utf8" }), /^Pages:\s+120$/m);
}

describe("at device scale factor 1.5", () => {
  const session = useSession({ deviceScaleFactor: 1.5, viewport: { width: 1280, height: 800 } });

  test("previews are drawn at the display's pixel density", async () => {
    const flow = await session.fresh();
    await flow.load("one-sheet.pdf");
    await flow.assertSharpEnough(flow.sourceImages, A3);
    await flow.expectNotification("Cropped successfully!", await flow.pressCrop());
    await flow.assertSharpEnough(flow.splitImages, HALF_A3);
  });

  test("a sixty-page scan: pictures come as the pages are scrolled to, and the whole road holds", async () => {
    await longScanRoad(await session.fresh());
  });

});
