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
