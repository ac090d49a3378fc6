// What the real window costs while nobody touches it: the CPU time of the
// program's whole process tree (the program and the web view's processes)
// over a stretch of seconds, as a share of one core, under Xvfb with openbox.
// Measured on the landing view, on it with the bouncing square held still (for
// comparison: what is left is the bounce's own cost), with the window
// minimised, and with a file cropped and both sets of previews shown; once
// with compositing as the system has it and once with it turned off
// (WEBKIT_DISABLE_COMPOSITING_MODE).
//
// It prints one markdown table with the goal beside the figures, and fails
// only when a run breaks, never on a figure.
//
//   node bench/desktop/idle-cpu.mjs         (BENCH_IDLE_SECONDS, default 10)

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { requireFromPage } from "../../tests/browser/lib/harness.mjs";
import { startDisplay, startDriverSession, waitFor, waitForWindow } from "../../tests/desktop/lib/desktop.mjs";
import { childrenOf, descendants, processTable } from "../lib/processes.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const SECONDS = Number(process.env.BENCH_IDLE_SECONDS ?? 10);
// Start-up and each step leave work behind for a moment (the library's
// compile, the previews' decoding); the stretch measured starts after it.
const SETTLE_MS = 5000;
const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

/** CPU ticks so far of every "sheetcleave" below this process and all below it, by pid. */
function programTicks() {
  const table = processTable();
  const children = childrenOf(table);
  const ticks = new Map();
  for (const root of descendants(table, children, process.pid).filter((pid) => table.get(pid)?.name === "sheetcleave")) {
    for (const pid of descendants(table, children, root)) ticks.set(pid, table.get(pid)?.ticks ?? 0);
  }
  return ticks;
}

/** The program tree's CPU over `SECONDS`, in cores (1 = one core busy all the time). */
async function idleCores() {
  await sleep(SETTLE_MS);
  const before = programTicks();
  const started = process.hrtime.bigint();
  await sleep(SECONDS * 1000);
  const after = programTicks();
  const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
  let ticks = 0;
  for (const [pid, now] of after) ticks += now - (before.get(pid) ?? 0);
  return ticks / TICKS_PER_SECOND / elapsed;
}

function makeScan(work) {
  const sheet = path.join(work, "sheet.jpg");
  execFileSync("convert", ["-size", "1190x842", "xc:white", "-fill", "black", "-draw", "rectangle 30,30 565,812",
    "-alpha", "off", sheet]);
  const file = path.join(work, "scan.pdf");
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", file, sheet, sheet]);
  return file;
}

async function measure(screen, file, extraEnv) {
  const session = await startDriverSession({ ...screen.env, ...extraEnv });
  const { driver } = session;
  const figures = {};
  try {
    await driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 120000);
    const windowId = await waitForWindow(screen.env, "Cleavio");
    figures.landing = await idleCores();
    const holdSquare = (state) => driver.executeScript(
      `for (const a of document.querySelector(".animate-bounce").getAnimations()) a[arguments[0]]()`, state);
    await holdSquare("pause");
    figures.still = await idleCores();
    await holdSquare("play");

    execFileSync("xdotool", ["windowminimize", "--sync", windowId], { env: screen.env });
    figures.minimised = await idleCores();
    execFileSync("xdotool", ["windowactivate", "--sync", windowId], { env: screen.env });

    const notified = (text) => waitFor(async () => (await driver.executeScript(
      `return [...document.querySelectorAll('[role="status"]')].map((e) => e.textContent)`)).includes(text),
    { timeoutMs: 120000, what: text });
    await driver.findElement(By.id("upload")).sendKeys(file);
    await notified("Loaded successfully!");
    await driver.findElement(By.xpath("//button[normalize-space()='Crop']")).click();
    await notified("Cropped successfully!");
    // The notifications leave after two seconds; the settling time covers them.
    figures.cropped = await idleCores();
  } finally {
    await session.stop();
  }
  return figures;
}

const work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-idle-"));
const screen = await startDisplay();
const modes = [
  ["compositing as the system has it", {}],
  ["compositing off", { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }],
];
const results = [];
try {
  const file = makeScan(work);
  for (const [name, env] of modes) results.push([name, await measure(screen, file, env)]);
} finally {
  await screen.stop();
  rmSync(work, { recursive: true, force: true });
}

const percent = (cores) => `${(cores * 100).toFixed(1)}%`;
const load = () => os.loadavg().map((value) => value.toFixed(2)).join(" ");
console.log(`\nIdle window, CPU of the program's process tree over ${SECONDS} s, as a share of one core ` +
  `(load average ${load()}):\n`);
console.log("| compositing | landing view | landing view, square held still | minimised | a file cropped and shown |");
console.log("|---|---|---|---|---|");
console.log("| goal | ≤ 3% | - | ≤ 3% | ≤ 3% |");
for (const [name, f] of results) {
  console.log(`| ${name} | ${percent(f.landing)} | ${percent(f.still)} | ${percent(f.minimised)} | ${percent(f.cropped)} |`);
}
