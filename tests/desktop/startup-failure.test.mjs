// Starts that end at once: a failure to start (one line on standard error,
// exit status 101) and a command line the program cannot follow (one line,
// exit status 2), both without a display.

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { isolatedEnvironment, startApp, within } from "./lib/desktop.mjs";

const cases = [
  { name: "with no display the process ends with 101 and one line on standard error", args: ["exam.pdf"], code: 101,
    stderr: /^error while running the application: gtk_init_check failed: cannot open display [^\n]*\n$/ },
  { name: "an unknown option ends the process with 2 and one line on standard error", args: ["--fullscreen"], code: 2,
    stderr: /^sheetcleave: unknown option '--fullscreen' \(see 'sheetcleave --help'\)\n$/ },
];

for (const { name, args, code, stderr } of cases) {
  test(name, async () => {
    const home = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-nodisplay-"));
    try {
      const env = isolatedEnvironment("", home);
      delete env.DISPLAY;
      const app = startApp(env, { args });
      assert.equal((await within(app.exited, 20000, "the process to end")).code, code);
      assert.match(app.output.stderr, stderr);
      assert.equal(app.output.stdout, "");
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
}
