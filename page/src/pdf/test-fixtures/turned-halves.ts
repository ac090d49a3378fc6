// Sheets whose two halves were scanned each at an angle of its own (a book's
// two pages on a flatbed, a sheet-fed scan of two loose pages), made from
// pages of Debian's own documentation or written by hand: each page rendered
// by the library at the scan's resolution, turned about its own centre by
// its half's angle, put on its half of an A3 sheet, toned and given the
// scanner's noise; then shrunk, as the engine draws it, to the small grey
// picture the cut finder reads, 600 pixels across.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { gunzipSync } from "node:zlib";
import type { GreyPicture } from "../../imaging/grey-picture";
import { mupdf } from "../library";
import { openPdfDocument, releaseDocument, withHandle, type PdfDocument } from "../file/pdf-document";
import { stream, writePdf, type PdfObjectSource } from "./pdf-writer";
import { randomSource } from "./scanner-sheets";

export const SHEET_WIDTH_MM = 420;
export const SHEET_HEIGHT_MM = 297;
const PT_PER_MM = 72 / 25.4;
const PICTURE_WIDTH = 600;

/** What a half shows. */
export type HalfContent =
  | { document: string; page: number }
  | { handwriting: number }
  | { photo: true }
  | { words: number }
  | { blank: true };

export interface TurnedHalf {
  content: HalfContent;
  /** Turned clockwise as shown, about the half's centre. */
  degrees: number;
}

export interface TurnedSheet {
  left: TurnedHalf;
  right: TurnedHalf;
  /** The scan's resolution. Default 150. */
  dpi?: number;
  /** Standard deviation of the noise per pixel of the scan, in grey levels. Default 10. */
  noise?: number;
  paper?: number;
  ink?: number;
  seed?: number;
}

export interface TurnedSheetScan {
  /** The scan itself, at its resolution. */
  scan: GreyPicture;
  /** The small grey picture of the sheet. */
  picture: GreyPicture;
  pixelsPerMm: number;
}

const documents = new Map<string, PdfDocument>();

function documentAt(path: string): PdfDocument {
  let document = documents.get(path);
  if (!document) {
    const bytes = readFileSync(path);
    document = openPdfDocument(new Uint8Array(path.endsWith(".gz") ? gunzipSync(bytes) : bytes));
    documents.set(path, document);
  }
  return document;
}

// A page's ink (0 none to 255 full) at `perMm` pixels a millimetre, an A4 page.
interface PageInk {
  width: number;
  height: number;
  dark: Uint8Array;
}

function pageInk(content: HalfContent, perMm: number, random: () => number): PageInk {
  const width = Math.round(210 * perMm);
  const height = Math.round(297 * perMm);
  const dark = new Uint8Array(width * height);
  if ("document" in content) {
    const scale = perMm / PT_PER_MM;
    withHandle(documentAt(content.document).loadPage(content.page), (page) =>
      withHandle(page.toPixmap([scale, 0, 0, scale, 0, 0], mupdf.ColorSpace.DeviceGray, false, true), (pixmap) => {
        const all = pixmap.getPixels();
        const stride = pixmap.getStride();
        const rows = Math.min(height, pixmap.getHeight());
        const columns = Math.min(width, pixmap.getWidth());
        for (let y = 0; y < rows; y++) for (let x = 0; x < columns; x++) dark[y * width + x] = 255 - all[y * stride + x]!;
      }),
    );
  } else if ("handwriting" in content) {
    // Answers written along ruled lines 8 mm apart, each line a few words.
    for (let line = 0; line < content.handwriting; line++) {
      const baseline = (40 + line * 8) * perMm;
      let x = (20 + random() * 8) * perMm;
      const end = (185 - random() * 40) * perMm;
      while (x < end) {
        const word = (6 + random() * 16) * perMm;
        scribble(dark, width, height, x, baseline + (random() - 0.5) * perMm, Math.min(word, end - x), perMm, random);
        x += word + (2 + random() * 3) * perMm;
      }
    }
  } else if ("photo" in content) {
    // A photograph over the whole page: round shapes of every size and grey
    // over a soft gradient, with edges at every angle and no lines.
    const discs = Array.from({ length: 80 }, () => ({
      x: random() * 210 * perMm, y: random() * 297 * perMm, r: (4 + random() * 22) * perMm, grey: 40 + random() * 200,
    }));
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        let value = 90 + 60 * Math.sin(x / (37 * perMm) + y / (53 * perMm));
        for (const disc of discs) if ((x - disc.x) ** 2 + (y - disc.y) ** 2 < disc.r * disc.r) value = disc.grey;
        dark[y * width + x] = Math.round(value);
      }
    }
  } else if ("words" in content) {
    for (let word = 0; word < content.words; word++) {
      scribble(dark, width, height, (30 + random() * 120) * perMm, (40 + random() * 200) * perMm, 12 * perMm, perMm, random);
    }
  }
  return { width, height, dark };
}

// A written word: a pen wandering up and down along a baseline.
function scribble(dark: Uint8Array, width: number, height: number, x0: number, baseline: number, length: number, perMm: number, random: () => number): void {
  const radius = (0.2 + random() * 0.15) * perMm;
  const tall = (2 + random() * 1.5) * perMm;
  const steps = Math.max(8, Math.round((length / perMm) * 6));
  const phase = random() * 6;
  for (let step = 0; step <= steps; step++) {
    const x = x0 + (length * step) / steps;
    const y = baseline - tall * (0.5 + 0.5 * Math.sin(phase + step * 0.9));
    for (let dy = -radius; dy <= radius; dy += 0.5) {
      for (let dx = -radius; dx <= radius; dx += 0.5) {
        if (dx * dx + dy * dy > radius * radius) continue;
        const [px, py] = [Math.round(x + dx), Math.round(y + dy)];
        if (px >= 0 && py >= 0 && px < width && py < height) dark[py * width + px] = 230;
      }
    }
  }
}

/** The sheet as scanned, and its small grey picture. */
export function turnedSheet(sheet: TurnedSheet): TurnedSheetScan {
  const random = randomSource((sheet.seed ?? 1) * 7919 + 13);
  const perMm = (sheet.dpi ?? 150) / 25.4;
  const width = Math.round(SHEET_WIDTH_MM * perMm);
  const height = Math.round(SHEET_HEIGHT_MM * perMm);
  const paper = sheet.paper ?? 232;
  const ink = sheet.ink ?? 35;
  const noise = sheet.noise ?? 10;
  const white = new Float32Array(width * height).fill(1);
  [sheet.left, sheet.right].forEach((half, side) => {
    const page = pageInk(half.content, perMm, random);
    const angle = (half.degrees * Math.PI) / 180;
    const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
    const halfWidth = Math.floor(width / 2);
    const from = side * halfWidth;
    const [cx, cy] = [halfWidth / 2, height / 2];
    const [pcx, pcy] = [page.width / 2, page.height / 2];
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < halfWidth; x++) {
        // The page's point shown here: turned clockwise as shown, so looked up turned back.
        const dx = x + 0.5 - cx;
        const dy = y + 0.5 - cy;
        const sx = pcx + dx * cos + dy * sin - 0.5;
        const sy = pcy - dx * sin + dy * cos - 0.5;
        white[y * width + from + x]! *= 1 - bilinear(page, sx, sy) / 255;
      }
    }
  });
  const gaussian = () => Math.sqrt(-2 * Math.log(random() + 1e-12)) * Math.cos(2 * Math.PI * random());
  const scan = new Uint8Array(width * height);
  for (let at = 0; at < scan.length; at++) {
    scan[at] = Math.min(255, Math.max(0, Math.round(ink + (paper - ink) * white[at]! + noise * gaussian())));
  }
  const picture = shrunk({ width, height, stride: width, pixels: scan }, PICTURE_WIDTH);
  return { scan: { width, height, stride: width, pixels: scan }, picture, pixelsPerMm: PICTURE_WIDTH / SHEET_WIDTH_MM };
}

function bilinear(page: PageInk, x: number, y: number): number {
  const x0 = Math.floor(x);
  const y0 = Math.floor(y);
  if (x0 < 0 || y0 < 0 || x0 + 1 >= page.width || y0 + 1 >= page.height) return 0;
  const fx = x - x0;
  const fy = y - y0;
  const at = y0 * page.width + x0;
  const { dark } = page;
  const top = dark[at]! * (1 - fx) + dark[at + 1]! * fx;
  const bottom = dark[at + page.width]! * (1 - fx) + dark[at + page.width + 1]! * fx;
  return top * (1 - fy) + bottom * fy;
}

// Each pixel of the small picture the mean of the scan's pixels under it, as
// a picture drawn smaller is.
export function shrunk(scan: GreyPicture, width: number): GreyPicture {
  const scale = scan.width / width;
  const height = Math.round(scan.height / scale);
  const sums = new Float64Array(width * height);
  const counts = new Float64Array(width * height);
  for (let y = 0; y < scan.height; y++) {
    const row = Math.min(height - 1, Math.floor(y / scale));
    for (let x = 0; x < scan.width; x++) {
      const at = row * width + Math.min(width - 1, Math.floor(x / scale));
      sums[at]! += scan.pixels[y * scan.stride + x]!;
      counts[at]! += 1;
    }
  }
  const pixels = new Uint8Array(width * height);
  for (let at = 0; at < pixels.length; at++) pixels[at] = Math.round(sums[at]! / Math.max(1, counts[at]!));
  return { width, height, stride: width, pixels };
}

export function releaseTurnedHalves(): void {
  for (const document of documents.values()) releaseDocument(document);
  documents.clear();
}

export interface TurnedScanPdf {
  bytes: Uint8Array;
  /** The JPEG picture each sheet draws, as stored, and its width in pixels. */
  pictures: Uint8Array[];
  widths: number[];
}

const A3: [number, number] = [1190.55, 841.89];

/**
 * A PDF of one scanned sheet per entry: its scan as a grey JPEG over the
 * whole page; with `textLayer`, invisible words on the left half turned as
 * its scan is, and with `link`, a link on the right half.
 */
export function turnedScanPdf(sheets: TurnedSheet[], extras: { textLayer?: boolean; link?: boolean } = {}): TurnedScanPdf {
  // Coded baseline, as scanners write them (the library writes progressive ones).
  const pictures = sheets.map((sheet) => {
    const { scan } = turnedSheet(sheet);
    const args = ["-size", `${scan.width}x${scan.height}`, "-depth", "8", "gray:-", "-interlace", "none", "-quality", "85", "jpg:-"];
    return { width: scan.width, height: scan.height, jpeg: new Uint8Array(execFileSync("convert", args, { input: scan.pixels, maxBuffer: 1 << 28 })) };
  });
  const objects: PdfObjectSource[] = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${sheets.map((_, i) => `${4 + 3 * i} 0 R`).join(" ")}] /Count ${sheets.length} >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  sheets.forEach((sheet, i) => {
    const own = 4 + 3 * i;
    const { width, height, jpeg } = pictures[i]!;
    const text = extras.textLayer ? textLayerOver(sheet.left.degrees) : "";
    const link = extras.link ? "/Annots [<< /Type /Annot /Subtype /Link /Rect [800 400 900 440] /Border [0 0 0] /A << /S /URI /URI (https://example.org/) >> >>]" : "";
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${A3.join(" ")}] /Resources << /XObject << /Im0 ${own + 2} 0 R >> /Font << /F1 3 0 R >> >> /Contents ${own + 1} 0 R ${link} >>`,
      stream("", `q ${A3[0]} 0 0 ${A3[1]} 0 0 cm /Im0 Do Q\n${text}`),
      stream(`/Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode`, jpeg),
    );
  });
  return { bytes: writePdf(objects), pictures: pictures.map(({ jpeg }) => jpeg), widths: pictures.map(({ width }) => width) };
}

// Words of an invisible text layer on the left half, turned as the scan
// shows the half (clockwise by `degrees` about its centre), as a reader
// that read the scan would place them.
function textLayerOver(degrees: number): string {
  const angle = (-degrees * Math.PI) / 180;
  const [cx, cy] = [A3[0] / 4, A3[1] / 2];
  const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
  const cm = [cos, sin, -sin, cos, cx - cos * cx + sin * cy, cy - sin * cx - cos * cy].map((n) => n.toFixed(6)).join(" ");
  return `q ${cm} cm BT 3 Tr /F1 12 Tf 100 600 Td (hidden words) Tj ET Q`;
}
