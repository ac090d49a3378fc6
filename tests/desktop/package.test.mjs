// The Debian package as a user gets it: what it declares, what it holds, what
// Debian's own checkers say of it, and the program in it, unpacked into a
// scratch folder and started under Xvfb.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { appBinary, orangePixels, startApp, startDisplay, startSessionBus, waitFor, waitForWindow, windowImage, within, xprop } from "./lib/desktop.mjs";

const run = promisify(execFile);
const deb = process.env.SHEETCLEAVE_DEB;
const version = process.env.SHEETCLEAVE_VERSION;
const id = "org.sheetcleave.sheetcleave";

let root;
const unpacked = (file) => path.join(root, file);

before(async () => {
  assert.ok(deb && version, "SHEETCLEAVE_DEB and SHEETCLEAVE_VERSION name the package to check");
  root = mkdtempSync(path.join(os.tmpdir(), "sheetcleave-package-"));
  await run("dpkg-deb", ["-x", deb, root]);
});

after(() => rmSync(root, { recursive: true, force: true }));

test("its control fields name the program and its version, and depend on the libraries it links", async () => {
  const field = async (name) => (await run("dpkg-deb", ["-f", deb, name])).stdout.trim();
  const architecture = (await run("dpkg", ["--print-architecture"])).stdout.trim();
  assert.equal(path.basename(deb), `sheetcleave_${version}_${architecture}.deb`);
  assert.equal(await field("Package"), "sheetcleave");
  assert.equal(await field("Version"), version);
  assert.equal(await field("Architecture"), architecture);

  // Computed from the binary: each entry has the lowest version that
  // provides the symbols the program uses.
  const depends = new Map((await field("Depends")).split(/,\s*/).map((entry) => {
    const [, name, constraint] = /^(\S+)(?: \((.+)\))?$/.exec(entry);
    return [name, constraint];
  }));
  for (const library of ["libc6", "libstdc++6", "libglib2.0-0", "libgtk-3-0", "libwebkit2gtk-4.1-0",
    "libsoup-3.0-0", "libbrotli1"]) {
    assert.match(depends.get(library) ?? "", /^>= \S+$/, `${library} in Depends: ${[...depends.keys()]}`);
  }
  // The development server's HTTP library belongs to a program the package does not carry.
  assert.ok(!depends.has("libmicrohttpd12"), `Depends: ${[...depends.keys()]}`);
  assert.equal(await field("Recommends"), "fonts-noto-color-emoji");

  // Every dependency can be met on a Debian system like this one.
  const { stdout } = await run("apt-get", ["install", "--simulate", "--no-install-recommends", deb]);
  assert.match(stdout, /^Inst sheetcleave /m);
});

// Every size a desktop asks for, 48 and 64 (menus, docks) among them.
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

test("it holds the program, its desktop entry, icons, metainfo and manual page, and no development code", async () => {
  const { stdout } = await run("dpkg-deb", ["-c", deb]);
  const files = stdout.split("\n").filter((line) => line.startsWith("-")).map((line) => line.split(/\s+/).at(-1).replace(/^\.\//, ""));
  assert.deepEqual(files.sort(), [
    "usr/bin/sheetcleave",
    `usr/share/applications/${id}.desktop`,
    "usr/share/doc/sheetcleave/changelog.gz",
    "usr/share/doc/sheetcleave/copyright",
    ...ICON_SIZES.map((size) => `usr/share/icons/hicolor/${size}x${size}/apps/${id}.png`).sort(),
    `usr/share/icons/hicolor/scalable/apps/${id}.svg`,
    "usr/share/man/man1/sheetcleave.1.gz",
    `usr/share/metainfo/${id}.metainfo.xml`,
  ]);
  for (const size of ICON_SIZES) {
    const { stdout: info } = await run("file", [unpacked(`usr/share/icons/hicolor/${size}x${size}/apps/${id}.png`)]);
    assert.match(info, new RegExp(`PNG image data, ${size} x ${size},`));
  }

  // The only way into automation is the variable WebKitWebDriver sets; a
  // program built without automation never reads it.
  const program = readFileSync(unpacked("usr/bin/sheetcleave"));
  assert.equal(program.indexOf("WEBKIT_INSPECTOR_SERVER"), -1, "the packaged program reads the driver's variable");
  // Nor does it know the development server's address.
  assert.equal(program.indexOf("localhost:4000"), -1, "the packaged program holds the development server's address");
});

test("lintian finds no error in it", async () => {
  // Among its errors: an unstripped program, a missing copyright file or
  // changelog, files not owned by root. Warnings are printed for the log; the
  // README says why each one left is left.
  const { stdout, stderr } = await run("lintian", ["--fail-on", "error", "--tag-display-limit", "0", deb], {
    maxBuffer: 16 << 20 }).catch((error) => assert.fail(`lintian failed:\n${error.stdout}${error.stderr}`));
  console.log(`lintian:\n${stdout}${stderr}`);
  assert.doesNotMatch(stdout, /^E: /m);
});

test("its metainfo and desktop entry pass their validators, and the newest release is this version", async () => {
  const metainfo = unpacked(`usr/share/metainfo/${id}.metainfo.xml`);
  const checked = await run("appstreamcli", ["validate", "--no-net", "--explain", metainfo]).catch((error) =>
    assert.fail(`appstreamcli validate:\n${error.stdout}${error.stderr}`));
  assert.match(checked.stdout, /Validation was successful/);
  await run("desktop-file-validate", [unpacked(`usr/share/applications/${id}.desktop`)]);

  // File managers offer it for PDF files and hand it the chosen one.
  const entry = readFileSync(unpacked(`usr/share/applications/${id}.desktop`), "utf8");
  assert.match(entry, /^MimeType=application\/pdf;$/m);
  assert.match(entry, /^Exec=sheetcleave %[fFuU]$/m);
  // Software centres read the same from the metainfo, which the validator checked above.
  assert.match(readFileSync(metainfo, "utf8"), /<provides>[^]*<mediatype>application\/pdf<\/mediatype>[^]*<\/provides>/);

  assert.equal(/<release version="([^"]+)"/.exec(readFileSync(metainfo, "utf8"))?.[1], version);
  const { stdout: changelog } = await run("sh", ["-c", 'zcat "$1" | head -n 1', "-", unpacked("usr/share/doc/sheetcleave/changelog.gz")]);
  assert.match(changelog, new RegExp(`^sheetcleave \\(${version.replaceAll(".", "\\.")}\\) `));
});

test("the unpacked program opens its window with the page in it, and closes with status 0", async (t) => {
  const screen = await startDisplay();
  t.after(() => screen.stop());
  const app = startApp(screen.env, { binary: unpacked("usr/bin/sheetcleave") });
  t.after(() => app.stop());
  const windowId = await waitForWindow(screen.env, "Cleavio");
  // The desktop entry finds its window by this class.
  assert.match(await xprop(screen.env, ["-id", windowId, "WM_CLASS"]), new RegExp(`"${id}"`));

  // The landing view's orange upload button shows that the page came from
  // the table compiled into the program: an error page has no such colour.
  await waitFor(async () => {
    const { rgb } = await windowImage(screen.env, windowId);
    return orangePixels(rgb) > 2000;
  }, { timeoutMs: 60000, intervalMs: 250, what: "the landing view to be drawn" });

  // openbox closes the active window on Alt+F4.
  await run("xdotool", ["windowactivate", "--sync", windowId], { env: screen.env });
  await waitFor(async () => {
    const active = /window id # (0x[0-9a-f]+)/.exec(await xprop(screen.env, ["-root", "_NET_ACTIVE_WINDOW"]));
    return Boolean(active) && Number(active[1]) === Number(windowId);
  }, { timeoutMs: 10000, what: "the window to be active" });
  await run("xdotool", ["key", "--clearmodifiers", "alt+F4"], { env: screen.env });
  const { code, signal } = await within(app.exited, 60000, "the program to end after Alt+F4");
  assert.deepEqual({ code, signal }, { code: 0, signal: null }, app.output.stderr);
});

test("on one session bus, the packaged program and a development build never hand each other a file", async (t) => {
  const screen = await startDisplay();
  t.after(() => screen.stop());
  const bus = await startSessionBus();
  t.after(() => bus.stop());
  const env = { ...screen.env, DBUS_SESSION_BUS_ADDRESS: bus.address };
  const packaged = unpacked("usr/bin/sheetcleave");
  const file = path.join(root, "scan.pdf");
  const windows = async () => (await run("xdotool", ["search", "--onlyvisible", "--name", "^Cleavio$"], { env })
    .catch(() => ({ stdout: "" }))).stdout.split("\n").filter(Boolean).length;
  const start = (binary) => {
    const app = startApp(env, { binary, args: [file] });
    t.after(() => app.stop());
    return app;
  };
  const opensItsOwnWindow = async (app, count) => {
    await waitFor(async () => (await windows()) === count, { timeoutMs: 60000, what: `${count} windows` });
    assert.equal(app.child.exitCode, null, `it ended instead: ${app.output.stderr}`);
  };

  // A start of the same program while one runs would hand its file over and end.
  const development = start(appBinary);
  await opensItsOwnWindow(development, 1);
  const installed = start(packaged);
  await opensItsOwnWindow(installed, 2);
  assert.deepEqual((await bus.names()).filter((name) => name.startsWith(id)).sort(), [id, `${id}.Devel`]);

  // The other way round: the packaged window runs first.
  await development.stop();
  await waitFor(async () => (await windows()) === 1, { timeoutMs: 30000, what: "the development window to close" });
  await opensItsOwnWindow(start(appBinary), 2);
});
