// The landing view's bouncing square moves only while someone can see it: it
// holds still while another window has the focus, while it is covered or
// minimised, and goes on from where it stood when the window is back in
// front; under the desktop's "reduce animations" it never moves.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { requireFromPage } from "../browser/lib/harness.mjs";
import { startApp, startDisplay, startDriverSession, waitFor, waitForWindow } from "./lib/desktop.mjs";

const { By, until } = requireFromPage("selenium-webdriver");
const run = promisify(execFile);

let screen;

before(async () => {
  screen = await startDisplay();
});

after(async () => {
  await screen?.stop();
});

/** A driver session on the program, once the landing view shows; stopped after the test. */
async function landingView(t) {
  const session = await startDriverSession(screen.env);
  t.after(() => session.stop());
  await session.driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  return session.driver;
}

/** The square's animations as [{ state, time }]; an empty list when it has none. */
const squareAnimations = (driver) =>
  driver.executeScript(`return document.querySelector(".animate-bounce").getAnimations()
    .map((a) => ({ state: a.playState, pending: a.pending, time: a.currentTime }))`);

test("the square holds still while the window is not in front, and goes on from there when it is", async (t) => {
  const driver = await landingView(t);
  const windowId = await waitForWindow(screen.env, "Cleavio");
  const xdotool = (...args) => run("xdotool", args, { env: screen.env });
  // The first frame can take long on a loaded machine; later ones come at once.
  const running = async (when, timeoutMs = 20000) => {
    const [first] = await squareAnimations(driver);
    await waitFor(async () => {
      const [now] = await squareAnimations(driver);
      return now.state === "running" && now.time > first.time;
    }, { timeoutMs, what: `the square to move ${when}` });
  };
  const heldAt = (when) =>
    waitFor(async () => {
      const [animation] = await squareAnimations(driver);
      // A pause takes hold at the next frame, which a hidden page does not draw.
      return animation.state === "paused" && (!animation.pending || (await hidden())) && animation;
    }, { timeoutMs: 20000, what: `the square to hold still ${when}` });
  const hidden = () => driver.executeScript("return document.hidden");
  await running("at the start", 90000);

  // Another window takes the focus.
  const other = startApp(screen.env, { binary: "xmessage", args: ["-title", "other", "-geometry", "1920x1080+0+0", "in front"] });
  t.after(() => other.stop());
  const otherId = await waitForWindow(screen.env, "other");
  const held = await heldAt("behind another window");
  assert.equal((await squareAnimations(driver))[0].time, held.time, "a held square does not move");
  await xdotool("windowactivate", "--sync", windowId);
  await running("in front again");
  assert.ok((await squareAnimations(driver))[0].time >= held.time, "it goes on from where it stood");

  // Covered while it keeps the focus: the shell tells the page.
  await xdotool("windowraise", otherId);
  await heldAt("covered");
  await xdotool("windowactivate", "--sync", windowId);
  await running("uncovered");

  // Minimised: the web view reports the page hidden.
  await xdotool("windowminimize", "--sync", windowId);
  await heldAt("minimised");
  await xdotool("windowactivate", "--sync", windowId);
  await running("restored");
});

test("under the desktop's reduce-animations setting the square never moves", async (t) => {
  // GTK's own setting, which WebKitGTK hands the page as prefers-reduced-motion.
  const gtkSettings = path.join(screen.env.XDG_CONFIG_HOME, "gtk-3.0");
  mkdirSync(gtkSettings, { recursive: true });
  writeFileSync(path.join(gtkSettings, "settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
  t.after(() => rmSync(gtkSettings, { recursive: true, force: true }));

  const driver = await landingView(t);
  assert.equal(await driver.executeScript(`return matchMedia("(prefers-reduced-motion: reduce)").matches`), true);
  assert.deepEqual(await squareAnimations(driver), []);
});
