// What the real window costs while nobody touches it, and how long it takes
// to start, under Xvfb with openbox.
//
// CPU: the CPU time of the program's whole process tree (the program and the
// web view's processes) over a stretch of seconds, as a share of one core, in
// five states: the landing view in front; a cropped 200-sheet file shown, in
// front; the landing view while another window has the focus; minimised; and
// the landing view under the desktop's "reduce animations"
// (gtk-enable-animations=false). Three runs of each.
//
// Start-up: from starting the program to its landing view painted, seen in
// screenshots of the window, the median of five starts, with a session bus of
// its own and without one.
//
// It prints markdown tables with the goals beside the figures, and fails only
// when a run breaks, never on a figure.
//
//   node bench/desktop/idle-cpu.mjs     (BENCH_IDLE_SECONDS, default 10; BENCH_IDLE_RUNS, default 3)

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { requireFromPage } from "../../tests/browser/lib/harness.mjs";
import { startApp, startDisplay, startDriverSession, startSessionBus, waitFor, waitForWindow } from "../../tests/desktop/lib/desktop.mjs";
import { childrenOf, descendants, processTable } from "../lib/processes.mjs";
import { timeStarts } from "../lib/window-start.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const SECONDS = Number(process.env.BENCH_IDLE_SECONDS ?? 10);
const RUNS = Number(process.env.BENCH_IDLE_RUNS ?? 3);
const STARTS = 5;
const SHEETS = 200;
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

/** A scan of SHEETS sheets, one small picture repeated. */
function makeScan(work) {
  const sheet = path.join(work, "sheet.jpg");
  execFileSync("convert", ["-size", "1190x842", "xc:white", "-fill", "black", "-draw", "rectangle 30,30 565,812",
    "-alpha", "off", sheet]);
  const file = path.join(work, "scan.pdf");
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", file, ...Array(SHEETS).fill(sheet)]);
  return file;
}

async function openLandingView(env) {
  const session = await startDriverSession(env);
  try {
    await session.driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 180000);
    // Painted: the start-up's own work is over before anything is measured.
    await session.driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
    return { session, windowId: await waitForWindow(env, "Cleavio") };
  } catch (error) {
    await session.stop();
    throw error;
  }
}

/** One run of the states that share a window: in front, not focused, minimised, a cropped file in front. */
async function measureWindow(screen, file, figures) {
  const { session, windowId } = await openLandingView(screen.env);
  const { driver } = session;
  const xdotool = (...args) => execFileSync("xdotool", args, { env: screen.env });
  try {
    figures.landing.push(await idleCores());

    const other = startApp(screen.env, { binary: "xmessage", args: ["-title", "other", "-center", "in front"] });
    try {
      await waitForWindow(screen.env, "other");
      figures.unfocused.push(await idleCores());
    } finally {
      await other.stop();
    }
    xdotool("windowminimize", "--sync", windowId);
    figures.minimised.push(await idleCores());
    xdotool("windowactivate", "--sync", windowId);

    const notified = (text) => waitFor(async () => (await driver.executeScript(
      `return [...document.querySelectorAll('[role="status"]')].map((e) => e.textContent)`)).includes(text),
    { timeoutMs: 300000, what: text });
    await driver.findElement(By.id("upload")).sendKeys(file);
    await notified("Loaded successfully!");
    await driver.findElement(By.xpath("//button[normalize-space()='Crop']")).click();
    await notified("Cropped successfully!");
    // The notifications leave after two seconds; the settling time covers them.
    figures.cropped.push(await idleCores());
  } finally {
    await session.stop();
  }
}

/** One run of the landing view under GTK's "reduce animations", which the web view hands the page. */
async function measureReducedMotion(screen, figures) {
  const settings = path.join(screen.env.XDG_CONFIG_HOME, "gtk-3.0");
  mkdirSync(settings, { recursive: true });
  writeFileSync(path.join(settings, "settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
  try {
    const { session } = await openLandingView(screen.env);
    try {
      figures.reduced.push(await idleCores());
    } finally {
      await session.stop();
    }
  } finally {
    rmSync(settings, { recursive: true, force: true });
  }
}

const load = () => os.loadavg().map((value) => value.toFixed(2)).join(" ");
const work = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-idle-"));
const screen = await startDisplay();
const figures = { landing: [], cropped: [], unfocused: [], minimised: [], reduced: [] };
const starts = {};
const loads = [load()];
try {
  const file = makeScan(work);
  for (let run = 0; run < RUNS; run++) {
    await measureWindow(screen, file, figures);
    await measureReducedMotion(screen, figures);
    loads.push(load());
  }
  const withoutBus = { ...screen.env };
  delete withoutBus.DBUS_SESSION_BUS_ADDRESS;
  starts.without = await timeStarts(withoutBus, STARTS);
  const bus = await startSessionBus();
  try {
    starts.with = await timeStarts({ ...withoutBus, DBUS_SESSION_BUS_ADDRESS: bus.address }, STARTS);
  } finally {
    await bus.stop();
  }
  loads.push(load());
} finally {
  await screen.stop();
  rmSync(work, { recursive: true, force: true });
}

const percent = (cores) => `${(cores * 100).toFixed(1)}%`;
const runsOf = (list) => list.map(percent).join(", ");
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
console.log(`\nIdle window, CPU of the program's process tree over ${SECONDS} s, as a share of one core, ` +
  `${RUNS} runs (load average before and after each run: ${loads.join(" → ")}):\n`);
console.log("| state | goal | runs |");
console.log("|---|---|---|");
console.log(`| landing view, in front | ≤ 10% | ${runsOf(figures.landing)} |`);
console.log(`| a cropped ${SHEETS}-sheet file shown, in front | ≤ 10% | ${runsOf(figures.cropped)} |`);
console.log(`| another window has the focus | ≤ 1% | ${runsOf(figures.unfocused)} |`);
console.log(`| minimised | ≤ 1% | ${runsOf(figures.minimised)} |`);
console.log(`| reduced motion, in front | ≤ 1% | ${runsOf(figures.reduced)} |`);
console.log(`\nStart to landing view painted, ${STARTS} starts (screenshots took up to ` +
  `${Math.round(Math.max(starts.without.slowestShot, starts.with.slowestShot))} ms):\n`);
console.log("| session bus | goal | median | all starts |");
console.log("|---|---|---|---|");
for (const [name, result] of [["none", starts.without], ["its own", starts.with]]) {
  const painted = result.runs.map((run) => run.painted);
  console.log(`| ${name} | ≤ 1.0 s | ${seconds(painted[Math.floor(painted.length / 2)])} | ${painted.map(seconds).join(", ")} |`);
}
