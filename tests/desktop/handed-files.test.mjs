// Files handed to the window from outside the page (a second start) as the
// origin serves them: the stack taken once as JSON, each file read by its id
// in ranges straight from disk, the update appended for a download through the
// window's download road, a file changed on disk refused with our message, and
// a scan's picture decoded by reference. Every request is a fetch in the real window, from
// a document of the origin that is not the page (the page would take the
// stack itself; open-file.test.mjs follows it there). Run in a D-Bus session
// of its own, where the second start finds the first.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, unlinkSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { ownAccessibilityBus, scanFile, startApp, startDisplay, startDriverSession, waitFor, within } from "./lib/desktop.mjs";

let work;
let screen;
let session;
let driver;
const files = {};


before(async () => {
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "run under dbus-run-session");
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-handed-"));
  for (const [name, sheets] of [["alpha", 1], ["beta", 2], ["gamma", 1], ["delta", 1]]) files[name] = scanFile(work, name, sheets);
  files.missing = path.join(work, "missing.pdf");
  screen = await startDisplay();
  // The web view asks the session bus for an accessibility bus: this session's own.
  await ownAccessibilityBus(screen.env);
  session = await startDriverSession(screen.env);
  driver = session.driver;
  await driver.wait(async () => (await driver.getCurrentUrl()).startsWith("sheetcleave://"), 90000);
  // The page takes every stack it is told of; a plain answer of the origin
  // takes none, so the stack waits for these requests.
  await driver.get("sheetcleave://localhost/handed/none");
  const handing = startApp(screen.env, { args: [files.alpha, files.beta, files.missing] });
  assert.equal((await within(handing.exited, 60000, "the start that hands the files")).code, 0);
});

after(async () => {
  await session?.stop();
  await screen?.stop();
  rmSync(work, { recursive: true, force: true });
});

/**
 * The page's own fetch of `address`: its status, the headers asked for, and
 * its body as text, or as a SHA-256 and a length when `digest` is set.
 */
function pageFetch(address, { method = "GET", headers = {}, body, digest = false, read = [] } = {}) {
  return driver.executeAsyncScript(
    `const [address, init, digest, read, done] = arguments;
     fetch(address, init).then(async (response) => {
       const bytes = new Uint8Array(await response.arrayBuffer());
       const hash = digest
         ? [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))].map((b) => b.toString(16).padStart(2, "0")).join("")
         : null;
       done({ status: response.status, headers: Object.fromEntries(read.map((name) => [name, response.headers.get(name)])),
              text: digest ? null : new TextDecoder().decode(bytes), hash, length: bytes.length });
     }, (error) => done({ error: String(error) }));`,
    address, { method, headers, body, cache: "no-store" }, digest, read,
  );
}

/** Clicks a link to `address` as the page does to save a file. */
const clickDownload = (address) => driver.executeScript(
  `const link = document.createElement("a");
   link.href = arguments[0];
   link.download = "";
   document.body.append(link);
   link.click();
   link.remove();`,
  address,
);

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
let stack;
const idOf = (name) => stack.files.find((file) => file.name === `${name}.pdf`).id;

test("the handed files wait as one stack with ids, sizes and times, taken once", async () => {
  const taken = await waitFor(async () => {
    const answer = await pageFetch("/handed-files", { read: ["Content-Type", "Cache-Control"] });
    return answer.status === 200 ? answer : null;
  }, { timeoutMs: 90000, what: "the stack" });
  assert.equal(taken.headers["Content-Type"], "application/json");
  assert.equal(taken.headers["Cache-Control"], "no-store");
  stack = JSON.parse(taken.text);
  const described = (name) => ({ name: `${name}.pdf`, size: statSync(files[name]).size,
    lastModified: Math.floor(statSync(files[name]).mtimeMs) });
  assert.deepEqual(stack.files.map(({ id, ...rest }) => rest),
    [described("alpha"), described("beta"), { name: "missing.pdf", error: "No such file or directory" }]);
  assert.match(idOf("alpha"), /^[0-9a-f-]{36}$/);
  assert.notEqual(idOf("alpha"), idOf("beta"));
  assert.equal((await pageFetch("/handed-files")).status, 404);
});

test("a handed file is read from disk, whole or a range of its bytes", async () => {
  const bytes = readFileSync(files.alpha);
  const read = ["Content-Range", "Accept-Ranges", "Content-Type"];
  const whole = await pageFetch(`/handed/${idOf("alpha")}`, { digest: true, read });
  assert.deepEqual([whole.status, whole.length, whole.hash], [200, bytes.length, sha256(bytes)]);
  assert.equal(whole.headers["Accept-Ranges"], "bytes");

  const ranges = [
    ["bytes=0-99", 0, 99],
    [`bytes=${bytes.length - 10}-`, bytes.length - 10, bytes.length - 1],
    ["bytes=-7", bytes.length - 7, bytes.length - 1],
    [`bytes=1000-${bytes.length + 5000}`, 1000, bytes.length - 1],
  ];
  for (const [range, first, last] of ranges) {
    const part = await pageFetch(`/handed/${idOf("alpha")}`, { headers: { Range: range }, digest: true, read });
    assert.equal(part.status, 206, range);
    assert.equal(part.headers["Content-Range"], `bytes ${first}-${last}/${bytes.length}`, range);
    assert.deepEqual([part.length, part.hash], [last - first + 1, sha256(bytes.subarray(first, last + 1))], range);
  }
  const past = await pageFetch(`/handed/${idOf("alpha")}`, { headers: { Range: `bytes=${bytes.length}-` }, read });
  assert.deepEqual([past.status, past.headers["Content-Range"]], [416, `bytes */${bytes.length}`]);
  assert.equal((await pageFetch("/handed/no-such-id")).status, 404);
});

test("an update is saved after its file through the window's download road, under the name asked, once", async () => {
  const downloads = path.join(screen.home, "Downloads");
  mkdirSync(downloads, { recursive: true });
  const update = "\n% the update\n";
  const kept = await pageFetch(`/handed/${idOf("alpha")}/update`, { method: "POST", body: update });
  assert.equal(kept.status, 200);
  const { download } = JSON.parse(kept.text);
  const address = `/handed/${idOf("alpha")}/download/${download}?name=${encodeURIComponent("alpha_A4.pdf")}`;
  await clickDownload(address);
  const saved = path.join(downloads, "alpha_A4.pdf");
  await waitFor(() => existsSync(saved), { timeoutMs: 30000, what: "the saved download" });
  assert.deepEqual(readFileSync(saved), Buffer.concat([readFileSync(files.alpha), Buffer.from(update)]));
  assert.equal((await pageFetch(address)).status, 404);
});

test("a file changed or gone since it was handed answers 409 with our message", async () => {
  const update = await pageFetch(`/handed/${idOf("beta")}/update`, { method: "POST", body: "x" });
  const { download } = JSON.parse(update.text);
  appendFileSync(files.beta, "appended by another program\n");
  const message = "the file has changed on disk since it was opened";
  for (const [address, headers] of [[`/handed/${idOf("beta")}`, { Range: "bytes=0-9" }], [`/handed/${idOf("beta")}`, {}],
    [`/handed/${idOf("beta")}/download/${download}`, {}]]) {
    const answer = await pageFetch(address, { headers, read: ["X-File-Error"] });
    assert.equal(answer.status, 409, address);
    assert.equal(decodeURIComponent(answer.headers["X-File-Error"]), message, address);
  }
  // Saved as a download, it is refused on the window's usual road, and nothing is saved.
  const second = JSON.parse((await pageFetch(`/handed/${idOf("beta")}/update`, { method: "POST", body: "x" })).text);
  await clickDownload(`/handed/${idOf("beta")}/download/${second.download}?name=beta_A4.pdf`);
  await waitFor(() => session.output().includes(`sheetcleave: could not save beta_A4.pdf: ${message}`),
    { timeoutMs: 30000, what: "the refused download's line on standard error" });
  assert.ok(!existsSync(path.join(screen.home, "Downloads", "beta_A4.pdf")));
  unlinkSync(files.alpha);
  assert.equal((await pageFetch(`/handed/${idOf("alpha")}`, { headers: { Range: "bytes=0-9" } })).status, 409);
});

test("a second start with two files replaces the stack, and ends with status 0", async () => {
  const again = startApp(screen.env, { args: [files.gamma, files.delta] });
  const ended = await within(again.exited, 60000, "the second start to end");
  assert.deepEqual({ ...ended, ...again.output }, { code: 0, signal: null, stdout: "", stderr: "" });
  const taken = await waitFor(async () => {
    const answer = await pageFetch("/handed-files");
    return answer.status === 200 ? JSON.parse(answer.text) : null;
  }, { timeoutMs: 60000, what: "the second stack" });
  assert.deepEqual(taken.files.map((file) => file.name), ["gamma.pdf", "delta.pdf"]);
  // The first stack's files are let go.
  assert.equal((await pageFetch(`/handed/${idOf("beta")}`)).status, 404);
  stack = taken;
  assert.equal((await pageFetch(`/handed/${idOf("gamma")}`, { headers: { Range: "bytes=0-4" } })).text, "%PDF-");
});

// Where the scan's one picture lies in the file, as the page finds it in the
// cross-reference table: its object's offset and number, and its /Length.
function pictureIn(file) {
  const text = readFileSync(file).toString("latin1");
  const image = text.indexOf("/Subtype /Image");
  const head = text.lastIndexOf(" 0 obj", image);
  const at = text.lastIndexOf("\n", head) + 1;
  const length = Number(/\/Length (\d+)/.exec(text.slice(head))[1]);
  return { at, object: Number(text.slice(at, head)), length };
}

test("the window decodes a handed file's picture found by reference, in grey when asked", async () => {
  const { at, object, length } = pictureIn(files.gamma);
  const picture = (query, id = idOf("gamma")) =>
    pageFetch(`/handed/${id}/picture?${new URLSearchParams(query)}`, {
      read: ["X-Image-Width", "X-Image-Height", "X-Image-Components", "X-Error"],
      digest: true,
    });
  const asked = { at, object, length };
  // The scan's picture is 1190 by 842 pixels, grey.
  const whole = await picture({ ...asked, scale: 1 });
  assert.deepEqual([whole.status, whole.headers["X-Image-Width"], whole.headers["X-Image-Height"], whole.length],
    [200, "1190", "842", 1190 * 842 * Number(whole.headers["X-Image-Components"])]);
  const small = await picture({ ...asked, scale: 8, grey: 1 });
  assert.deepEqual([small.status, small.headers["X-Image-Width"], small.headers["X-Image-Height"],
    small.headers["X-Image-Components"], small.length], [200, "149", "106", "1", 149 * 106]);
  // Anything but that object's JPEG stream is refused with the reason, and the page draws it itself.
  for (const wrong of [{ ...asked, object: object + 1 }, { ...asked, at: at + 1 }, { ...asked, at: 10 ** 9 },
    { ...asked, scale: 3 }, { ...asked, length: length + 10 ** 6 }]) {
    const refused = await picture({ ...wrong, scale: wrong.scale ?? 8 });
    assert.equal(refused.status, 400, JSON.stringify(wrong));
    assert.ok(decodeURIComponent(refused.headers["X-Error"] ?? "").length > 0, JSON.stringify(wrong));
  }
  assert.equal((await picture({ ...asked, scale: 8 }, "no-such-file")).status, 404);
});
