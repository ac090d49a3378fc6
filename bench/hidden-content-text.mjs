// "Remove hidden content" on text documents none of us made: Debian's
// documentation PDFs set two-up by pikepdf (each page a form), pypdf (each
// page's content merged into the sheet's), Ghostscript (a two-up written
// again by ps2pdf over pdftops) and cairo (one written again by
// pdftocairo). For each: the save without the option (the file and an
// update), the whole file written in pieces with nothing removed, and the
// save with the option, each in a fresh Node process; then the output
// judged against the plain split by bench/hidden-content-compare.py.
//
//   node bench/hidden-content-text.mjs [PDF...]
//
// Without arguments it takes every PDF under /usr/share/doc of 10 to 120
// pages (gzipped or not). Prints a Markdown table.

import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { basename, join, resolve } from "node:path";
import { bundleDocumentDriver, documentDriver } from "./lib/document-driver.mjs";

const root = resolve(import.meta.dirname, "..");
const work = join(root, "out", "bench", "hidden-text");
const python = "/usr/bin/python3"; // Debian's, which has python3-pikepdf and python3-pypdf
mkdirSync(work, { recursive: true });

const TWO_UP = `
import sys, pikepdf
from pypdf import PdfReader, PdfWriter, Transformation
by, source_path, out_path = sys.argv[1:4]
A3 = (1190.55, 841.89)
HALF = A3[0] / 2
if by == "pikepdf":
    source, out = pikepdf.open(source_path), pikepdf.new()
    for i in range(0, len(source.pages), 2):
        sheet = out.add_blank_page(page_size=A3)
        for j, page in enumerate(source.pages[i:i + 2]):
            sheet.add_overlay(page, pikepdf.Rectangle(j * HALF, 0, (j + 1) * HALF, A3[1]))
    out.save(out_path)
else:
    source, out = PdfReader(source_path), PdfWriter()
    for i in range(0, len(source.pages), 2):
        sheet = out.add_blank_page(*A3)
        for j, page in enumerate(source.pages[i:i + 2]):
            sheet.merge_transformed_page(page, Transformation().translate(j * HALF, 0))
    out.write(out_path)
`;

function pagesOf(path) {
  const info = spawnSync("pdfinfo", [path], { encoding: "utf8" }).stdout ?? "";
  return Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? 0);
}

function sources() {
  const given = process.argv.slice(2);
  if (given.length > 0) return given.map((path) => resolve(path));
  const found = execFileSync("find", ["/usr/share/doc", "-name", "*.pdf", "-o", "-name", "*.pdf.gz"], { encoding: "utf8" }).trim().split("\n");
  return found.filter(Boolean).map((path) => {
    if (!path.endsWith(".gz")) return path;
    const plain = join(work, basename(path, ".gz"));
    if (!existsSync(plain)) writeFileSync(plain, execFileSync("zcat", [path]));
    return plain;
  }).filter((path) => pagesOf(path) >= 10 && pagesOf(path) <= 120);
}

// The two-ups of one document: name → path.
function twoUps(source) {
  const name = basename(source, ".pdf");
  const made = {};
  const make = (road, build) => {
    const out = join(work, `${name}-${road}.pdf`);
    if (!existsSync(out)) build(out);
    made[road] = out;
  };
  make("pikepdf", (out) => execFileSync(python, ["-c", TWO_UP, "pikepdf", source, out]));
  make("pypdf", (out) => execFileSync(python, ["-c", TWO_UP, "pypdf", source, out]));
  make("ps2pdf", (out) => {
    const ps = `${out}.ps`;
    execFileSync("pdftops", [made.pypdf, ps]);
    execFileSync("ps2pdf", ["-dDEVICEWIDTHPOINTS=1191", "-dDEVICEHEIGHTPOINTS=842", ps, out]);
  });
  make("cairo", (out) => execFileSync("pdftocairo", ["-pdf", made.pikepdf, out]));
  return made;
}

function save(input, output, flag) {
  const run = spawnSync("node", [documentDriver, "split", input, output, ...(flag ? [flag] : [])], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`split ${input} ${flag ?? ""} failed:\n${run.stderr.slice(-2000)}`);
  return JSON.parse(run.stdout.trim().split("\n").at(-1)).save;
}

await bundleDocumentDriver();
console.log("| two-up | sheets | save: plain / pieces / option (ms) | option ÷ plain | option ÷ pieces | size: pieces / option ÷ input | words lost / left | pages drawn otherwise |");
console.log("|---|---|---|---|---|---|---|---|");
for (const source of sources()) {
  for (const [road, input] of Object.entries(twoUps(source))) {
    const out = (kind) => input.replace(/\.pdf$/, `.${kind}.out.pdf`);
    const [plain, pieces, kept] = [save(input, out("plain")), save(input, out("pieces"), "--pieces"), save(input, out("kept"), "--without-hidden")];
    const judged = JSON.parse(execFileSync(python, [join(root, "bench", "hidden-content-compare.py"), out("plain"), out("kept")], { encoding: "utf8" }));
    const size = (kind) => (statSync(out(kind)).size / statSync(input).size).toFixed(3);
    const ms = (seconds) => (seconds * 1000).toFixed(0);
    console.log(
      `| ${basename(input, ".pdf")} | ${pagesOf(input)} | ${ms(plain)} / ${ms(pieces)} / ${ms(kept)} | ${(kept / plain).toFixed(1)} | ${(kept / pieces).toFixed(1)} | ` +
        `${size("pieces")} / ${size("kept")} | ${judged.wordsLost} / ${judged.wordsLeft} | ${judged.pagesOtherwise} |`,
    );
  }
}
