// Choosing a file in the real window as a person does: the pointer moved onto
// "Upload PDF File" and clicked (X events through xdotool, not WebDriver's),
// the shell's GTK file dialog, the path typed after Control+L, Enter (or, with
// BENCH_OPEN_BY=button, the pointer on the dialog's Open button). A file
// chosen so is one the shell holds, as it is for a person; a file given to the
// input by WebDriver never passes through the shell's chooser.

import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { waitFor } from "../../tests/browser/lib/harness.mjs";
import { xwininfo } from "../../tests/desktop/lib/desktop.mjs";

const run = promisify(execFile);
// The dialog's titles, this build's and earlier ones'.
const DIALOG_TITLES = "^(Choose PDF Files|Choose a PDF File|Select Files?)$";

/**
 * A chooser for the window on the display of `env`, driven through
 * `driver` only to read where things are. `choose(file)` resolves when the
 * dialog has closed, with when Enter was pressed in it and when it was seen
 * gone (Date.now()'s clock, seen every 50 ms or so).
 */
export function personChooser(env, driver) {
  const xdotool = async (...args) => (await run("xdotool", args, { env })).stdout;
  let origin;

  const visibleWindows = async (title) =>
    (await xdotool("search", "--onlyvisible", "--name", title).catch(() => "")).split("\n").filter(Boolean);

  // Where the page's (0, 0) is on the screen: the pointer moved to the
  // window's middle, and the page asked where it saw it.
  const pageOrigin = async () => {
    const windows = await Promise.all((await visibleWindows("^Cleavio$")).map((id) => xwininfo(env, id)));
    const app = windows.reduce((a, b) => (b.width * b.height > a.width * a.height ? b : a));
    await driver.executeScript(`window.__pointerSeen = null;
      document.addEventListener("mousemove", (e) => (window.__pointerSeen = [e.clientX, e.clientY]), { once: true });`);
    const at = [Math.round(app.x + app.width / 2), Math.round(app.y + app.height / 2)];
    let step = 0;
    const seen = await waitFor(async () => {
      step += 1;
      await xdotool("mousemove", "--sync", String(at[0] + (step % 2)), String(at[1]));
      return driver.executeScript("return window.__pointerSeen");
    }, { timeoutMs: 20000, intervalMs: 100, what: "the page to see the pointer" });
    return [at[0] + (step % 2) - seen[0], at[1] - seen[1]];
  };

  return {
    async choose(file) {
      origin ??= await pageOrigin();
      // A button that clicks the hidden input, or (in earlier builds) the input's label.
      const box = await driver.executeScript(`const control = [...document.querySelectorAll("button")]
          .find((b) => b.textContent.trim() === "Upload PDF File") ?? document.querySelector('label[for="upload"]');
        control.scrollIntoView({ block: "center" });
        const r = control.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];`);
      const before = new Set([...(await visibleWindows(DIALOG_TITLES))]);
      await xdotool("mousemove", "--sync", String(Math.round(origin[0] + box[0])), String(Math.round(origin[1] + box[1])));
      await xdotool("click", "1");
      const [dialog] = await waitFor(async () => {
        const shown = (await visibleWindows(DIALOG_TITLES)).filter((id) => !before.has(id));
        return shown.length > 0 && shown;
      }, { timeoutMs: 30000, intervalMs: 100, what: "the file dialog" });
      await xdotool("windowactivate", "--sync", dialog).catch(() => xdotool("windowfocus", "--sync", dialog));
      await xdotool("key", "--clearmodifiers", "ctrl+l");
      await xdotool("type", "--clearmodifiers", "--delay", "2", file);
      // The location entry completes as it is typed: a moment for it to
      // settle, and Enter again while the first only took a completion.
      await new Promise((resolve) => setTimeout(resolve, 300));
      const open = async () => (await visibleWindows(DIALOG_TITLES)).includes(dialog);
      let pressed;
      let closed;
      await waitFor(async () => {
        pressed = Date.now();
        if (process.env.BENCH_OPEN_BY === "button") {
          const box = await xwininfo(env, dialog);
          await xdotool("mousemove", "--sync", String(box.x + box.width - 50), String(box.y + box.height - 28));
          pressed = Date.now();
          await xdotool("click", "1");
        } else await xdotool("key", "Return");
        for (const until = Date.now() + 1500; Date.now() < until; ) {
          if (!(await open())) {
            closed = Date.now();
            return true;
          }
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return false;
      }, { timeoutMs: 30000, intervalMs: 0, what: "the file dialog to close" });
      return { pressed, closed };
    },
  };
}
