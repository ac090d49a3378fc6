// Pages of Debian's own documentation, rendered as layers of ink on a fine
// grid of an A3 sheet, and what people add to the pages they scan: written
// answers on ruled lines, ticks, question numbers, tables, multiple-choice
// grids, corner dots, photographs. A layer holds how dark each pixel's ink
// is (0 none, 255 full), so that the sheet's truth can be read from each
// page's own ink after the scanner has done its worst.
import { readFileSync, existsSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import { mupdf } from "../library";
import { openPdfDocument, releaseDocument, withHandle, type PdfDocument } from "../file/pdf-document";

/** The documentation PDFs the sheets are made of: several typesetters and layouts. */
export const DOCUMENTS = [
  "/usr/share/doc/nettle-dev/nettle.pdf.gz", // texinfo, pdfTeX
  "/usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz", // LaTeX article, MiKTeX
  "/usr/share/doc/valgrind/valgrind_manual.pdf.gz", // DocBook through FOP
  "/usr/share/doc/bzip2/manual.pdf.gz", // DocBook through PassiveTeX
  "/usr/share/doc/fontconfig/fontconfig-user.pdf.gz", // DocBook through LaTeX
  "/usr/share/doc/libtasn1-doc/libtasn1.pdf", // texinfo
  "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf", // DocBook through LaTeX
];

export const SHEET_WIDTH_MM = 420;
export const SHEET_HEIGHT_MM = 297;
export const FINE = 2;
export const PICTURE_WIDTH = 600;
export const PICTURE_HEIGHT = 424;
export const FINE_WIDTH = PICTURE_WIDTH * FINE;
export const FINE_HEIGHT = PICTURE_HEIGHT * FINE;
export const FINE_PER_MM = FINE_WIDTH / SHEET_WIDTH_MM;
const PT_PER_MM = 72 / 25.4;
// A fine pixel this dark is a page's ink: the faint edge of a letter is not.
export const INK_DARKNESS = 90;

/** A page's ink as rendered, with the box of its ink in its own pixels. */
export interface PageInk {
  width: number;
  height: number;
  dark: Uint8Array;
  box: Box;
}

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const opened = new Map<string, PdfDocument | null>();
const rendered = new Map<string, PageInk>();

/** The documents present on this machine. */
export function availableDocuments(): string[] {
  return DOCUMENTS.filter((path) => existsSync(path));
}

function documentAt(path: string): PdfDocument | null {
  if (!opened.has(path)) {
    const bytes = readFileSync(path);
    const plain = path.endsWith(".gz") ? gunzipSync(bytes) : bytes;
    opened.set(path, openPdfDocument(new Uint8Array(plain)));
  }
  return opened.get(path)!;
}

export function pageCount(path: string): number {
  return documentAt(path)?.countPages() ?? 0;
}

/** Page `index` of `path` at the sheet's fine scale. */
export function renderedPage(path: string, index: number): PageInk {
  const key = `${path}#${index}`;
  const known = rendered.get(key);
  if (known) return known;
  const document = documentAt(path)!;
  const scale = FINE_PER_MM / PT_PER_MM;
  const page = withHandle(document.loadPage(index), (loaded) =>
    withHandle(loaded.toPixmap([scale, 0, 0, scale, 0, 0], mupdf.ColorSpace.DeviceGray, false, true), (pixmap) => {
      const [width, height, stride] = [pixmap.getWidth(), pixmap.getHeight(), pixmap.getStride()];
      const all = pixmap.getPixels();
      const dark = new Uint8Array(width * height);
      for (let row = 0; row < height; row++) for (let column = 0; column < width; column++) dark[row * width + column] = 255 - all[row * stride + column]!;
      return { width, height, dark, box: inkBox(dark, width, height) };
    }),
  );
  rendered.set(key, page);
  return page;
}

export function releaseDocuments(): void {
  for (const document of opened.values()) releaseDocument(document);
  opened.clear();
  rendered.clear();
}

export function inkBox(dark: Uint8Array, width: number, height: number): Box {
  const box = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
  for (let row = 0; row < height; row++) {
    for (let column = 0; column < width; column++) {
      if (dark[row * width + column]! < INK_DARKNESS) continue;
      box.left = Math.min(box.left, column);
      box.right = Math.max(box.right, column + 1);
      box.top = Math.min(box.top, row);
      box.bottom = Math.max(box.bottom, row + 1);
    }
  }
  return box;
}

/** One page's ink over the whole fine sheet, before the sheet is turned. */
export class Layer {
  readonly dark = new Uint8Array(FINE_WIDTH * FINE_HEIGHT);

  put(x: number, y: number, value: number): void {
    if (x < 0 || y < 0 || x >= FINE_WIDTH || y >= FINE_HEIGHT) return;
    const at = y * FINE_WIDTH + x;
    if (value > this.dark[at]!) this.dark[at] = value;
  }

  /** The page's ink with its top-left corner at (x, y), rows from `fromRow` up to `toRow` only. */
  page(page: PageInk, x: number, y: number, fromRow = 0, toRow = page.height): void {
    for (let row = fromRow; row < toRow; row++) {
      for (let column = 0; column < page.width; column++) {
        const value = page.dark[row * page.width + column]!;
        if (value > 0) this.put(Math.round(x + column), Math.round(y + row), value);
      }
    }
  }

  disc(cx: number, cy: number, radius: number, value: number): void {
    for (let y = Math.floor(cy - radius); y <= cy + radius; y++) {
      for (let x = Math.floor(cx - radius); x <= cx + radius; x++) if ((x - cx) ** 2 + (y - cy) ** 2 <= radius * radius) this.put(x, y, value);
    }
  }

  ring(cx: number, cy: number, radius: number, thick: number, value: number): void {
    for (let y = Math.floor(cy - radius - thick); y <= cy + radius + thick; y++) {
      for (let x = Math.floor(cx - radius - thick); x <= cx + radius + thick; x++) {
        if (Math.abs(Math.hypot(x - cx, y - cy) - radius) <= thick / 2) this.put(x, y, value);
      }
    }
  }

  line(x0: number, y0: number, x1: number, y1: number, thick: number, value: number): void {
    const steps = Math.max(1, Math.ceil(Math.hypot(x1 - x0, y1 - y0)));
    for (let step = 0; step <= steps; step++) {
      const t = step / steps;
      this.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thick / 2, value);
    }
  }

  rect(x0: number, y0: number, x1: number, y1: number, value: (x: number, y: number) => number): void {
    for (let y = Math.floor(y0); y < y1; y++) for (let x = Math.floor(x0); x < x1; x++) this.put(x, y, value(x, y));
  }

  /** Nothing drawn between rows y0 and y1 from x0 to x1. */
  erase(x0: number, y0: number, x1: number, y1: number): void {
    for (let y = Math.max(0, Math.floor(y0)); y < Math.min(FINE_HEIGHT, y1); y++) {
      this.dark.fill(0, y * FINE_WIDTH + Math.max(0, Math.floor(x0)), y * FINE_WIDTH + Math.min(FINE_WIDTH, Math.ceil(x1)));
    }
  }
}

const mm = (value: number) => value * FINE_PER_MM;

/** A written word: a pen wandering along a line, about `widthMm` long. */
export function handwriting(layer: Layer, x: number, baseline: number, widthMm: number, random: () => number): void {
  const thick = mm(0.35 + random() * 0.3);
  const height = mm(2 + random() * 2);
  let [px, py] = [x, baseline];
  const steps = Math.max(4, Math.round(widthMm * 1.5));
  const phase = random() * 6;
  for (let step = 1; step <= steps; step++) {
    const nx = x + (mm(widthMm) * step) / steps;
    const ny = baseline - height * (0.5 + 0.5 * Math.sin(phase + step * (1.6 + random() * 0.8))) + mm((random() - 0.5) * 0.6);
    layer.line(px, py, nx, ny, thick, 200 + Math.floor(random() * 55));
    [px, py] = [nx, ny];
  }
}

/** A tick as a teacher's red pen makes it: lighter than black on a grey scan. */
export function tick(layer: Layer, x: number, y: number, sizeMm: number, value: number): void {
  const size = mm(sizeMm);
  layer.line(x, y - size * 0.4, x + size * 0.35, y, mm(0.5), value);
  layer.line(x + size * 0.35, y, x + size, y - size, mm(0.5), value);
}

/** A number of one or two figures, about 2 mm by 3 mm a figure. */
export function figures(layer: Layer, x: number, y: number, count: number, random: () => number): void {
  for (let figure = 0; figure < count; figure++) {
    const left = x + mm(2.2) * figure;
    const shape = Math.floor(random() * 3);
    if (shape === 0) layer.ring(left + mm(0.9), y - mm(1.5), mm(0.9), mm(0.35), 255);
    else if (shape === 1) layer.line(left + mm(1), y - mm(3), left + mm(1), y, mm(0.35), 255);
    else {
      layer.line(left, y - mm(3), left + mm(1.8), y - mm(3), mm(0.35), 255);
      layer.line(left + mm(1.8), y - mm(3), left, y, mm(0.35), 255);
      layer.line(left, y, left + mm(1.8), y, mm(0.35), 255);
    }
  }
}

/** A table of rules from (x0, y0) to (x1, y1), with a written word in some cells. */
export function table(layer: Layer, x0: number, y0: number, x1: number, y1: number, random: () => number): void {
  const columns = 3 + Math.floor(random() * 4);
  const rows = 4 + Math.floor(random() * 6);
  for (let row = 0; row <= rows; row++) layer.line(x0, y0 + ((y1 - y0) * row) / rows, x1, y0 + ((y1 - y0) * row) / rows, mm(0.3), 255);
  for (let column = 0; column <= columns; column++) {
    const x = x0 + ((x1 - x0) * column) / columns;
    layer.line(x, y0, x, y1, mm(0.3), 255);
  }
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      if (random() < 0.4) continue;
      const cellWidth = (x1 - x0) / columns / FINE_PER_MM;
      handwriting(layer, x0 + ((x1 - x0) * column) / columns + mm(1.5), y0 + ((y1 - y0) * (row + 0.75)) / rows, Math.max(2, cellWidth * 0.6 * random()), random);
    }
  }
}

/** Rows of numbered answer circles, one of each row filled. */
export function choiceGrid(layer: Layer, x0: number, y0: number, rows: number, random: () => number): void {
  for (let row = 0; row < rows; row++) {
    const y = y0 + mm(7) * row;
    figures(layer, x0, y + mm(1.5), 1 + (row > 8 ? 1 : 0), random);
    const filled = Math.floor(random() * 5);
    for (let choice = 0; choice < 5; choice++) {
      const cx = x0 + mm(10 + choice * 7);
      if (choice === filled) layer.disc(cx, y, mm(1.5), 230);
      else layer.ring(cx, y, mm(1.5), mm(0.3), 255);
    }
  }
}

/** A photograph: a block of varying greys with sharp edges. */
export function photo(layer: Layer, x0: number, y0: number, x1: number, y1: number, random: () => number): void {
  const [a, b, c] = [random() * 0.05, random() * 0.05, random() * 6];
  layer.rect(x0, y0, x1, y1, (x, y) => Math.round(110 + 90 * Math.sin(a * x + c) * Math.cos(b * y) + 40 * random()));
}
