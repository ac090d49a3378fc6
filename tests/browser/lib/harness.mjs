// Shared set-up for browser tests: the built page served by sheetcleave-serve,
// opened in Debian's Chromium through playwright-core. No browser is downloaded.

import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
// The page's node_modules hold the test tools; tests/ has no packages of its own.
export const requireFromPage = createRequire(path.join(repoRoot, "page/package.json"));
const { chromium } = requireFromPage("playwright-core");

export const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
// As root (CI) Chromium needs --no-sandbox; the machine has no network, which
// the other switches keep it from trying.
export const chromiumArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Waits for `predicate` to hold, polling, until `timeoutMs` has passed. */
export async function waitFor(predicate, { timeoutMs = 10000, intervalMs = 25, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

/**
 * Starts sheetcleave-serve on a free port and gives its base address
 * ("http://127.0.0.1:N/") and a stop function that ends it with SIGTERM and
 * resolves to its exit code.
 */
export async function startServe({ binary = process.env.SHEETCLEAVE_SERVE ?? path.join(repoRoot, "out/sheetcleave-serve") } = {}) {
  const child = spawn(binary, [], { stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve(code ?? signal)));
  let output = "";
  const baseUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("sheetcleave-serve did not print its address")), 10000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const newline = output.indexOf("\n");
      if (newline >= 0) {
        clearTimeout(timer);
        resolve(output.slice(0, newline));
      }
    });
    child.once("exit", (code) => reject(new Error(`sheetcleave-serve exited early with ${code}`)));
  });
  return {
    baseUrl,
    child,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      return exited;
    },
  };
}

/** Launches Chromium; playwright gives every launch a fresh profile folder. */
export async function launchChromium() {
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
  return {
    browser,
    async close() {
      await browser.close();
    },
  };
}

/**
 * Page script, for `addInitScript`: records every notification text in
 * `window.__notifications`, in the order the cards appear.
 */
export function recordNotifications() {
  window.__notifications = [];
  document.addEventListener("DOMContentLoaded", () => {
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (!(node instanceof Element)) continue;
          const found = node.matches('[role="status"]') ? [node] : [...node.querySelectorAll('[role="status"]')];
          for (const element of found) window.__notifications.push(element.textContent);
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

/**
 * Serves the page and opens it in a new Chromium page; collects console
 * messages. Call `close()` when done.
 */
export async function openPage({ deviceScaleFactor = 1, viewport = { width: 800, height: 600 }, reducedMotion } = {}) {
  const serve = await startServe();
  let chromiumSession;
  try {
    chromiumSession = await launchChromium();
  } catch (error) {
    await serve.stop();
    throw error;
  }
  const context = await chromiumSession.browser.newContext({ deviceScaleFactor, viewport, reducedMotion, acceptDownloads: true });
  const page = await context.newPage();
  const consoleMessages = [];
  page.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() }));
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  return {
    page,
    context,
    baseUrl: serve.baseUrl,
    serve,
    consoleMessages,
    pageErrors,
    async close() {
      await chromiumSession.close();
      return serve.stop();
    },
  };
}
