// The real window under Xvfb for a benchmark: a display, a session bus of its
// own (on which a second start finds the window), the program under
// WebKitWebDriver with the landing view shown, and its process tree's memory.

import { requireFromPage } from "../../tests/browser/lib/harness.mjs";
import { startApp, startDisplay, startDriverSession, startSessionBus } from "../../tests/desktop/lib/desktop.mjs";
import { memorySampler } from "./memory.mjs";

const { By, until } = requireFromPage("selenium-webdriver");

export async function openWindow() {
  const screen = await startDisplay();
  const bus = await startSessionBus();
  const env = { ...screen.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  let session;
  let sampler;
  // The starts that hand files over, which end once they have, are not the program's memory.
  const handing = new Set();
  const stop = async () => {
    const peak = sampler?.stop();
    await session?.stop();
    await screen.stop();
    await bus.stop();
    return peak;
  };
  try {
    session = await startDriverSession(env);
    // The program's processes: the executable and the web view's helpers it starts.
    sampler = memorySampler((pid, proc) => proc.name === "sheetcleave" && !handing.has(pid));
    await session.driver.wait(until.elementLocated(By.xpath("//h1[contains(., 'Cleavio')]")), 90000);
  } catch (error) {
    await stop();
    throw error;
  }
  return {
    driver: session.driver,
    env,
    home: screen.home,
    sampler,
    /** Hands `files` to the window by a second start, as a file manager does. */
    async handOver(files) {
      const again = startApp(env, { args: files });
      handing.add(again.child.pid);
      const { code } = await again.exited;
      if (code !== 0) throw new Error(`sheetcleave with ${files.length} files ended with ${code}: ${again.output.stderr}`);
    },
    press: (name) => session.driver.findElement(By.xpath(`//button[normalize-space()='${name}']`)).click(),
    /** Stops everything; gives the peak memory the sampler saw. */
    stop,
  };
}
