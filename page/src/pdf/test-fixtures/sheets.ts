// Test sheets: small PDFs built from readable object lists. Every page draws the
// same lopsided pattern inside its visible box (coloured blocks, a line of text
// in a standard font, a tiny image scaled up), and paints everything outside the
// visible box black, so a half that shows the wrong region, loses its resources
// or comes out turned is obvious in a pixel comparison.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { stream, writePdf, type PdfObjectSource } from "./pdf-writer";

export type Box = [number, number, number, number];

export const A3_LANDSCAPE: Box = [0, 0, 1190.55, 841.89];
export const LETTER: Box = [0, 0, 612, 792];

export interface SheetPage {
  mediaBox: Box;
  cropBox?: Box;
  trimBox?: Box;
  rotate?: number;
  userUnit?: number;
  // "inherited": the page tree node carries the resources, the page none.
  resources?: "own" | "inherited";
  // An annotation with its own appearance (a filled square) near the top left.
  annotation?: boolean;
  blank?: boolean;
  // Drawn as "<label>L" in the left half and "<label>R" in the right half.
  label?: string;
}

const n = (value: number) => Number(value.toFixed(4)).toString();

function pattern([x0, y0, x1, y1]: Box, label?: string): string {
  const w = x1 - x0;
  const h = y1 - y0;
  const at = (fx: number, fy: number) => `${n(x0 + fx * w)} ${n(y0 + fy * h)}`;
  const size = (fw: number, fh: number) => `${n(fw * w)} ${n(fh * h)}`;
  return [
    // Black everywhere outside the visible box, white inside it.
    "0 0 0 rg -5000 -5000 10000 10000 re f",
    `1 1 1 rg ${n(x0)} ${n(y0)} ${n(w)} ${n(h)} re f`,
    `0.9 0.1 0.1 rg ${at(0.05, 0.7)} ${size(0.2, 0.2)} re f`,
    `0.1 0.7 0.2 rg ${at(0.08, 0.1)} ${size(0.12, 0.35)} re f`,
    `0.1 0.2 0.9 rg ${at(0.6, 0.65)} ${size(0.3, 0.1)} re f`,
    `0.95 0.8 0.1 rg ${at(0.75, 0.05)} ${size(0.1, 0.4)} re f`,
    // Across the middle, so both halves carry part of it.
    `0.8 0.2 0.8 rg ${at(0.35, 0.45)} ${size(0.3, 0.08)} re f`,
    `BT /F1 ${n(h * 0.06)} Tf 0 0 0 rg ${at(0.1, 0.3)} Td (Sheet left) Tj ET`,
    `BT /F1 ${n(h * 0.05)} Tf 0.2 0.2 0.2 rg ${at(0.55, 0.25)} Td (Right page) Tj ET`,
    `q ${n(w * 0.15)} 0 0 ${n(h * 0.15)} ${at(0.3, 0.75)} cm /Im1 Do Q`,
    `q ${n(w * 0.1)} 0 0 ${n(h * 0.25)} ${at(0.85, 0.55)} cm /Im1 Do Q`,
    label ? `BT /F1 24 Tf 0 0 0 rg ${at(0.2, 0.9)} Td (${label}L) Tj ET` : "",
    label ? `BT /F1 24 Tf 0 0 0 rg ${at(0.7, 0.9)} Td (${label}R) Tj ET` : "",
  ].join("\n");
}

// 2 by 2 pixels: red, green / blue, white; drawn enlarged, so it is plainly visible.
const IMAGE_PIXELS = Uint8Array.from([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]);

/** What a test adds to a sheet file: entries of the catalog, annotations of pages, objects after the sheets'. */
export interface SheetExtras {
  catalog?: string;
  /** References of further annotations, by page. */
  annots?: string[][];
  /** Objects numbered from 7 + 3 × the number of pages. */
  objects?: string[];
}

// Builds a document whose pages share one font and one image. `treeRotate`
// puts a /Rotate on the page tree node, for its pages to inherit.
export function sheetPdf(pages: SheetPage[], treeRotate?: number, extras: SheetExtras = {}): Uint8Array {
  // 1 catalog, 2 page tree, 3 font, 4 image, 5 shared resources, 6 annotation
  // appearance, then per page: page object, contents, annotation.
  const first = 7;
  const pageRef = (i: number) => `${first + 3 * i} 0 R`;
  const inheritedResources = pages.some((page) => page.resources === "inherited");
  const objects: PdfObjectSource[] = [
    `<< /Type /Catalog /Pages 2 0 R ${extras.catalog ?? ""}>>`,
    `<< /Type /Pages /Kids [${pages.map((_, i) => pageRef(i)).join(" ")}] /Count ${pages.length}` +
      (inheritedResources ? " /Resources 5 0 R" : "") +
      (treeRotate !== undefined ? ` /Rotate ${treeRotate}` : "") +
      " >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      IMAGE_PIXELS,
    ),
    "<< /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >>",
    stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0.6 0.6 rg 0 0 10 10 re f"),
  ];
  pages.forEach((page, i) => {
    const visible = page.cropBox ?? page.mediaBox;
    const entries = [
      "/Type /Page /Parent 2 0 R",
      `/MediaBox [${page.mediaBox.map(n).join(" ")}]`,
      page.cropBox ? `/CropBox [${page.cropBox.map(n).join(" ")}]` : "",
      page.trimBox ? `/TrimBox [${page.trimBox.map(n).join(" ")}]` : "",
      page.rotate !== undefined ? `/Rotate ${page.rotate}` : "",
      page.userUnit !== undefined ? `/UserUnit ${page.userUnit}` : "",
      page.resources === "inherited" ? "" : "/Resources 5 0 R",
      page.blank ? "" : `/Contents ${first + 3 * i + 1} 0 R`,
      page.annotation || extras.annots?.[i]
        ? `/Annots [${[page.annotation ? `${first + 3 * i + 2} 0 R` : "", ...(extras.annots?.[i] ?? [])].join(" ")}]`
        : "",
    ];
    objects.push(`<< ${entries.filter(Boolean).join(" ")} >>`);
    objects.push(stream("", pattern(visible, page.label)));
    const [x0, , , y1] = visible;
    const square = `[${n(x0 + 20)} ${n(y1 - 80)} ${n(x0 + 80)} ${n(y1 - 20)}]`;
    objects.push(`<< /Type /Annot /Subtype /Square /Rect ${square} /F 4 /AP << /N 6 0 R >> >>`);
  });
  return writePdf([...objects, ...(extras.objects ?? [])]);
}

export const a3Sheets = (count: number, page: Partial<SheetPage> = {}): Uint8Array =>
  sheetPdf(Array.from({ length: count }, () => ({ mediaBox: A3_LANDSCAPE, ...page })));

// The page tree carries the resources; the page itself has none. Written out by
// hand so the structure is plain to see.
export function inheritedResourcesPdf(): Uint8Array {
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 1190.55 841.89]\n" +
      "   /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
    "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
    stream("", pattern(A3_LANDSCAPE)),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      IMAGE_PIXELS,
    ),
  ]);
}

export function emptyPdf(): Uint8Array {
  return writePdf(["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"]);
}

// A good file whose cross-reference offsets all point to the wrong place, which
// readers have to rebuild by scanning the file.
export function damagedPdf(): Uint8Array {
  const text = new TextDecoder("latin1").decode(a3Sheets(1));
  const broken = text.replace(/(\d{10}) 00000 n/g, (_, offset: string) =>
    `${String(Number(offset) + 7).padStart(10, "0")} 00000 n`,
  );
  return Uint8Array.from(broken, (c) => c.charCodeAt(0));
}

// Encrypts with qpdf (AES-256). An empty user password means the file opens
// without one; only the owner password guards its permissions.
export function encryptedPdf(userPassword: string, ownerPassword = "owner-secret"): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), "sheetcleave-encrypt-"));
  const plain = join(dir, "plain.pdf");
  const locked = join(dir, "locked.pdf");
  writeFileSync(plain, a3Sheets(1));
  execFileSync("qpdf", ["--encrypt", userPassword, ownerPassword, "256", "--", plain, locked]);
  return readFileSync(locked);
}


// Two A3 sheets, labelled 1 and 2, with what readers navigate by: bookmarks to
// points on either half, to a whole sheet and by name; named destinations in
// the catalog's dictionary and in its name tree; a link on each half of the
// first sheet (one to the second sheet's right half, one to a web address);
// page labels (i, ii for the first sheet; from 5 on for the second); and a
// start-up view on the second sheet's right half.
export function navigationPdf(): Uint8Array {
  // The sheets are objects 7 and 10; the extras are numbered from 13.
  const [sheet1, sheet2] = ["7 0 R", "10 0 R"];
  return sheetPdf(
    ["1", "2"].map((label) => ({ mediaBox: A3_LANDSCAPE, label })),
    undefined,
    {
      catalog:
        "/Outlines 13 0 R /Names << /Dests 18 0 R >>" +
        ` /OpenAction [${sheet2} /XYZ 900 700 0]` +
        ` /Dests << /old [${sheet1} /FitH 300] >> /PageLabels << /Nums [0 << /S /r >> 1 << /S /D /St 5 >>] >> `,
      annots: [["20 0 R", "21 0 R"]],
      objects: [
        "<< /Type /Outlines /First 14 0 R /Last 17 0 R /Count 4 >>",
        `<< /Title (sheet 1 right) /Parent 13 0 R /Next 15 0 R /Dest [${sheet1} /XYZ 900 700 0] >>`,
        `<< /Title (sheet 2 left) /Parent 13 0 R /Prev 14 0 R /Next 16 0 R /A << /S /GoTo /D [${sheet2} /XYZ 100 700 0] >> >>`,
        `<< /Title (sheet 2 whole) /Parent 13 0 R /Prev 15 0 R /Next 17 0 R /Dest [${sheet2} /Fit] >>`,
        "<< /Title (by name) /Parent 13 0 R /Prev 16 0 R /Dest (chapter) >>",
        "<< /Names [(chapter) 19 0 R] >>",
        `[${sheet2} /XYZ 1000 500 null]`,
        `<< /Type /Annot /Subtype /Link /Rect [100 100 200 150] /P ${sheet1} /Dest [${sheet2} /XYZ 900 800 0] >>`,
        `<< /Type /Annot /Subtype /Link /Rect [800 100 900 150] /P ${sheet1} /A << /S /URI /URI (https://example.org/) >> >>`,
      ],
    },
  );
}
