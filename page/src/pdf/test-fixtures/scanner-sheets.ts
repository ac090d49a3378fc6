// Sheets of two real pages as a sheet-fed scanner gives them, drawn as the
// small grey picture the gap finder reads. The pages are pages of a real
// manual (`manual-pages.pdf`: eleven pages of the Nettle library's manual,
// which its author placed in the public domain), rendered by the library four
// times finer than the finder's picture, set side by side on an A3 sheet with
// their ink a given distance apart, then turned, toned, shadowed, speckled
// and shrunk as a scan is. Each sheet comes with the band that is clear of
// both pages' ink over the whole height, measured on the sheet itself.
import { readFileSync } from "node:fs";
import type { GreyPicture } from "../../imaging/gap-finder";
import { mupdf } from "../library";
import { openPdfDocument, releaseDocument, withHandle } from "../file/pdf-document";

/** The pages of `manual-pages.pdf`, by what they hold. */
export const MANUAL_PAGES = {
  /** Table of contents: dot leaders to right-aligned page numbers. */
  contents: 0,
  contentsMore: 1,
  /** Thirteen lines at the top. */
  copyright: 2,
  /** A program listing: short ragged lines. */
  example: 3,
  /** Three lines at the top. */
  short: 4,
  text: 5,
  /** Function descriptions, each with "[Function]" set right: a ragged column of tags. */
  reference: 6,
  reference2: 7,
  reference3: 8,
  /** Two columns of entries with dot leaders. */
  index: 9,
  index2: 10,
} as const;
export type ManualPage = keyof typeof MANUAL_PAGES;

const SHEET_MM = 420;
/** Columns of the finder's picture, as the engine draws it. */
export const PICTURE_WIDTH = 600;
export const PICTURE_HEIGHT = 424;
export const PIXELS_PER_MM = PICTURE_WIDTH / SHEET_MM;
const FINE = 4;
const FINE_PER_MM = PIXELS_PER_MM * FINE;
const FINE_WIDTH = PICTURE_WIDTH * FINE;
const FINE_HEIGHT = PICTURE_HEIGHT * FINE;
const PT_PER_MM = 72 / 25.4;
// A pixel of the fine picture this dark or darker is the page's ink; lighter
// ones are the faintest edge of a letter, a fifth of a pixel of ink or less.
const INK_LEVEL = 200;

export interface ScannedSheet {
  left: ManualPage;
  right: ManualPage;
  /** Between the two pages' ink, before the sheet is turned. */
  gapMm: number;
  /** From the sheet's middle to the middle of the gap, positive to the right. */
  offsetMm: number;
  /** The sheet turned clockwise on the scanner's glass. */
  skewDegrees?: number;
  /** Grey of the paper and of the ink, white 255. */
  paper?: number;
  ink?: number;
  /** Standard deviation of the scanner's noise per fine pixel, in grey levels. */
  noise?: number;
  /** Specks of dust anywhere on the sheet. */
  dust?: number;
  /** A dark strip of the scanner's lid along that outer edge of the picture. */
  lid?: "left" | "right";
  /** A soft grey shadow along the fold, which runs through the middle of the gap. */
  foldShadow?: boolean;
  /** A rule down one edge of one page, the whole height of its text. */
  rule?: { page: "left" | "right"; edge: "outer" | "inner" };
  /** Moves the pages up or down, in millimetres. */
  dropMm?: number;
  seed?: number;
}

export interface ScannedSheetPicture {
  picture: GreyPicture;
  pixelsPerMm: number;
  /** The band clear of both pages' ink over the whole height, in millimetres from the sheet's middle. */
  clear: { fromMm: number; toMm: number };
}

interface PagePicture {
  width: number;
  height: number;
  pixels: Uint8Array;
  // Per row, the first and one past the last ink column; -1 in a row without ink.
  inkFrom: Int32Array;
  inkTo: Int32Array;
}

let pages: PagePicture[] | undefined;

function manualPages(): PagePicture[] {
  if (pages) return pages;
  const bytes = readFileSync(new URL("./manual-pages.pdf", import.meta.url));
  const document = openPdfDocument(new Uint8Array(bytes));
  try {
    const scale = FINE_PER_MM / PT_PER_MM;
    pages = Object.values(MANUAL_PAGES).map((index) =>
      withHandle(document.loadPage(index), (page) =>
        withHandle(page.toPixmap([scale, 0, 0, scale, 0, 0], mupdf.ColorSpace.DeviceGray, false, true), (pixmap) => {
          const width = pixmap.getWidth();
          const height = pixmap.getHeight();
          const stride = pixmap.getStride();
          const all = pixmap.getPixels();
          const pixels = new Uint8Array(width * height);
          for (let row = 0; row < height; row++) pixels.set(all.subarray(row * stride, row * stride + width), row * width);
          return withInk({ width, height, pixels, inkFrom: new Int32Array(0), inkTo: new Int32Array(0) });
        }),
      ),
    );
    return pages;
  } finally {
    releaseDocument(document);
  }
}

function withInk(page: PagePicture): PagePicture {
  const { width, height, pixels } = page;
  const inkFrom = new Int32Array(height).fill(-1);
  const inkTo = new Int32Array(height).fill(-1);
  for (let row = 0; row < height; row++) {
    for (let column = 0; column < width; column++) {
      if (pixels[row * width + column]! > INK_LEVEL) continue;
      if (inkFrom[row]! < 0) inkFrom[row] = column;
      inkTo[row] = column + 1;
    }
  }
  return { ...page, inkFrom, inkTo };
}

function inkBox({ inkFrom, inkTo }: PagePicture): { left: number; right: number; top: number; bottom: number } {
  let [left, right, top, bottom] = [Infinity, -Infinity, Infinity, -Infinity];
  inkFrom.forEach((from, row) => {
    if (from < 0) return;
    left = Math.min(left, from);
    right = Math.max(right, inkTo[row]!);
    top = Math.min(top, row);
    bottom = Math.max(bottom, row + 1);
  });
  return { left, right, top, bottom };
}

// A rule 0.4 mm wide, 4 mm outside the text (or inside its edge), from its top to its bottom.
function ruled(page: PagePicture, side: "left" | "right"): PagePicture {
  const box = inkBox(page);
  const thick = Math.round(0.4 * FINE_PER_MM);
  const away = Math.round(4 * FINE_PER_MM);
  const from = side === "left" ? box.left - away - thick : box.right + away;
  const pixels = page.pixels.slice();
  for (let row = box.top; row < box.bottom; row++) pixels.fill(0, row * page.width + from, row * page.width + from + thick);
  return withInk({ ...page, pixels });
}

// A fixed sequence per sheet, so that every run draws the same scan.
export function randomSource(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 2 ** 32;
  };
}

function gaussianSource(random: () => number): () => number {
  return () => Math.sqrt(-2 * Math.log(random() + 1e-12)) * Math.cos(2 * Math.PI * random());
}

interface Placed {
  page: PagePicture;
  // Where the page's top-left corner lies on the unturned sheet, in fine pixels.
  x: number;
  y: number;
}

export function scannedSheet(sheet: ScannedSheet): ScannedSheetPicture {
  const all = manualPages();
  const seed = sheet.seed ?? 1;
  const random = randomSource(seed * 7919 + 17);
  const gaussian = gaussianSource(random);
  let left = all[MANUAL_PAGES[sheet.left]]!;
  let right = all[MANUAL_PAGES[sheet.right]]!;
  if (sheet.rule?.page === "left") left = ruled(left, sheet.rule.edge === "outer" ? "left" : "right");
  if (sheet.rule?.page === "right") right = ruled(right, sheet.rule.edge === "outer" ? "right" : "left");

  const gapMiddle = (SHEET_MM / 2 + sheet.offsetMm) * FINE_PER_MM;
  const half = (sheet.gapMm / 2) * FINE_PER_MM;
  const drop = (sheet.dropMm ?? 0) * FINE_PER_MM;
  const top = (page: PagePicture) => (FINE_HEIGHT - page.height) / 2 + drop;
  const placed: Placed[] = [
    { page: left, x: gapMiddle - half - inkBox(left).right, y: top(left) },
    { page: right, x: gapMiddle + half - inkBox(right).left, y: top(right) },
  ];

  const angle = ((sheet.skewDegrees ?? 0) * Math.PI) / 180;
  const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
  const [cx, cy] = [FINE_WIDTH / 2, FINE_HEIGHT / 2];
  const paper = sheet.paper ?? 255;
  const ink = sheet.ink ?? 0;
  const noise = sheet.noise ?? 0;
  const fold = gapMiddle + (random() - 0.5) * 4 * FINE_PER_MM;
  const shadowWidth = (6 + random() * 4) * FINE_PER_MM;
  const shadowDepth = 0.35 + random() * 0.12;
  const lidWidth = (6 + random() * 8) * FINE_PER_MM;
  const lidGrey = 25 + random() * 30;

  const fine = new Float32Array(FINE_WIDTH * FINE_HEIGHT);
  for (let row = 0; row < FINE_HEIGHT; row++) {
    const dy = row + 0.5 - cy;
    for (let column = 0; column < FINE_WIDTH; column++) {
      const dx = column + 0.5 - cx;
      // Where this pixel of the scan lies on the unturned sheet.
      const x = cx + dx * cos + dy * sin;
      const y = cy - dx * sin + dy * cos;
      let value = 1;
      for (const { page, x: px, y: py } of placed) value *= sample(page, x - px - 0.5, y - py - 0.5) / 255;
      let grey = ink + (paper - ink) * value;
      if (sheet.foldShadow) {
        const across = (x - fold) / shadowWidth;
        grey *= 1 - shadowDepth * (0.85 + 0.15 * Math.sin(y / 300)) * Math.exp(-across * across);
      }
      if (sheet.lid) {
        const fromEdge = sheet.lid === "left" ? column : FINE_WIDTH - 1 - column;
        const inLid = Math.min(1, Math.max(0, (lidWidth - fromEdge) / (1.5 * FINE_PER_MM)));
        grey = grey * (1 - inLid) + lidGrey * inLid;
      }
      fine[row * FINE_WIDTH + column] = grey + (noise > 0 ? noise * gaussian() : 0);
    }
  }
  for (let speck = 0; speck < (sheet.dust ?? 0); speck++) {
    const size = Math.round((0.3 + random() * 0.4) * FINE_PER_MM);
    const [x0, y0] = [Math.floor(random() * (FINE_WIDTH - size)), Math.floor(random() * (FINE_HEIGHT - size))];
    for (let row = y0; row < y0 + size; row++) fine.fill(ink + 20, row * FINE_WIDTH + x0, row * FINE_WIDTH + x0 + size);
  }

  const pixels = new Uint8Array(PICTURE_WIDTH * PICTURE_HEIGHT);
  for (let row = 0; row < PICTURE_HEIGHT; row++) {
    for (let column = 0; column < PICTURE_WIDTH; column++) {
      let sum = 0;
      for (let y = row * FINE; y < (row + 1) * FINE; y++) {
        for (let x = column * FINE; x < (column + 1) * FINE; x++) sum += fine[y * FINE_WIDTH + x]!;
      }
      pixels[row * PICTURE_WIDTH + column] = Math.min(255, Math.max(0, Math.round(sum / (FINE * FINE))));
    }
  }

  // The clear band: right of the left page's ink and left of the right page's,
  // every ink pixel's corners carried onto the turned sheet.
  const turnedX = (x: number, y: number) => cx + (x - cx) * cos - (y - cy) * sin;
  const extreme = ({ page, x, y }: Placed, side: "right" | "left") => {
    let found = side === "right" ? -Infinity : Infinity;
    for (let row = 0; row < page.height; row++) {
      if (page.inkFrom[row]! < 0) continue;
      const edge = x + (side === "right" ? page.inkTo[row]! : page.inkFrom[row]!);
      for (const corner of [y + row, y + row + 1]) {
        const turned = turnedX(edge, corner);
        found = side === "right" ? Math.max(found, turned) : Math.min(found, turned);
      }
    }
    return found / FINE_PER_MM - SHEET_MM / 2;
  };
  return {
    picture: { width: PICTURE_WIDTH, height: PICTURE_HEIGHT, stride: PICTURE_WIDTH, pixels },
    pixelsPerMm: PIXELS_PER_MM,
    clear: { fromMm: extreme(placed[0]!, "right"), toMm: extreme(placed[1]!, "left") },
  };
}

// Bilinear, white outside the page.
function sample({ width, height, pixels }: PagePicture, x: number, y: number): number {
  if (x <= -1 || y <= -1 || x >= width || y >= height) return 255;
  const x0 = Math.floor(x);
  const y0 = Math.floor(y);
  const fx = x - x0;
  const fy = y - y0;
  const at = (cx: number, cy: number) => (cx < 0 || cy < 0 || cx >= width || cy >= height ? 255 : pixels[cy * width + cx]!);
  const top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}
