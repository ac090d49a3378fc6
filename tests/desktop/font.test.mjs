// The page's font in the real window: the web view draws the title in the
// same font as Chromium does, compared on the screen's own pixels.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { openPage, requireFromPage } from "../browser/lib/harness.mjs";
import { startDisplay, startDriverSession, waitFor, waitForWindow, windowImage } from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const { PNG } = requireFromPage("pngjs");
const run = promisify(execFile);

let screen;
let session;

before(async () => {
  screen = await startDisplay();
  session = await startDriverSession(screen.env);
});

after(async () => {
  await session?.stop();
  await screen?.stop();
});

/**
 * Page script: where the title's word is drawn, in CSS pixels of the
 * viewport, the viewport's size, and the state of the web font's faces.
 */
const TITLE_PROBE = `
  const title = document.querySelector("h1");
  const text = [...title.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  const range = document.createRange();
  range.selectNodeContents(text);
  const box = range.getBoundingClientRect();
  return {
    box: { x: box.x, y: box.y, width: box.width, height: box.height },
    viewport: { width: innerWidth, height: innerHeight },
    faces: [...document.fonts].filter((f) => f.family.replaceAll('"', "") === "Comic Sans MS")
      .map((f) => f.weight + " " + f.status).sort(),
    ready: document.fonts.check('800 36px "Comic Sans MS"', "Cleavio"),
  };`;

/**
 * The title's ink: a mask of the pixels inside `area` that carry its orange
 * gradient (#FD8F2F to #FD4D07) over the pale background, from an image of
 * 3 (RGB) or 4 (RGBA) bytes a pixel.
 */
function titleInk({ width, data, channels }, area) {
  const mask = new Uint8Array(area.width * area.height);
  for (let y = 0; y < area.height; y++) {
    for (let x = 0; x < area.width; x++) {
      const at = ((area.y + y) * width + area.x + x) * channels;
      const [r, g, b] = [data[at], data[at + 1], data[at + 2]];
      mask[y * area.width + x] = r > 200 && r - b > 110 && r - g > 50 ? 1 : 0;
    }
  }
  return mask;
}

/**
 * The pixels around a word's box, of the size of `like` when given, so that
 * two engines' shots of it can be laid over each other.
 */
function around(box, like) {
  return {
    x: Math.round(box.x) - 4,
    y: Math.round(box.y) - 4,
    width: like?.width ?? Math.ceil(box.width) + 8,
    height: like?.height ?? Math.ceil(box.height) + 8,
  };
}

/**
 * How closely two masks of one area agree, from 0 to 1: the smaller of the
 * shares of each mask's ink that has ink of the other within one pixel, at
 * the best shift of up to `reach` pixels either way (the engines place the
 * word up to a pixel apart and smooth its edges differently, which a plain
 * pixel-for-pixel overlap of strokes three pixels wide would count against them).
 */
function agreement(a, b, { width, height }, reach = 2) {
  const near = (mask, x, y, dx, dy) => {
    for (let ny = y + dy - 1; ny <= y + dy + 1; ny++) {
      for (let nx = x + dx - 1; nx <= x + dx + 1; nx++) {
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && mask[ny * width + nx]) return true;
      }
    }
    return false;
  };
  let best = 0;
  for (let dy = -reach; dy <= reach; dy++) {
    for (let dx = -reach; dx <= reach; dx++) {
      let inkA = 0;
      let inkB = 0;
      let aNearB = 0;
      let bNearA = 0;
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          if (a[y * width + x]) {
            inkA++;
            if (near(b, x, y, dx, dy)) aNearB++;
          }
          if (b[y * width + x]) {
            inkB++;
            if (near(a, x, y, -dx, -dy)) bNearA++;
          }
        }
      }
      if (inkA && inkB) best = Math.max(best, Math.min(aNearB / inkA, bNearA / inkB));
    }
  }
  return best;
}

/** The landing view in Chromium at `viewport`, with `style` added: the title probe and a screenshot. */
async function chromiumView(viewport, style) {
  const chromium = await openPage({ viewport });
  try {
    const { page } = chromium;
    await page.goto(chromium.baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });
    if (style) await page.addStyleTag({ content: style });
    await page.mouse.move(0, 0);
    const probe = await page.evaluate(`(() => {${TITLE_PROBE}})()`);
    const png = PNG.sync.read(await page.screenshot());
    return { probe, image: { width: png.width, data: png.data, channels: 4 } };
  } finally {
    await chromium.close();
  }
}

test("the window draws the title in the page's web font, as Chromium does at the same size", async () => {
  const { driver } = session;
  await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  // The title grows under the pointer; keep the pointer off the page.
  await run("xdotool", ["mousemove", "0", "0"], { env: screen.env });
  const windowId = await waitForWindow(screen.env, "Cleavio");
  const inWindow = await driver.executeScript(TITLE_PROBE);
  assert.deepEqual(inWindow.faces, ["400 loaded", "700 loaded"]);
  assert.equal(inWindow.ready, true);

  // The screen's pixels, once the title shows and two shots in a row agree on
  // it: the window paints a while after the page is ready, and may still be
  // settling after its first paint.
  const area = around(inWindow.box);
  const shoot = async () => {
    const { width, rgb } = await windowImage(screen.env, windowId);
    return titleInk({ width, data: rgb, channels: 3 }, area);
  };
  let previous = await shoot();
  const windowInk = await waitFor(async () => {
    const next = await shoot();
    const same = previous.every((v, i) => v === next[i]);
    previous = next;
    return same && next.includes(1) && next;
  }, { timeoutMs: 20000, what: "the window's title to stay the same in two screenshots" });

  const chromium = await chromiumView(inWindow.viewport);
  // Same font at the same size: the word takes the same room. (Where it lies
  // differs by a few pixels, as the form controls below it are the engines'
  // own and the column is centred.)
  for (const key of ["width", "height"]) {
    assert.ok(Math.abs(chromium.probe.box[key] - inWindow.box[key]) <= 2,
      `title box ${key}: window ${JSON.stringify(inWindow.box)}, Chromium ${JSON.stringify(chromium.probe.box)}`);
  }
  const chromiumInk = titleInk(chromium.image, around(chromium.probe.box, area));
  const same = agreement(windowInk, chromiumInk, area);

  // The bar, and proof that the measure draws it between fonts: the title in
  // the fonts the two engines fell back to before the page had its own (the
  // window a serif, Chromium a sans). Measured on this machine, the same font
  // agrees to 0.997 to 1.000 across the engines and these to 0.65 and 0.68, so
  // 0.9 leaves room on both sides.
  const BAR = 0.9;
  const fallbacks = [];
  for (const family of ["DejaVu Serif", "DejaVu Sans"]) {
    const other = await chromiumView(inWindow.viewport, `h1 { font-family: "${family}" !important; }`);
    fallbacks.push([family, agreement(titleInk(other.image, around(other.probe.box, area)), chromiumInk, area)]);
  }
  console.log(`title ink agreement with Chromium's: window ${same.toFixed(3)}, ` +
    fallbacks.map(([family, value]) => `${family} ${value.toFixed(3)}`).join(", "));
  assert.ok(same >= BAR, `the window's title differs from Chromium's: ${same.toFixed(3)}`);
  for (const [family, value] of fallbacks) assert.ok(value < BAR, `${family} passes for the page's font: ${value.toFixed(3)}`);
});
