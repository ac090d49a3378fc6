// Document benchmark: our module in Node against `mutool poster -x 2` and a
// pypdf crop-box script, on a 200-page A3 scan (300 dpi JPEG pages, made with
// img2pdf) and a 200-page vector A3 file. Run from the repository root with
// `make bench`. Inputs are made once into out/bench and reused.
//
// Each job runs in its own process under bench/measure.py, so its peak resident
// memory is its own; our module also reports the size its WebAssembly memory
// grew to. Processor seconds are printed beside wall seconds because the
// machines this runs on are often busy with other work. Nothing here is a pass
// or fail: the figures go into the notes.
//
// BENCH_PAGES=20 makes smaller inputs (kept apart from the 200-page ones).
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { availableParallelism } from "node:os";

import { bundleDocumentDriver, documentDriver } from "./lib/document-driver.mjs";

const root = resolve(import.meta.dirname, "..");
const work = join(root, "out", "bench");
const pageDir = join(root, "page");
const driver = documentDriver;
const PAGES = Number(process.env.BENCH_PAGES ?? 200);
const python = "/usr/bin/python3"; // Debian's, which has python3-pypdf

mkdirSync(work, { recursive: true });

function step(message) {
  process.stderr.write(`bench: ${message}\n`);
}


function makeScan(path) {
  if (existsSync(path)) return;
  // A handful of distinct grey-ish "scans", about 1 MB each as JPEG; the pages
  // cycle through them, each page still its own image object in the file.
  const images = [];
  const jobs = [];
  for (let i = 0; i < 8; i++) {
    const image = join(work, `scan-${i}.jpg`);
    images.push(image);
    if (existsSync(image)) continue;
    jobs.push([
      "convert",
      ["-seed", String(i + 1), "-size", "1240x877", "plasma:fractal", "-attenuate", "0.3", "+noise", "Gaussian",
        "-resize", "4961x3508!", "-density", "300", "-units", "PixelsPerInch", "-quality", "68", image],
    ]);
  }
  step(`making ${jobs.length} scan images`);
  // Two at a time keeps the machine responsive; each takes a few seconds.
  const parallel = Math.max(1, Math.min(2, availableParallelism()));
  for (let i = 0; i < jobs.length; i += parallel) {
    const batch = jobs.slice(i, i + parallel).map(([command, args]) =>
      spawnSync("bash", ["-c", `${command} ${args.map((a) => `'${a}'`).join(" ")}`], { stdio: "inherit" }),
    );
    if (batch.some((run) => run.status !== 0)) throw new Error("convert failed");
  }
  step(`img2pdf: ${PAGES} pages`);
  execFileSync("img2pdf", ["--output", path, ...Array.from({ length: PAGES }, (_, i) => images[i % images.length])]);
}

function makeVector(path) {
  if (existsSync(path)) return;
  step(`writing the vector file: ${PAGES} pages`);
  execFileSync("node", [driver, "vector", path, String(PAGES)]);
}

// Runs a command under measure.py; gives wall and processor seconds, peak RSS
// in bytes and the last line of its standard output parsed as JSON when it is.
function measure(command, args) {
  const run = spawnSync(python, [join(root, "bench", "measure.py"), command, ...args], {
    encoding: "utf8",
    maxBuffer: 1 << 26,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const usage = JSON.parse(run.stderr.trim().split("\n").at(-1));
  if (usage.status !== 0) {
    throw new Error(`${command} ${args.join(" ")} failed (${usage.status}):\n${run.stderr.slice(-2000)}`);
  }
  const last = run.stdout.trim().split("\n").at(-1) ?? "";
  let report = {};
  try {
    report = JSON.parse(last);
  } catch {
    // mutool prints no JSON
  }
  return { seconds: usage.wall, cpu: usage.cpu, peakBytes: usage.peakBytes, report };
}

const ours = (...args) => measure("node", ["--import", join(root, "bench", "wasm-heap.mjs"), driver, ...args]);

const MB = (bytes) => (bytes / 1e6).toFixed(1);
const s = (seconds) => (seconds === undefined ? "-" : seconds.toFixed(2));

function table(rows, columns) {
  const widths = columns.map((column) => Math.max(column.length, ...rows.map((row) => String(row[column]).length)));
  const line = (cells) => cells.map((cell, i) => String(cell).padEnd(widths[i])).join("  ");
  console.log(line(columns));
  console.log(line(widths.map((w) => "-".repeat(w))));
  for (const row of rows) console.log(line(columns.map((column) => row[column])));
}

function benchFile(name, input) {
  const size = statSync(input).size;
  console.log(`\n## ${name}: ${PAGES} pages, ${MB(size)} MB\n`);

  const outputs = {
    ours: join(work, `${name}-ours.pdf`),
    whole: join(work, `${name}-ours-whole.pdf`),
    pieces: join(work, `${name}-ours-pieces.pdf`),
    withoutHidden: join(work, `${name}-ours-without-hidden.pdf`),
    fresh: join(work, `${name}-fresh-copies.pdf`),
    mutool: join(work, `${name}-mutool.pdf`),
    pypdf: join(work, `${name}-pypdf.pdf`),
    copy: join(work, `${name}-copy.pdf`),
  };

  step(`${name}: our module, split`);
  const oursSplit = ours("split", input, outputs.ours);
  step(`${name}: our module, split written whole`);
  const wholeSplit = ours("split", input, outputs.whole, "--whole");
  step(`${name}: our module, split written whole in pieces`);
  const piecesSplit = ours("split", input, outputs.pieces, "--pieces");
  step(`${name}: our module, split without hidden content`);
  const withoutHiddenSplit = ours("split", input, outputs.withoutHidden, "--without-hidden");
  step(`${name}: our module, split with fresh copies per object`);
  const freshSplit = ours("split", input, outputs.fresh, "--fresh-copies");
  step(`${name}: mutool poster -x 2`);
  const mutoolSplit = measure("mutool", ["poster", "-x", "2", input, outputs.mutool]);
  step(`${name}: pypdf`);
  const pypdfSplit = measure(python, [join(root, "bench", "pypdf-split.py"), input, outputs.pypdf]);
  step(`${name}: a plain copy of the file`);
  const copy = measure("cp", [input, outputs.copy]);

  const splitRows = [
    [`our module, as the program saves (${oursSplit.report.saving})`, oursSplit],
    [`our module, written whole in the library`, wholeSplit],
    [`our module, written whole in pieces`, piecesSplit],
    [`our module, without hidden content`, withoutHiddenSplit],
    ["our module, fresh copy per object", freshSplit],
    ["mutool poster -x 2", mutoolSplit],
    ["pypdf crop boxes", pypdfSplit],
    ["cp (a plain copy of the file)", copy],
  ].map(([tool, run], i) => ({
    "open, split, save": tool,
    "open cpu s": s(run.report.openCpu),
    "split cpu s": s(run.report.splitCpu),
    "save cpu s": s(run.report.saveCpu),
    "cpu s": s(run.cpu),
    "wall s": s(run.seconds),
    "peak RSS MB": MB(run.peakBytes),
    "wasm heap MB": run.report.wasmBytes ? MB(run.report.wasmBytes) : "-",
    "output MB": MB(statSync(Object.values(outputs)[i]).size),
  }));
  table(splitRows, Object.keys(splitRows[0]));

  step(`${name}: our module, previews of every page and every half`);
  const oursPreview = ours("preview", input);
  step(`${name}: mutool draw of the source and of our split`);
  const drawSource = measure("mutool", ["draw", "-q", "-r", "72", "-F", "png", "-o", "/dev/null", input]);
  const drawSplit = measure("mutool", ["draw", "-q", "-r", "72", "-F", "png", "-o", "/dev/null", outputs.ours]);
  console.log("");
  const previewRows = [
    {
      "previews at 72 dpi (1 px/pt)": "our module",
      "source pages cpu s": s(oursPreview.report.previewSourceCpu),
      "split pages cpu s": s(oursPreview.report.previewSplitCpu),
      "cpu s": s(oursPreview.cpu),
      "wall s": s(oursPreview.seconds),
      "peak RSS MB": MB(oursPreview.peakBytes),
      "wasm heap MB": MB(oursPreview.report.wasmBytes),
    },
    {
      "previews at 72 dpi (1 px/pt)": "mutool draw -F png",
      "source pages cpu s": s(drawSource.cpu),
      "split pages cpu s": s(drawSplit.cpu),
      "cpu s": s(drawSource.cpu + drawSplit.cpu),
      "wall s": s(drawSource.seconds + drawSplit.seconds),
      "peak RSS MB": MB(Math.max(drawSource.peakBytes, drawSplit.peakBytes)),
      "wasm heap MB": "-",
    },
  ];
  table(previewRows, Object.keys(previewRows[0]));

  // qpdf --check decodes every stream it can, JPEG images included, so its
  // time follows the number of image objects in a file: a split that copies
  // each image once checks as fast as its source, one that copies it per page
  // half takes twice as long. On a scan that is minutes, so only the source
  // and our output are checked there unless BENCH_QPDF_ALL=1.
  const checked = name === "scan" && !process.env.BENCH_QPDF_ALL ? { ours: outputs.ours } : outputs;
  step(`${name}: qpdf --check of the source and of ${Object.keys(checked).join(", ")}`);
  console.log("");
  const checkRows = [["source", input], ...Object.entries(checked)].map(([label, path]) => {
    // qpdf exits with 0 when clean and 3 after warnings; both end the check.
    const run = spawnSync(python, [join(root, "bench", "measure.py"), "qpdf", "--check", path], { encoding: "utf8" });
    const usage = JSON.parse(run.stderr.trim().split("\n").at(-1));
    return { "qpdf --check": label, exit: usage.status, "cpu s": s(usage.cpu), "wall s": s(usage.wall) };
  });
  table(checkRows, Object.keys(checkRows[0]));

  const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}x` : "-");
  console.log(`\nratios, our module against the others (below 1 means ours is faster or smaller):`);
  table(
    [
      {
        against: "mutool poster",
        "split cpu": ratio(oursSplit.cpu, mutoolSplit.cpu),
        "split peak RSS": ratio(oursSplit.peakBytes, mutoolSplit.peakBytes),
        "output size": ratio(statSync(outputs.ours).size, statSync(outputs.mutool).size),
        "preview cpu": ratio(oursPreview.cpu, drawSource.cpu + drawSplit.cpu),
      },
      {
        against: "pypdf",
        "split cpu": ratio(oursSplit.cpu, pypdfSplit.cpu),
        "split peak RSS": ratio(oursSplit.peakBytes, pypdfSplit.peakBytes),
        "output size": ratio(statSync(outputs.ours).size, statSync(outputs.pypdf).size),
        "preview cpu": "-",
      },
      {
        against: "our module written whole",
        "split cpu": ratio(oursSplit.cpu, wholeSplit.cpu),
        "split peak RSS": ratio(oursSplit.peakBytes, wholeSplit.peakBytes),
        "output size": ratio(statSync(outputs.ours).size, statSync(outputs.whole).size),
        "preview cpu": "-",
      },
      {
        against: "our module written whole in pieces",
        "split cpu": ratio(oursSplit.cpu, piecesSplit.cpu),
        "split peak RSS": ratio(oursSplit.peakBytes, piecesSplit.peakBytes),
        "output size": ratio(statSync(outputs.ours).size, statSync(outputs.pieces).size),
        "preview cpu": "-",
      },
      {
        against: "a plain copy",
        "split cpu": ratio(oursSplit.cpu, copy.cpu),
        "split peak RSS": ratio(oursSplit.peakBytes, copy.peakBytes),
        "output size": ratio(statSync(outputs.ours).size, statSync(outputs.copy).size),
        "preview cpu": "-",
      },
      {
        against: "fresh copies",
        "split cpu": ratio(oursSplit.cpu, freshSplit.cpu),
        "split peak RSS": ratio(oursSplit.peakBytes, freshSplit.peakBytes),
        "output size": ratio(statSync(outputs.ours).size, statSync(outputs.fresh).size),
        "preview cpu": "-",
      },
    ],
    ["against", "split cpu", "split peak RSS", "output size", "preview cpu"],
  );
}

await bundleDocumentDriver();
const scan = join(work, `scan-a3-300dpi-${PAGES}.pdf`);
const vector = join(work, `vector-a3-${PAGES}.pdf`);
makeScan(scan);
makeVector(vector);
console.log(`# Document benchmark (${new Date().toISOString().slice(0, 10)}, node ${process.version}, ` +
  `${spawnSync("mutool", ["-v"], { encoding: "utf8" }).stderr.trim()})`);
benchFile("scan", scan);
benchFile("vector", vector);
writeFileSync(join(work, "last-run.txt"), `${new Date().toISOString()}\n`);
