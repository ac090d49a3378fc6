// Failures to start: one line on standard error and exit status 101.

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { isolatedEnvironment, startApp, within } from "./lib/desktop.mjs";

test("with no display the process ends with 101 and one line on standard error", async () => {
  const home = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-nodisplay-"));
  try {
    const env = isolatedEnvironment("", home);
    delete env.DISPLAY;
    const app = startApp(env, { args: ["--ignored-argument"] });
    const { code } = await within(app.exited, 20000, "the process to end");
    assert.equal(code, 101);
    assert.match(app.output.stderr, /^error while running the application: gtk_init_check failed: cannot open display [^\n]*\n$/);
    assert.equal(app.output.stdout, "");
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
