// What the window says about a download, read from its accessibility tree as
// a screen reader would: one bar at a time, in a strip below the page that
// keeps its height, so the page never moves as bars come and go. "Saved
// <name> in <folder>" with a button that opens the folder through the
// desktop's default handler, leaving on its own; a stack's downloads told in
// one bar; "Could not save <name>: <reason>", in the same words whichever
// road the save took, staying until dismissed; and the bar's buttons in reach
// of the keyboard. Run in a D-Bus session of its own (the accessibility bus
// needs one).

import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { requireFromPage } from "../browser/lib/harness.mjs";
import {
  keyboardFocus,
  ownAccessibilityBus,
  pressMessageButton,
  startApp,
  startDisplay,
  startDriverSession,
  waitFor,
  waitForWindow,
  windowMessages,
} from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const run = promisify(execFile);

let work;
let screen;
let session;
let downloads;
let opened;
let folderHandler;
// The page's height before any bar showed: every bar leaves it as it is.
let viewHeight;

const button = (name) => session.driver.findElement(By.xpath(`//button[normalize-space()='${name}']`));
/** Presses the page's button as a user would, scrolling to it first. */
const press = async (name) => {
  const element = await button(name);
  await session.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
  await element.click();
};
const pageHeight = () => session.driver.executeScript("return innerHeight");
const assertViewUnmoved = async () => assert.equal(await pageHeight(), viewHeight, "the page keeps its height");
// The accessibility bus of a window that just started may not be up yet
// (its launcher is started on demand, and a busy machine can be slow to
// answer): the messages are then not known, which the waits below treat as
// "not yet" rather than as a failure.
const showing = () => windowMessages(screen.env).catch(() => null);
const texts = async () => (await windowMessages(screen.env)).map((message) => message.text);
// A message is matched by a string its text starts with, a RegExp, or a
// whole { text, buttons }: a bar's buttons can come a moment after its text.
const matcher = (pattern) => (message) =>
  typeof pattern === "string"
    ? message.text.startsWith(pattern)
    : pattern instanceof RegExp
      ? pattern.test(message.text)
      : JSON.stringify(message) === JSON.stringify(pattern);
/** Every message showing at once, read when one of them matches `pattern`. */
const showingWith = async (pattern, what = typeof pattern === "object" ? JSON.stringify(pattern) : String(pattern)) => {
  let seen = null;
  try {
    return await waitFor(async () => {
      seen = (await showing()) ?? seen;
      return seen?.some(matcher(pattern)) && seen;
    }, { timeoutMs: 30000, what: `the message "${what}"` });
  } catch (error) {
    error.message += `; showing: ${JSON.stringify(seen)}`;
    throw error;
  }
};
/** The showing message that matches `pattern`, once there is one. */
const messageMatching = async (pattern, what) => (await showingWith(pattern, what)).find(matcher(pattern));
const gone = (text) =>
  waitFor(async () => {
    const messages = await showing();
    return messages !== null && !messages.some((message) => message.text === text);
  }, { timeoutMs: 30000, what: `"${text}" to leave` });
/** The page's own notifications showing now. */
const pageNotices = () =>
  session.driver.executeScript(`return [...document.querySelectorAll('[role="status"]')].map((n) => n.textContent)`);

before(async () => {
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "run under dbus-run-session");
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-message-"));
  execFileSync("convert", ["-size", "1190x842", "xc:white", "-fill", "black", "-draw", "rectangle 30,30 565,812",
    "-alpha", "off", path.join(work, "sheet.jpg")]);
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", path.join(work, "two-sheets.pdf"),
    path.join(work, "sheet.jpg"), path.join(work, "sheet.jpg")]);

  screen = await startDisplay();
  const { env, home } = screen;
  delete env.NO_AT_BRIDGE;
  await ownAccessibilityBus(env);
  env.TMPDIR = path.join(home, "tmp");
  mkdirSync(env.TMPDIR);
  downloads = path.join(home, "Downloads");
  // The desktop's default handler for folders, standing in for a file
  // manager: it writes down what it was asked to open.
  opened = path.join(home, "opened");
  const probe = path.join(home, "folder-probe");
  writeFileSync(probe, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(probe, 0o755);
  mkdirSync(path.join(env.XDG_DATA_HOME, "applications"), { recursive: true });
  folderHandler = [path.join(env.XDG_DATA_HOME, "applications", "folder-probe.desktop"), path.join(env.XDG_CONFIG_HOME, "mimeapps.list")];
  writeFileSync(folderHandler[0],
    `[Desktop Entry]\nType=Application\nName=Folder probe\nExec=${probe} %u\nMimeType=inode/directory;\nNoDisplay=true\n`);
  writeFileSync(folderHandler[1], "[Default Applications]\ninode/directory=folder-probe.desktop\n");

  session = await startDriverSession(env);
  const { driver } = session;
  await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  viewHeight = await pageHeight();
  await driver.findElement(By.id("upload")).sendKeys(path.join(work, "two-sheets.pdf"));
  await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Crop']")), 120000);
  await press("Crop");
  await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Download']")), 60000);
});

after(async () => {
  await session?.stop();
  await screen?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("a saved download names the file as saved and its folder, opens the folder, and leaves on its own", async () => {
  await press("Download");
  const first = await messageMatching({ text: "Saved two-sheets_A4.pdf in ~/Downloads", buttons: ["Dismiss", "Open Folder"] });
  await assertViewUnmoved();
  assert.match(execFileSync("pdfinfo", [path.join(downloads, "two-sheets_A4.pdf")], { encoding: "utf8" }),
    /^Pages:\s+4$/m);
  await pressMessageButton(screen.env, first.text, "Dismiss");
  await gone(first.text);

  // The name was taken now: the next one is numbered, and the message says so.
  await press("Download");
  const second = await messageMatching({ text: "Saved two-sheets_A4 (1).pdf in ~/Downloads", buttons: ["Dismiss", "Open Folder"] });
  assert.deepEqual(readdirSync(downloads).sort(), ["two-sheets_A4 (1).pdf", "two-sheets_A4.pdf"]);

  await pressMessageButton(screen.env, second.text, "Open Folder");
  const asked = await waitFor(() => existsSync(opened) && readFileSync(opened, "utf8").trim(),
    { timeoutMs: 20000, what: "the folder handler to be started" });
  // GIO hands a local folder over as its path or as its file:// address.
  assert.equal(asked.replace(/^file:\/\//, ""), downloads);
  await gone(second.text);

  // Nobody touches this one: it goes after a few seconds, and the page stays where it was.
  await press("Download");
  const third = await messageMatching({ text: "Saved two-sheets_A4 (2).pdf in ~/Downloads", buttons: ["Dismiss", "Open Folder"] });
  await gone(third.text);
  await assertViewUnmoved();
});

test("a failure says why in the same words on every road, and stays until dismissed", async () => {
  rmSync(downloads, { recursive: true });
  // Downloads leads to /proc, where no process can create a file, root's included.
  symlinkSync("/proc", downloads);
  const removeHidden = () =>
    session.driver.findElement(By.xpath("//label[normalize-space()='Remove hidden content']//input"));
  const roads = [
    { road: "the plain save", removeHiddenContent: false },
    // Written whole in pieces, which the shell refuses to take in.
    { road: "with hidden content removed", removeHiddenContent: true },
  ];
  const told = [];
  for (const { road, removeHiddenContent } of roads) {
    if ((await (await removeHidden()).isSelected()) !== removeHiddenContent) await (await removeHidden()).click();
    await press("Download");
    const failure = await messageMatching("Could not save two-sheets_A4.pdf: ", `Could not save two-sheets_A4.pdf: ... (${road})`);
    assert.deepEqual(failure.buttons, ["Dismiss"], road);
    assert.deepEqual((await pageNotices()).filter((text) => /save/i.test(text) && !/^Saving/.test(text)), [],
      `${road}: the page says nothing of its own`);
    await assertViewUnmoved();
    told.push(failure.text);
    await pressMessageButton(screen.env, failure.text, "Dismiss");
    await gone(failure.text);
  }
  assert.match(told[0], /^Could not save two-sheets_A4\.pdf: cannot write in ~\/Downloads: [^.]+$/);
  assert.deepEqual(told, [told[0], told[0]]);
  assert.deepEqual(readdirSync(screen.env.TMPDIR), []);

  // A download saved meanwhile joins the failure, which stays until dismissed.
  await (await removeHidden()).click();
  await press("Download");
  const failure = await messageMatching("Could not save two-sheets_A4.pdf: ");
  rmSync(downloads);
  await press("Download");
  const both = await messageMatching({ text: `${failure.text}. Saved two-sheets_A4.pdf in ~/Downloads`, buttons: ["Dismiss", "Open Folder"] });
  await pressMessageButton(screen.env, both.text, "Dismiss");
  await gone(both.text);
  assert.deepEqual(await texts(), []);
  await assertViewUnmoved();
});

// The stack the tests from here on save.
const names = ["alpha", "beta", "gamma", "delta", "epsilon"];
/** Waits until the stack's every row is at `progress` ("opened", "cropped", ...). */
const rowsAt = (progress) => {
  const states = () => session.driver.executeScript(`return [...document.querySelectorAll("[data-row-state]")].map((row) => row.dataset.rowState)`);
  return waitFor(async () => {
    const now = await states();
    return now.length === names.length && now.every((state) => state === progress);
  }, { timeoutMs: 120000, what: `every row ${progress}` }).catch(async (error) => {
    throw new Error(`${error.message}; rows: ${JSON.stringify(await states())}`);
  });
};

test("a stack's downloads are told in one bar", async () => {
  for (const name of names) copyFileSync(path.join(work, "two-sheets.pdf"), path.join(work, `${name}.pdf`));
  // The single file's Crop and Download stay until the stack replaces them:
  // each step waits for every row to have come that far.
  await session.driver.findElement(By.id("upload")).sendKeys(names.map((name) => path.join(work, `${name}.pdf`)).join("\n"));
  await rowsAt("opened");
  await press("Crop");
  await rowsAt("cropped");
  await press("Download");

  // More files than bars ever stood at once before, all in the one bar.
  const expected = { text: `Saved ${names.length} files in ~/Downloads`, buttons: ["Dismiss", "Open Folder"] };
  const showingNow = await showingWith(expected);
  assert.deepEqual(showingNow, [expected]);
  const [stack] = showingNow;
  for (const name of names) assert.ok(existsSync(path.join(downloads, `${name}_A4.pdf`)), `${name}_A4.pdf saved`);
  await assertViewUnmoved();
  await pressMessageButton(screen.env, stack.text, "Dismiss");
  await gone(stack.text);
});

test("by keyboard alone: Tab reaches the bar's buttons, and Open Folder without a folder handler says so", async (t) => {
  // Under the test driver the page keeps Tab to itself, so this window is a
  // plain one, given the file on its command line, with no folder handler.
  await session.stop();
  session = null;
  for (const file of folderHandler) rmSync(file);
  const { env } = screen;
  const { stdout: handlers } = await run("gio", ["mime", "inode/directory"], { env });
  const app = startApp(env, { args: [path.join(work, "two-sheets.pdf")] });
  try {
    const id = await waitForWindow(env, "Cleavio");
    await run("xdotool", ["windowactivate", "--sync", id], { env });
    const key = (name) => run("xdotool", ["key", "--clearmodifiers", name], { env });
    const focus = () => keyboardFocus(env).catch(() => null);
    const said = (focused) => JSON.stringify(focused && { role: focused.role, name: focused.name });
    const focusOn = (name) =>
      waitFor(async () => (await focus())?.name === name, { timeoutMs: 120000, what: `${name} to have the focus` });
    /**
     * Presses `keys` until `name` has the focus, each press once the one
     * before has moved it (to nothing, too); gives how many presses it took.
     */
    const tabTo = async (name, { most, keys = "Tab" }) => {
      let now = await focus();
      for (let presses = 0; ; presses++) {
        if (now?.name === name) return presses;
        if (presses === most) throw new Error(`${name} not reached in ${most} presses of ${keys}; at ${said(now)}`);
        const before = said(now);
        await key(keys);
        await waitFor(async () => {
          now = await focus();
          return said(now) !== before;
        }, { timeoutMs: 60000, what: `${keys} to move the focus from ${before}` });
      }
    };

    // The page gives each step's button the focus as it comes.
    await focusOn("Crop");
    await key("Return");
    await focusOn("Download");
    await key("Return");
    const saved = await messageMatching(/^Saved two-sheets_A4 \(\d\)\.pdf in ~\/Downloads$/, "Saved two-sheets_A4 (n).pdf");
    await messageMatching({ text: saved.text, buttons: ["Dismiss", "Open Folder"] });
    // Past the page's last stop (its footer link), into the bar, in its order.
    assert.ok((await tabTo("Open Folder", { most: 4 })) <= 4);
    assert.deepEqual(await focus(), { role: "push button", name: "Open Folder" });
    assert.equal(await tabTo("Dismiss", { most: 1 }), 1);
    assert.equal(await tabTo("Open Folder", { most: 1, keys: "shift+Tab" }), 1);
    await key("Return");
    await gone(saved.text);
    if (handlers.includes(".desktop")) {
      t.diagnostic(`this machine has a folder handler: ${handlers.trim()}`);
      return;
    }
    const unopened = await messageMatching({ text: "Could not open ~/Downloads: no application is set to open folders", buttons: ["Dismiss"] });
    await tabTo("Dismiss", { most: 4 });
    await key("Return");
    await gone(unopened.text);
  } finally {
    await app.stop();
  }
});
