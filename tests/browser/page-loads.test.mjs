import assert from "node:assert/strict";
import { test } from "node:test";

import { openPage, waitFor } from "./lib/harness.mjs";

test("the served page shows the title at once and starts the library in its worker with streaming compilation", async () => {
  const session = await openPage();
  try {
    const { page, baseUrl } = session;
    const wasmResponses = [];
    page.on("response", (response) => {
      if (response.url().endsWith(".wasm")) wasmResponses.push(response);
    });
    await page.goto(baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });

    assert.equal(await page.title(), "Cleavio");
    // The library starts in the engine's worker, from the same origin, after
    // the view is up: one fetch of the module, typed so that it compiled while
    // streaming in.
    await waitFor(() => wasmResponses.length > 0, { timeoutMs: 30000, what: "the library module" });
    assert.deepEqual(
      page.workers().map((worker) => new URL(worker.url()).origin),
      [new URL(baseUrl).origin],
    );
    assert.equal(wasmResponses.length, 1);
    assert.equal(wasmResponses[0].status(), 200);
    assert.equal(wasmResponses[0].headers()["content-type"], "application/wasm");
    const fallback = session.consoleMessages.filter((m) => /streaming compile failed|falling back/i.test(m.text));
    assert.deepEqual(fallback, []);
    assert.deepEqual(session.pageErrors, []);
  } finally {
    assert.equal(await session.close(), 0, "sheetcleave-serve stops with status 0 on SIGTERM");
  }
});

/**
 * Page script, for `addInitScript`: at the moment the root first gets content
 * (a mutation callback runs before the browser paints), records the status of
 * every face of the page's web font and whether both weights check as ready.
 */
function recordFontAtFirstView() {
  new MutationObserver((_, observer) => {
    const root = document.getElementById("root");
    if (!root?.firstChild) return;
    observer.disconnect();
    window.__fontAtFirstView = {
      faces: [...document.fonts]
        .filter((face) => face.family.replaceAll('"', "") === "Comic Sans MS")
        .map((face) => `${face.weight} ${face.status}`)
        .sort(),
      regularReady: document.fonts.check('400 16px "Comic Sans MS"', "Cleavio"),
      boldReady: document.fonts.check('800 36px "Comic Sans MS"', "Cleavio"),
    };
  }).observe(document, { childList: true, subtree: true });
}

test("the title and the button are drawn in the page's web font, loaded before the landing view first shows", async () => {
  const session = await openPage();
  try {
    const { page, baseUrl } = session;
    const fontResponses = [];
    page.on("response", (response) => {
      if (response.url().endsWith(".woff2")) fontResponses.push(response);
    });
    await page.addInitScript(recordFontAtFirstView);
    await page.goto(baseUrl);
    await page.getByRole("heading", { name: "Cleavio" }).waitFor({ timeout: 30000 });

    // No frame of the view in a fallback font: both faces were loaded when the
    // view went in, and each came from the origin's hashed assets.
    assert.deepEqual(await page.evaluate(() => window.__fontAtFirstView), {
      faces: ["400 loaded", "700 loaded"],
      regularReady: true,
      boldReady: true,
    });
    assert.deepEqual(
      fontResponses.map((r) => [new URL(r.url()).pathname.replace(/-[\w]+\.woff2$/, ""), r.status()]).sort(),
      [["/assets/comic-neue-latin-400-normal", 200], ["/assets/comic-neue-latin-700-normal", 200]],
    );

    // What each element is really drawn with, as the renderer reports it: the
    // embedded font for every glyph of the title (800) and the button (600),
    // and the font set agrees that what they ask for is ready.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument");
    const cases = [
      ["title", "h1"],
      ["upload button", 'button[aria-keyshortcuts="Control+O"]'],
    ];
    for (const [name, selector] of cases) {
      const ready = await page.locator(selector).evaluate((e) => document.fonts.check(getComputedStyle(e).font, e.textContent));
      assert.equal(ready, true, name);
      const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
      assert.deepEqual(fonts.map((f) => [f.familyName, f.isCustomFont]), [["Comic Neue", true]], `${name}: ${JSON.stringify(fonts)}`);
    }
    assert.deepEqual(session.pageErrors, []);
  } finally {
    assert.equal(await session.close(), 0);
  }
});
