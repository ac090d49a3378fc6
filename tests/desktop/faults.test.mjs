// The real executable under faults: the window closed while the page is busy
// cropping, two instances side by side, and downloads into a Downloads folder
// that is missing or that no one, root included, can write to. (An existing
// file of the same name is kept: see webdriver.test.mjs.)

import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import { chmodSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { appBinary, startApp, startDisplay, startDriverSession, waitFor, waitForWindow, within } from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

let work;
const fixture = (name) => path.join(work, name);

before(() => {
  work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-faults-"));
  execFileSync("convert", ["-size", "1190x842", "xc:white", "-fill", "#FDE7D2", "-draw", "rectangle 30,30 565,812",
    "-fill", "#D6E4FD", "-draw", "rectangle 625,30 1160,812", "-fill", "black", "-pointsize", "96",
    "-draw", "text 200,460 'L'", "-draw", "text 800,460 'R'", "-alpha", "off", "-depth", "8", "-quality", "85",
    fixture("sheet.jpg")]);
  const sheets = (n) => Array.from({ length: n }, () => fixture("sheet.jpg"));
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", fixture("two-sheets.pdf"), ...sheets(2)]);
  // A page the library takes many minutes to draw: while the engine draws
  // it, a crop waits behind it, so the window can be closed during the crop
  // however fast the machine is.
  execFileSync("python3", [path.join(here, "../fixtures/make-endless-page.py"), fixture("endless.pdf")]);
});

after(() => rmSync(work, { recursive: true, force: true }));

/** Every path under `folder`, relative to it, sorted; links are listed, not followed. */
function treeOf(folder, prefix = "") {
  if (!existsSync(folder) || lstatSync(folder).isSymbolicLink()) return [];
  return readdirSync(folder, { withFileTypes: true })
    .flatMap((entry) => {
      const name = path.join(prefix, entry.name);
      return entry.isDirectory() ? [name, ...treeOf(path.join(folder, entry.name), name)] : [name];
    })
    .sort();
}

/**
 * A display and an isolated home with its own temporary folder, and a driver
 * session on the executable. The driver starts the program through a wrapper
 * that records its exit status, which the driver does not tell.
 */
async function openSession() {
  const screen = await startDisplay();
  const temporary = path.join(screen.home, "tmp");
  mkdirSync(temporary);
  screen.env.TMPDIR = temporary;
  const statusFile = path.join(work, `status-${path.basename(screen.home)}`);
  const wrapper = path.join(work, `app-${path.basename(screen.home)}.sh`);
  writeFileSync(wrapper, `#!/bin/sh\n'${appBinary}' "$@"\necho $? > '${statusFile}'\n`);
  chmodSync(wrapper, 0o755);
  let session;
  try {
    session = await startDriverSession(screen.env, { binary: wrapper });
    await session.driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  } catch (error) {
    await session?.stop();
    await screen.stop();
    throw error;
  }
  return {
    screen,
    driver: session.driver,
    output: session.output,
    temporary,
    downloads: path.join(screen.home, "Downloads"),
    exitStatus: () => (existsSync(statusFile) ? readFileSync(statusFile, "utf8").trim() : undefined),
    async stop() {
      await session.stop();
      await screen.stop();
    },
  };
}

/** Chooses `file` in the page's file input and waits for its pages to show. */
async function choose(driver, file) {
  await driver.findElement(By.id("upload")).sendKeys(file);
  await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Crop']")), 120000);
}

const button = (driver, name) => driver.findElement(By.xpath(`//button[normalize-space()='${name}']`));

/** Asks the window manager to close the window titled Cleavio, as Alt+F4 does. */
async function closeWindow(env, id) {
  await run("xdotool", ["windowactivate", "--sync", id], { env });
  await run("xdotool", ["key", "--clearmodifiers", "alt+F4"], { env });
}

test("closing the window during a crop ends the program with status 0 and leaves no temporary file", async () => {
  const session = await openSession();
  try {
    const { driver, screen } = session;
    mkdirSync(session.downloads);
    writeFileSync(path.join(session.downloads, "kept.pdf"), "the user's file");
    const downloadsBefore = treeOf(session.downloads);
    assert.deepEqual(treeOf(session.temporary), []);

    await choose(driver, fixture("endless.pdf"));
    await button(driver, "Crop").click();
    // The page's own sign that the crop is at work.
    await driver.wait(until.elementLocated(By.xpath("//*[normalize-space()='Cropping PDF file...']")), 20000);
    await closeWindow(screen.env, await waitForWindow(screen.env, "Cleavio"));

    assert.equal(await waitFor(session.exitStatus, { timeoutMs: 30000, what: "the program to exit" }), "0");
    assert.deepEqual(treeOf(session.downloads), downloadsBefore);
    assert.equal(readFileSync(path.join(session.downloads, "kept.pdf"), "utf8"), "the user's file");
    // The web view's helper processes end with the program, a moment later.
    await waitFor(() => treeOf(session.temporary).length === 0, { timeoutMs: 20000, what: "an empty temporary folder" })
      .catch((error) => assert.fail(`${error.message}: ${treeOf(session.temporary).join(", ")}`));
    assert.deepEqual(treeOf(screen.home).filter((name) => /sheetcleave-download|endless/.test(name)), []);
  } finally {
    await session.stop();
  }
});

test("two instances run side by side and each ends with status 0 when its window is closed", async () => {
  const screen = await startDisplay();
  const apps = [];
  try {
    apps.push(startApp(screen.env), startApp(screen.env));
    // Each instance has its own window, told apart by the process that owns it.
    const windows = await waitFor(
      async () => {
        const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Cleavio$"], { env: screen.env }).catch(
          () => ({ stdout: "" }),
        );
        const ids = stdout.split("\n").filter(Boolean);
        if (ids.length < 2) return undefined;
        const owners = new Map();
        for (const id of ids) {
          const { stdout: pid } = await run("xdotool", ["getwindowpid", id], { env: screen.env });
          owners.set(Number(pid.trim()), id);
        }
        return owners;
      },
      { timeoutMs: 60000, what: "two visible windows titled Cleavio" },
    );
    assert.deepEqual([...windows.keys()].sort(), apps.map((app) => app.child.pid).sort());

    const [first, second] = apps;
    await closeWindow(screen.env, windows.get(first.child.pid));
    assert.deepEqual(await within(first.exited, 30000, "the first instance to exit"), { code: 0, signal: null });
    // The other instance and its window are untouched.
    assert.equal(second.child.exitCode, null);
    assert.equal(await waitForWindow(screen.env, "Cleavio"), windows.get(second.child.pid));
    await closeWindow(screen.env, windows.get(second.child.pid));
    assert.deepEqual(await within(second.exited, 30000, "the second instance to exit"), { code: 0, signal: null },
      second.output.stderr);
  } finally {
    for (const app of apps) await app.stop();
    await screen.stop();
  }
});

test("a download makes a missing Downloads folder, and one into a folder no one can write to fails without harm", async () => {
  const session = await openSession();
  try {
    const { driver, screen, downloads } = session;
    const saved = path.join(downloads, "two-sheets_A4.pdf");
    assert.equal(existsSync(downloads), false);

    await choose(driver, fixture("two-sheets.pdf"));
    await button(driver, "Crop").click();
    await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Download']")), 60000);
    await button(driver, "Download").click();
    await waitFor(() => existsSync(saved), { timeoutMs: 20000, what: saved });
    assert.match(execFileSync("pdfinfo", [saved], { encoding: "utf8" }), /^Pages:\s+4$/m);
    assert.deepEqual(treeOf(downloads), ["two-sheets_A4.pdf"]);

    // Downloads now leads to /proc, where no process can create a file, root's
    // included (permission bits do not stop root; this does).
    rmSync(downloads, { recursive: true });
    symlinkSync("/proc", downloads);
    const homeBefore = treeOf(screen.home);
    const outputBefore = session.output().length;
    await button(driver, "Download").click();
    // The program tells the failure, once the download has ended and been cleaned up.
    const told = await waitFor(
      () => /^sheetcleave: could not save two-sheets_A4\.pdf: .+$/m.exec(session.output().slice(outputBefore))?.[0],
      { timeoutMs: 20000, what: "the failed download to be reported" },
    );
    assert.match(told, /Downloads/, "the reason names the folder");
    assert.deepEqual(treeOf(screen.home), homeBefore);
    assert.equal(existsSync(path.join("/proc", "two-sheets_A4.pdf")), false);
    // The window and its page live on, and the next download into a folder
    // that can be written is saved as usual.
    assert.equal(await driver.executeScript("return document.title"), "Cleavio");
    rmSync(downloads);
    await button(driver, "Download").click();
    await waitFor(() => existsSync(saved), { timeoutMs: 20000, what: `${saved} once the folder is back` });
    assert.deepEqual(treeOf(downloads), ["two-sheets_A4.pdf"]);
    assert.deepEqual(treeOf(screen.home).filter((name) => name.includes("sheetcleave-download")), []);
    assert.equal(session.exitStatus(), undefined, "the program is still running");
  } finally {
    await session.stop();
  }
});
