// A download the page writes in pieces, in the real window: the shell takes
// each piece into a hidden file in the downloads folder and, when the page
// downloads the file's address, moves it to its name. Driven from the page's
// script as the workflow does it (shell/protocol.ts), without the engine.

import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { startDisplay, startDriverSession, waitFor } from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");

let screen;
let session;
let driver;
let downloads;

before(async () => {
  screen = await startDisplay();
  downloads = path.join(screen.home, "Downloads");
  session = await startDriverSession(screen.env);
  driver = session.driver;
  await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
});

after(async () => {
  await session?.stop();
  await screen?.stop();
});

const hidden = () => (existsSync(downloads) ? readdirSync(downloads).filter((name) => name.startsWith(".")) : []);

/** Runs `body` in the page (an async function's body, with `pieces` given); gives what it returns. */
const inPage = (body, ...args) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then(done, (error) => done({ error: String(error) }));`,
    ...args,
  );

test("pieces appended in order are downloaded under their name, with nothing left beside it", async () => {
  const answer = await inPage(`
    const made = await fetch("/written", { method: "POST" });
    const { id } = await made.json();
    const statuses = [];
    for (const text of ["%PDF-1.7\\n", "x".repeat(5 << 20), "\\n%%EOF\\n"]) {
      const piece = await fetch("/written/" + id, { method: "POST", body: new TextEncoder().encode(text) });
      statuses.push(piece.status);
    }
    const link = document.createElement("a");
    link.href = "/written/" + id + "/" + encodeURIComponent("exam été_A4.pdf");
    link.download = "ignored.pdf";
    link.click();
    return { id, statuses };
  `);
  assert.deepEqual(answer.statuses, [200, 200, 200], JSON.stringify(answer));
  const saved = path.join(downloads, "exam été_A4.pdf");
  await waitFor(() => existsSync(saved), { timeoutMs: 60000, what: "the download" });
  const bytes = readFileSync(saved);
  assert.equal(bytes.length, 9 + (5 << 20) + 7);
  assert.equal(bytes.subarray(0, 9).toString(), "%PDF-1.7\n");
  assert.equal(bytes.subarray(-7).toString(), "\n%%EOF\n");
  assert.deepEqual(hidden(), [], "no hidden file is left beside it");

  // Taken once: the file is gone from the shell, so its pieces are refused.
  const after = await inPage(`
    const piece = await fetch("/written/" + arguments[0], { method: "POST", body: "more" });
    return { status: piece.status, reason: decodeURIComponent(piece.headers.get("X-File-Error") ?? "") };
  `, answer.id);
  assert.deepEqual(after, { status: 409, reason: "no such file is being written" });
});

test("a file given up is let go, and only four are kept", async () => {
  const answer = await inPage(`
    const ids = [];
    for (let i = 0; i < 6; i++) {
      const made = await fetch("/written", { method: "POST" });
      ids.push((await made.json()).id);
      await fetch("/written/" + ids[i], { method: "POST", body: "piece " + i });
    }
    const dropped = await fetch("/written/" + ids[5], { method: "DELETE" });
    const oldest = await fetch("/written/" + ids[0], { method: "POST", body: "late" });
    const read = await fetch("/written/" + ids[4] + "/x.pdf");
    return { dropped: dropped.status, oldest: oldest.status, read: await read.text() };
  `);
  assert.deepEqual(answer, { dropped: 200, oldest: 409, read: "piece 4" });
  assert.equal(hidden().length, 3);
});

test("what is left goes when the window closes", async () => {
  assert.ok(hidden().length > 0);
  await session.stop();
  session = null;
  await waitFor(() => hidden().length === 0, { timeoutMs: 20000, what: "the hidden files to go" });
});
