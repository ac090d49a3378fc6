// Sheets made the way other programs make them, with Debian's tools:
// Ghostscript (PostScript set line by line, which it writes with `TL` and
// `T*`, small pictures inline), cairo (poppler's pdftocairo), pikepdf
// (pages laid on a sheet as forms, as two-up tools do) and pypdf (pages'
// content merged into the sheet's under a transformation).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const A3 = [1190.55, 841.89];
const A4 = [595.28, 841.89];

function scratchDir(): string {
  return mkdtempSync(join(tmpdir(), "sheetcleave-producers-"));
}

// Lines set one by one (moveto, show), as a program printing a document does.
function linesProgram(left: number, top: number, count: number, label: string): string {
  return `/y ${top} def 1 1 ${count} { /i exch def ${left} y moveto (${label} line ) show i 3 string cvs show ( of ${label}, set at a fixed leading) show /y y 14 sub def } for`;
}

// A small grey picture, which Ghostscript writes inline.
const PICTURE = (x: number, y: number) =>
  `gsave ${x} ${y} translate 40 40 scale 8 8 8 [8 0 0 -8 0 8] {<${"00204060809fbfdf".repeat(8)}>} image grestore`;

/** One A3 sheet through ps2pdf: lines on either half, lines across the cut, a picture inline on each half. */
export function ghostscriptSheet(): Uint8Array {
  const [width, height] = A3 as [number, number];
  const program = [
    "%!PS",
    `<< /PageSize [${width} ${height}] >> setpagedevice`,
    "/Helvetica findfont 11 scalefont setfont",
    linesProgram(60, 800, 20, "left"),
    linesProgram(650, 800, 20, "right"),
    // Each line runs on across the cut: one TJ with both halves' words.
    "/y 500 def 1 1 8 { /i exch def 60 y moveto (across ) show i 3 string cvs show 680 y moveto (far ) show i 3 string cvs show /y y 14 sub def } for",
    "/Times-Roman findfont 12 scalefont setfont",
    "/y 360 def 1 1 6 { /i exch def 650 y moveto (right below ) show i 3 string cvs show (') show /y y 16 sub def } for",
    PICTURE(100, 200),
    PICTURE(900, 200),
    "showpage",
  ].join("\n");
  return ghostscript(program);
}

/** Two A4 pages through ps2pdf, each with its lines and an inline picture. */
export function ghostscriptPages(): Uint8Array {
  const [width, height] = A4 as [number, number];
  const page = (label: string, x: number) =>
    ["/Helvetica findfont 11 scalefont setfont", linesProgram(50, 780, 40, label), PICTURE(x, 100), "showpage"].join("\n");
  return ghostscript(["%!PS", `<< /PageSize [${width} ${height}] >> setpagedevice`, page("first", 80), page("second", 400)].join("\n"));
}

function ghostscript(program: string): Uint8Array {
  const dir = scratchDir();
  writeFileSync(join(dir, "sheet.ps"), program);
  execFileSync("ps2pdf", ["-dAutoRotatePages=/None", join(dir, "sheet.ps"), join(dir, "sheet.pdf")], { cwd: dir });
  return readFileSync(join(dir, "sheet.pdf"));
}

/** `bytes` written anew by cairo. */
export function throughCairo(bytes: Uint8Array): Uint8Array {
  const dir = scratchDir();
  writeFileSync(join(dir, "in.pdf"), bytes);
  execFileSync("pdftocairo", ["-pdf", join(dir, "in.pdf"), join(dir, "out.pdf")]);
  return readFileSync(join(dir, "out.pdf"));
}

/** Pairs of the A4 pages of `bytes` on A3 sheets, with pikepdf (each page a form) or pypdf (each page's content merged). */
export function twoUp(bytes: Uint8Array, by: "pikepdf" | "pypdf"): Uint8Array {
  const dir = scratchDir();
  writeFileSync(join(dir, "in.pdf"), bytes);
  execFileSync("/usr/bin/python3", ["-c", by === "pikepdf" ? PIKEPDF_TWO_UP : PYPDF_TWO_UP, join(dir, "in.pdf"), join(dir, "out.pdf")]);
  return readFileSync(join(dir, "out.pdf"));
}

const PIKEPDF_TWO_UP = `
import sys, pikepdf
source = pikepdf.open(sys.argv[1])
out = pikepdf.new()
for i in range(0, len(source.pages), 2):
    sheet = out.add_blank_page(page_size=(${A3[0]}, ${A3[1]}))
    for j, page in enumerate(source.pages[i:i + 2]):
        sheet.add_overlay(page, pikepdf.Rectangle(j * ${A4[0]}, 0, (j + 1) * ${A4[0]}, ${A4[1]}))
out.save(sys.argv[2])
`;

const PYPDF_TWO_UP = `
import sys
from pypdf import PdfReader, PdfWriter, Transformation
source = PdfReader(sys.argv[1])
out = PdfWriter()
for i in range(0, len(source.pages), 2):
    sheet = out.add_blank_page(${A3[0]}, ${A3[1]})
    for j, page in enumerate(source.pages[i:i + 2]):
        sheet.merge_transformed_page(page, Transformation().translate(j * ${A4[0]}, 0))
out.write(sys.argv[2])
`;
