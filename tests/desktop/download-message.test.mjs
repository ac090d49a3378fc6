// What the window says about a download, read from its accessibility tree as
// a screen reader would: "Saved <name> in <folder>" with a button that opens
// the folder through the desktop's default handler and a message that leaves
// on its own, and "Could not save <name>: <reason>" that stays until
// dismissed. Run in a D-Bus session of its own (the accessibility bus needs one).

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { pressMessageButton, startDisplay, startDriverSession, waitFor, windowMessages } from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");

let work;
let screen;
let session;
let downloads;
let opened;

const button = (name) => session.driver.findElement(By.xpath(`//button[normalize-space()='${name}']`));
/**
 * Presses the page's button as a user would, scrolling to it first: while a
 * message shows, the view is that much lower, and WebKitWebDriver does not
 * scroll a button that is partly in view any further before it clicks.
 */
const press = async (name) => {
  const element = await button(name);
  await session.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
  await element.click();
};
// The accessibility bus of a window that just started may not be up yet
// (its launcher is started on demand, and a busy machine can be slow to
// answer): the messages are then not known, which the waits below treat as
// "not yet" rather than as a failure.
const showing = () => windowMessages(screen.env).catch(() => null);
const texts = async () => (await windowMessages(screen.env)).map((message) => message.text);
/** The showing message whose text starts with `start`, once there is one. */
const messageStarting = (start, what = start) =>
  waitFor(async () => (await showing())?.find((message) => message.text.startsWith(start)),
    { timeoutMs: 30000, what: `the message "${what}"` });
const gone = (text) =>
  waitFor(async () => {
    const messages = await showing();
    return messages !== null && !messages.some((message) => message.text === text);
  }, { timeoutMs: 30000, what: `"${text}" to leave` });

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
  writeFileSync(path.join(env.XDG_DATA_HOME, "applications", "folder-probe.desktop"),
    `[Desktop Entry]\nType=Application\nName=Folder probe\nExec=${probe} %u\nMimeType=inode/directory;\nNoDisplay=true\n`);
  writeFileSync(path.join(env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\ninode/directory=folder-probe.desktop\n");

  session = await startDriverSession(env);
  const { driver } = session;
  await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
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
  const first = await messageStarting("Saved two-sheets_A4.pdf");
  assert.deepEqual(first, { text: "Saved two-sheets_A4.pdf in ~/Downloads", buttons: ["Dismiss", "Open Folder"] });
  assert.match(execFileSync("pdfinfo", [path.join(downloads, "two-sheets_A4.pdf")], { encoding: "utf8" }),
    /^Pages:\s+4$/m);

  // The name was taken now: the next one is numbered, and the message says so.
  await press("Download");
  const second = await messageStarting("Saved two-sheets_A4 (1).pdf");
  assert.equal(second.text, "Saved two-sheets_A4 (1).pdf in ~/Downloads");
  assert.deepEqual(readdirSync(downloads).sort(), ["two-sheets_A4 (1).pdf", "two-sheets_A4.pdf"]);

  await pressMessageButton(screen.env, second.text, "Open Folder");
  const asked = await waitFor(() => existsSync(opened) && readFileSync(opened, "utf8").trim(),
    { timeoutMs: 20000, what: "the folder handler to be started" });
  // GIO hands a local folder over as its path or as its file:// address.
  assert.equal(asked.replace(/^file:\/\//, ""), downloads);
  await gone(second.text);

  // Nobody touches the first one: it goes after a few seconds.
  await gone(first.text);
});

test("a failed download says why and stays until dismissed, leaving no file behind", async () => {
  rmSync(downloads, { recursive: true });
  // Downloads leads to /proc, where no process can create a file, root's included.
  symlinkSync("/proc", downloads);
  await press("Download");
  const failure = await messageStarting("Could not save two-sheets_A4.pdf: ", "Could not save two-sheets_A4.pdf: ...");
  assert.match(failure.text, /^Could not save two-sheets_A4\.pdf: cannot write in ~\/Downloads: .+$/);
  assert.deepEqual(failure.buttons, ["Dismiss"]);
  // The message takes room of its own below the page instead of covering it.
  const viewHeight = () => session.driver.executeScript("return innerHeight");
  await waitFor(async () => (await viewHeight()) < 600, { what: "the view to give the message room" });
  assert.equal(existsSync("/proc/two-sheets_A4.pdf"), false);
  assert.deepEqual(readdirSync(screen.env.TMPDIR), []);

  // With the folder writable again a download is saved, and its message comes
  // and goes while the failure stays.
  rmSync(downloads);
  await press("Download");
  const saved = await messageStarting("Saved two-sheets_A4.pdf");
  await gone(saved.text);
  assert.deepEqual(await texts(), [failure.text]);
  assert.deepEqual(readdirSync(downloads), ["two-sheets_A4.pdf"]);

  await pressMessageButton(screen.env, failure.text, "Dismiss");
  await gone(failure.text);
  assert.deepEqual(await texts(), []);
  await waitFor(async () => (await viewHeight()) === 600, { what: "the view to have the whole window again" });
});
