// Shared set-up for desktop tests: a private X server (Xvfb) with the openbox
// window manager, the real executable started on it, and small readers of X11
// window properties. Every wait has a deadline; nothing sleeps a fixed time.

import { execFile, execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { repoRoot, requireFromPage, waitFor } from "../../browser/lib/harness.mjs";

export { repoRoot, waitFor };
const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

export const appBinary = process.env.SHEETCLEAVE_APP ?? path.join(repoRoot, "out/sheetcleave");

/** Gives the exit of `child` as { code, signal }, whenever it comes. */
function exitOf(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once("exit", (code, signal) => resolve({ code, signal }));
  });
}

async function stopChild(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
  return exitOf(child);
}

/**
 * Starts Xvfb on a display number it picks itself (-displayfd), with a
 * 1920x1080 screen, and openbox on it unless `windowManager` is false. Gives
 * the display name, an environment for clients and a stop function.
 */
export async function startDisplay(options = {}) {
  // The display and its window manager are the stage, not what is tested: when
  // openbox dies while starting, say why and build the stage once more.
  try {
    return await startDisplayOnce(options);
  } catch (error) {
    if (!error.windowManagerFailed) throw error;
    console.error(`starting the display again: ${error.message}`);
    return startDisplayOnce(options);
  }
}

async function startDisplayOnce({ windowManager = true, size = "1920x1080x24" } = {}) {
  // -noreset: by default an X server resets whenever its last client
  // disconnects, and a reset closes every connection that came in meanwhile.
  // Our probes (xprop, xdotool) connect and disconnect over and over while
  // openbox or the program is still starting, so a client connecting at that
  // moment would be dropped and die of an X I/O error.
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let xvfbLog = "";
  xvfb.stderr.on("data", (chunk) => (xvfbLog += chunk));
  const number = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start:\n${xvfbLog}`)), 20000);
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.once("exit", (code) => reject(new Error(`Xvfb exited with ${code}:\n${xvfbLog}`)));
  });
  const display = `:${number}`;
  const home = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-desktop-"));
  const env = isolatedEnvironment(display, home);

  let openbox;
  let openboxLog = "";
  const stop = async () => {
    await stopTreeReader(env);
    if (openbox) await stopChild(openbox);
    await stopChild(xvfb);
    // The web view's helper processes may still be writing for a moment after
    // the program has gone; removal retries until they are done, and a folder
    // left in the temporary directory is not the test's failure.
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch (error) {
      console.error(`could not remove ${home}: ${error.message}`);
    }
  };
  if (windowManager) {
    openbox = spawn("openbox", ["--sm-disable"], { env, stdio: ["ignore", "ignore", "pipe"] });
    openbox.stderr.on("data", (chunk) => (openboxLog += chunk));
    // The window manager is ready once it has announced itself on the root window.
    try {
      await waitFor(
        async () => {
          if (openbox.exitCode !== null) throw new Error(`openbox exited with ${openbox.exitCode}`);
          return /window id #/.test(await xprop(env, ["-root", "_NET_SUPPORTING_WM_CHECK"]).catch(() => ""));
        },
        { timeoutMs: 30000, what: "openbox to manage the display" },
      );
    } catch (error) {
      // openbox writes its own failures (such as a display it cannot open) to
      // a log in its cache folder, not to its standard error.
      let logFile = "";
      try {
        logFile = readFileSync(path.join(env.XDG_CACHE_HOME, "openbox/openbox.log"), "utf8");
      } catch {}
      await stop();
      throw Object.assign(new Error(`${error.message}\nopenbox: ${openboxLog}${logFile}`), {
        windowManagerFailed: openbox.exitCode !== null,
      });
    }
  }
  return {
    display,
    env,
    home,
    stop,
  };
}

/**
 * An environment with its own home, XDG folders and downloads folder, so that
 * tests touch nothing of the user's and start from nothing.
 */
export function isolatedEnvironment(display, home) {
  const config = path.join(home, ".config");
  mkdirSync(config, { recursive: true });
  writeFileSync(path.join(config, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: config,
    XDG_DATA_HOME: path.join(home, ".local/share"), XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_RUNTIME_DIR: home, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1",
    // Mesa's shader cache is written by the web view's helper processes, which
    // can outlive the program by a while on a busy machine.
    MESA_SHADER_CACHE_DISABLE: "true" };
  delete env.WAYLAND_DISPLAY;
  delete env.WEBKIT_INSPECTOR_SERVER;
  delete env.GDK_SCALE;
  return env;
}

export async function xprop(env, args) {
  return (await run("xprop", args, { env })).stdout;
}

export async function xwininfo(env, id) {
  const { stdout } = await run("xwininfo", ["-id", id], { env });
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return {
    x: number("Absolute upper-left X"),
    y: number("Absolute upper-left Y"),
    width: number("Width"),
    height: number("Height"),
    viewable: /Map State: IsViewable/.test(stdout),
  };
}

/**
 * The program's in-window messages that are showing now, read through the
 * accessibility tree: [{ text, buttons }]. Needs a D-Bus session and an
 * environment without NO_AT_BRIDGE.
 */
export async function windowMessages(env) {
  return JSON.parse(await askTree(env, ["list"]));
}

// One reader of the accessibility tree for each environment, for as long as
// its display. Every new client of the accessibility bus first asks each
// program for its whole tree, and the web process, asked so while its page
// changes, now and then crashes (a null pointer in the library's own
// accessibility code): one client that stays asks that once, not once a read.
const treeReaders = new Map();

function treeReader(env) {
  let reader = treeReaders.get(env);
  if (reader) return reader;
  const child = spawn("/usr/bin/python3", [path.join(here, "messages.py"), "serve"], { env, stdio: ["pipe", "pipe", "pipe"] });
  reader = { child, waiting: [], buffer: "", errors: "" };
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    reader.buffer += chunk;
    for (let end; (end = reader.buffer.indexOf("\n")) >= 0; ) {
      const line = reader.buffer.slice(0, end);
      reader.buffer = reader.buffer.slice(end + 1);
      reader.waiting.shift()?.resolve(JSON.parse(line));
    }
  });
  child.stderr.on("data", (chunk) => (reader.errors += chunk));
  child.stdin.on("error", () => {});
  child.once("exit", (code, signal) => {
    treeReaders.delete(env);
    const error = new Error(`the accessibility reader ended (${code ?? signal}): ${reader.errors}`);
    for (const { reject } of reader.waiting.splice(0)) reject(error);
  });
  treeReaders.set(env, reader);
  return reader;
}

/** The reader's answer to `command` (messages.py's arguments); throws when it fails. */
async function askTree(env, command) {
  const reader = treeReader(env);
  const { status, output } = await new Promise((resolve, reject) => {
    reader.waiting.push({ resolve, reject });
    reader.child.stdin.write(`${JSON.stringify(command)}\n`);
  });
  // A reader that failed to reach the bus (not up yet) is replaced by a new
  // one at the next read.
  if (status === 3) await stopTreeReader(env);
  if (status !== 0) throw new Error(`messages.py ${command.join(" ")}: ${output}`);
  return output;
}

/** Ends the accessibility reader of `env`, if it has one. */
async function stopTreeReader(env) {
  const reader = treeReaders.get(env);
  if (!reader) return;
  reader.child.stdin.end();
  await stopChild(reader.child);
}

/**
 * Has the session bus start the accessibility bus (on demand, by activation)
 * with `env`'s runtime folder and display. Otherwise it starts with
 * dbus-run-session's environment, which has neither, and puts its socket at
 * one path for every session on the machine: another test's ending then
 * takes this one's bus away. Call before anything asks for the bus.
 */
export async function ownAccessibilityBus(env) {
  await run("dbus-update-activation-environment",
    [`XDG_RUNTIME_DIR=${env.XDG_RUNTIME_DIR}`, `DISPLAY=${env.DISPLAY}`, `HOME=${env.HOME}`], { env });
}

/** Presses `button` on the showing message whose text contains `text`. */
export async function pressMessageButton(env, text, button) {
  await askTree(env, ["press", text, button]);
}

/** What has the keyboard focus in the active window, the page's elements included: { role, name }, or null. */
export async function keyboardFocus(env) {
  return JSON.parse(await askTree(env, ["focused"]));
}

/** The window's pixels as they are on the screen now: { width, height, rgb } with 3 bytes a pixel. */
export async function windowImage(env, id) {
  const { width, height } = await xwininfo(env, id);
  const { stdout } = await run("import", ["-window", id, "-depth", "8", "rgb:-"], {
    env, encoding: "buffer", maxBuffer: 64 << 20 });
  return { width, height, rgb: stdout };
}

/**
 * How many pixels of a window image carry the landing view's orange (the
 * upload button, the title): an error page or an empty view has none.
 */
export function orangePixels(rgb) {
  let count = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    if (rgb[i] > 230 && rgb[i + 1] > 70 && rgb[i + 1] < 150 && rgb[i + 2] < 80) count++;
  }
  return count;
}

/** The id of the viewable top-level window titled `title`, once there is one. */
export async function waitForWindow(env, title, { timeoutMs = 30000 } = {}) {
  return waitFor(
    async () => {
      const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { env }).catch(
        () => ({ stdout: "" }),
      );
      return stdout.split("\n").filter(Boolean)[0];
    },
    { timeoutMs, what: `a visible window titled ${title}` },
  );
}

/** A scan of `sheets` A3 sheets in `folder`, each its own picture so the previews differ. */
export function scanFile(folder, name, sheets) {
  const pictures = Array.from({ length: sheets }, (_, i) => {
    const picture = path.join(folder, `${name}-${i}.jpg`);
    execFileSync("convert", ["-size", "1190x842", "xc:white", "-fill", "black", "-pointsize", "120", "-draw",
      `text 100,400 '${name} ${i + 1}'`, "-alpha", "off", picture]);
    return picture;
  });
  const file = path.join(folder, `${name}.pdf`);
  execFileSync("img2pdf", ["--pagesize", "A3^T", "-o", file, ...pictures]);
  return file;
}

/** Starts the executable; collects its output; gives its exit as a promise. */
export function startApp(env, { binary = appBinary, args = [] } = {}) {
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const output = { stdout: "", stderr: "" };
  child.stdout.on("data", (chunk) => (output.stdout += chunk));
  child.stderr.on("data", (chunk) => (output.stderr += chunk));
  return { child, output, exited: exitOf(child), stop: () => stopChild(child) };
}

/**
 * A D-Bus session bus of its own, as a desktop session has: gives its address
 * (for DBUS_SESSION_BUS_ADDRESS), the names on it now, and a stop function.
 */
export async function startSessionBus() {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise((resolve, reject) => {
    bus.stdout.once("data", (chunk) => resolve(String(chunk).trim()));
    bus.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  return { address, names: () => busNames(address), stop: () => stopChild(bus) };
}

/** The names owned on the bus at `address` now. */
export async function busNames(address) {
  const { stdout } = await run("dbus-send", ["--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
    "org.freedesktop.DBus.ListNames"], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } });
  return [...stdout.matchAll(/string "([^"]+)"/g)].map((match) => match[1]);
}

/** Resolves `promise`, or rejects once `timeoutMs` has passed. */
export function within(promise, timeoutMs, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out after ${timeoutMs} ms waiting for ${what}`)), timeoutMs);
    }),
  ]).finally(() => clearTimeout(timer));
}

/** A TCP port on the loopback interface that was free a moment ago. */
export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Starts WebKitWebDriver on a free port and opens a session on the real
 * executable, which the driver starts with `env` and `args`. Gives the session, the
 * driver's output (the program's standard output and error go there too) and
 * a stop function.
 */
export async function startDriverSession(env, { binary = appBinary, args = [] } = {}) {
  const { Builder } = requireFromPage("selenium-webdriver");
  const port = await freePort();
  const webDriver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  webDriver.stdout.on("data", (chunk) => (output += chunk));
  webDriver.stderr.on("data", (chunk) => (output += chunk));
  const stop = async () => {
    await driver?.quit().catch(() => {});
    await stopChild(webDriver);
  };
  const server = `http://127.0.0.1:${port}`;
  let driver;
  try {
    await waitFor(() => fetch(`${server}/status`).then((r) => r.ok, () => false), {
      timeoutMs: 20000,
      what: "WebKitWebDriver to listen",
    });
    driver = await new Builder()
      .usingServer(server)
      // The name the shell reports to the driver, and the program to start.
      .withCapabilities({ browserName: "sheetcleave", "webkitgtk:browserOptions": { binary, args } })
      .build();
    await driver.manage().setTimeouts({ script: 60000 });
  } catch (error) {
    await stop();
    throw error;
  }
  return { driver, output: () => output, stop };
}
