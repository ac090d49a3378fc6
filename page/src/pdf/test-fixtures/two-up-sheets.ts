// Many kinds of two-up sheets, made from a seed: pages of Debian's
// documentation side by side on an A3 sheet, written on, marked and scanned
// (see two-up-pages.ts for the pages and what is drawn on them), drawn as the
// small grey picture the gap finder reads. Each sheet's truth is the band of
// columns right of all of the left page's ink and left of all of the right
// page's, read from each page's own ink after the sheet was turned: none
// where the pages touch or a single page spans the sheet.
import {
  availableDocuments, choiceGrid, figures, FINE_HEIGHT, FINE_PER_MM, FINE_WIDTH, handwriting, INK_DARKNESS, Layer,
  pageCount, photo, PICTURE_WIDTH, renderedPage, SHEET_WIDTH_MM, table, tick, type PageInk,
} from "./two-up-pages";
import { scanSheet, type Scanner } from "./two-up-scanner";
import type { GreyPicture } from "../../imaging/gap-finder";

export const FAMILIES = [
  "pages of one manual",
  "two documents side by side",
  "an exam: written answers, ticks, question numbers",
  "forms: tables and multiple-choice grids",
  "a page number alone in a wide gap",
  "a photograph near the gap",
  "a blank half",
  "corner dots and a narrow gap",
  "a flatbed: dark bed on two edges, crease, show-through",
  "150 dpi at JPEG quality 25",
  "a single A3 page",
  // Added later, after the others, so that the sheets of the others stay
  // what every seed made them.
  "tables of contents 8 mm apart",
  "a page number centred in the gap",
  "a line of prose across a listing's white space",
] as const;
// The families every seed's first sheets are made of, in turn.
const FIRST_FAMILIES = 11;
export type Family = (typeof FAMILIES)[number];

export interface TwoUpSheet {
  family: Family;
  /** What made it, to tell the sheet by. */
  description: string;
  picture: GreyPicture;
  pixelsPerMm: number;
  /** Millimetres from the sheet's middle; null where no band is clear. */
  clear: { fromMm: number; toMm: number } | null;
  /** Where a page number stands alone in the middle of the gap, the band on its other side: a cut either side keeps it whole. */
  alsoClear: { fromMm: number; toMm: number } | null;
  /** Where either page's ink lies across the turned sheet: stretches in millimetres from the middle, left to right. */
  inkMm: [fromMm: number, toMm: number][];
}

/** Whether a cut `offsetMm` from the sheet's middle enters the ink by more than `grazeMm`. */
export const crossesInk = ({ inkMm }: TwoUpSheet, offsetMm: number, grazeMm: number) => inkMm.some(([from, to]) => offsetMm > from + grazeMm && offsetMm < to - grazeMm);

const mm = (value: number) => value * FINE_PER_MM;

export function randomSource(seed: number): () => number {
  let state = (seed * 2654435761) >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 2 ** 32;
  };
}

/** `count` sheets of every family, drawn from `seed`: the first families' in turn, then the later ones'. */
export function twoUpSheets(seed: number, count: number): TwoUpSheet[] {
  const documents = availableDocuments();
  const sheets: TwoUpSheet[] = [];
  const first = count * FIRST_FAMILIES;
  for (let index = 0; index < count * FAMILIES.length; index++) {
    const random = randomSource(seed * 100_003 + index);
    const family = index < first ? FAMILIES[index % FIRST_FAMILIES]! : FAMILIES[FIRST_FAMILIES + ((index - first) % (FAMILIES.length - FIRST_FAMILIES))]!;
    sheets.push(twoUpSheet(family, documents, random));
  }
  return sheets;
}

function pick<T>(items: readonly T[], random: () => number): T {
  return items[Math.floor(random() * items.length)]!;
}

function twoUpSheet(family: Family, documents: string[], random: () => number): TwoUpSheet {
  const document = pick(documents, random);
  const count = pageCount(document);
  // A table of contents stands on a document's first pages.
  const contents = family === "tables of contents 8 mm apart";
  const first = contents ? 1 + Math.floor(random() * Math.min(4, count - 3)) : Math.min(count - 2, 1 + Math.floor(random() * (count - 2)));
  const other = family === "two documents side by side" ? pick(documents, random) : document;
  const second = other === document ? first + 1 : Math.floor(random() * pageCount(other));
  const leftPage = renderedPage(document, first);
  const rightPage = renderedPage(other, second);
  const narrow = family === "corner dots and a narrow gap";
  const wide = family === "a page number alone in a wide gap";
  const centred = family === "a page number centred in the gap";
  const gapMm = contents ? 8 : narrow ? 5 + random() * 2 : wide || centred ? 18 + random() * 12 : 5 + random() * 25;
  const offsetMm = (random() * 2 - 1) * 20;
  const left = new Layer();
  const right = new Layer();
  // Ink standing alone in the gap, either page's.
  const gap = new Layer();
  const middle = mm(SHEET_WIDTH_MM / 2 + offsetMm);
  const drop = mm((random() - 0.5) * 10);
  const top = (page: PageInk) => (FINE_HEIGHT - page.height) / 2 + drop;
  const leftX = middle - mm(gapMm / 2) - leftPage.box.right;
  const rightX = middle + mm(gapMm / 2) - rightPage.box.left;
  const single = family === "a single A3 page";
  if (single) wholeSheetPage(left, leftPage);
  else {
    const blankSide = family === "a blank half" ? (random() < 0.5 ? "left" : "right") : null;
    if (blankSide !== "left") left.page(leftPage, leftX, top(leftPage));
    if (blankSide !== "right") right.page(rightPage, rightX, top(rightPage));
    const boxes = {
      left: placedBox(leftPage, leftX, top(leftPage)),
      right: placedBox(rightPage, rightX, top(rightPage)),
    };
    additions(family, { left, right, gap }, boxes, mm(gapMm), random);
  }
  const scanner = scannerFor(family, random);
  const picture = scanSheet([left, right, gap], scanner, [renderedPage(other, Math.max(0, second - 1)), renderedPage(document, first + 1)], random);
  const truth = truthOf(left, right, gap, scanner.skewDegrees);
  const [clear, alsoClear] = single ? [null, null] : [truth.clear, truth.alsoClear];
  const name = (path: string) => path.split("/").at(-1)!.replace(/\.pdf(\.gz)?$/, "");
  const description = `${name(document)} p${first + 1} | ${name(other)} p${second + 1}, gap ${gapMm.toFixed(1)} mm at ${offsetMm.toFixed(1)}, ${scanner.kind}`;
  return { family, description, picture, pixelsPerMm: PICTURE_WIDTH / SHEET_WIDTH_MM, clear, alsoClear, inkMm: stretchesOf(truth.inkColumns) };
}

type Sides = { left: Layer; right: Layer; gap: Layer };
type Boxes = { left: { left: number; right: number; top: number; bottom: number }; right: { left: number; right: number; top: number; bottom: number } };

const placedBox = (page: PageInk, x: number, y: number) => ({ left: page.box.left + x, right: page.box.right + x, top: page.box.top + y, bottom: page.box.bottom + y });

// A page set across the whole sheet, as an A3 poster or a wide table is.
function wholeSheetPage(layer: Layer, page: PageInk): void {
  const scale = (FINE_WIDTH * 0.85) / Math.max(1, page.box.right - page.box.left);
  for (let y = 0; y < FINE_HEIGHT; y++) {
    for (let x = 0; x < FINE_WIDTH; x++) {
      const px = Math.floor(page.box.left + (x - FINE_WIDTH * 0.075) / scale);
      const py = Math.floor(page.box.top + (y - FINE_HEIGHT * 0.05) / scale);
      if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
      const value = page.dark[py * page.width + px]!;
      if (value) layer.put(x, y, value);
    }
  }
}

// What the family adds to the pages: each addition is its page's ink.
function additions(family: Family, sides: Sides, boxes: Boxes, gap: number, random: () => number): void {
  const { left, right } = sides;
  if (family === "an exam: written answers, ticks, question numbers") {
    for (const [layer, box, inner] of [[left, boxes.left, 1], [right, boxes.right, -1]] as const) {
      const from = box.top + (box.bottom - box.top) * (0.35 + random() * 0.2);
      layer.erase(box.left, from, box.right, box.bottom + 1);
      for (let y = from + mm(10); y < box.bottom; y += mm(9)) {
        layer.line(box.left + mm(8), y, box.right, y, mm(0.25), 150);
        if (random() < 0.75) {
          let x = box.left + mm(10);
          while (x < box.right - mm(20)) {
            const word = 4 + random() * 16;
            handwriting(layer, x, y - mm(0.8), word, random);
            x += mm(word + 2 + random() * 3);
          }
          // Past the ruled line, towards the gap, now and then.
          if (random() < 0.3) handwriting(layer, box.right - mm(10), y - mm(0.8), 10 + gap / FINE_PER_MM / 6, random);
        }
        if (random() < 0.5) figures(layer, box.left, y - mm(1), 1 + Math.floor(random() * 2), random);
        // A tick beside the answer, in the gap's near quarter.
        const size = Math.min(4, gap / FINE_PER_MM / 4 - 0.8);
        if (random() < 0.5) tick(layer, inner > 0 ? box.right + mm(0.8) : box.left - mm(0.8 + size), y - mm(1), size, 120 + Math.floor(random() * 60));
      }
    }
  } else if (family === "forms: tables and multiple-choice grids") {
    const [layer, box] = random() < 0.5 ? [left, boxes.left] : [right, boxes.right];
    const from = box.top + (box.bottom - box.top) * 0.3;
    layer.erase(box.left, from, box.right, box.bottom + 1);
    table(layer, box.left, from + mm(5), box.right, from + (box.bottom - from) * 0.5, random);
    choiceGrid(layer, box.left + mm(5), from + (box.bottom - from) * 0.55 + mm(5), 5 + Math.floor(random() * 6), random);
    const other = layer === left ? right : left;
    const otherBox = layer === left ? boxes.right : boxes.left;
    if (random() < 0.5) choiceGrid(other, otherBox.left + mm(5), otherBox.bottom + mm(4), 3, random);
  } else if (family === "a page number alone in a wide gap") {
    // Centred under a short right page's text, the number stands in the gap.
    const [layer, box, side] = random() < 0.5 ? [left, boxes.left, 1] : [right, boxes.right, -1];
    const x = side > 0 ? box.right + mm(2 + random() * 3) : box.left - mm(6 + random() * 3);
    figures(layer, x, box.bottom + mm(10 + random() * 5), 1 + Math.floor(random() * 2), random);
  } else if (family === "a photograph near the gap") {
    const [layer, box, side] = random() < 0.5 ? [left, boxes.left, 1] : [right, boxes.right, -1];
    const width = mm(30 + random() * 40);
    const y0 = box.top + (box.bottom - box.top) * random() * 0.6;
    const x0 = side > 0 ? box.right - width : box.left;
    layer.erase(x0, y0, x0 + width, y0 + width * 0.7);
    photo(layer, x0, y0, x0 + width, y0 + width * 0.7, random);
  } else if (family === "a page number centred in the gap") {
    // Under the pages' text, in the middle of the gap: either page's, and
    // the cut goes beside it.
    const middle = (boxes.left.right + boxes.right.left) / 2;
    const count = 1 + Math.floor(random() * 2);
    figures(sides.gap, middle - mm(1.1 * count), Math.max(boxes.left.bottom, boxes.right.bottom) + mm(8 + random() * 6), count, random);
  } else if (family === "a line of prose across a listing's white space") {
    // The left page a listing of short lines, but for one line of prose
    // that runs on to its right edge, beside the gap.
    const box = boxes.left;
    const keep = box.top + (box.bottom - box.top) * (0.1 + random() * 0.8);
    const lineHeight = mm(4);
    const cut = box.left + (box.right - box.left) * (0.35 + random() * 0.2);
    left.erase(cut, box.top, box.right + 1, keep - lineHeight / 2);
    left.erase(cut, keep + lineHeight / 2, box.right + 1, box.bottom + 1);
    let x = cut;
    while (x < box.right - mm(3)) {
      const word = Math.min(3 + random() * 10, (box.right - x) / FINE_PER_MM);
      prose(left, x, keep + mm(1), word);
      x += mm(word + 1.8);
    }
  } else if (family === "corner dots and a narrow gap") {
    // Outside the outer corners, and above and below the inner ones.
    for (const [layer, box, outer, inner] of [[left, boxes.left, boxes.left.left - mm(3), boxes.left.right - mm(2)], [right, boxes.right, boxes.right.right + mm(3), boxes.right.left + mm(2)]] as const) {
      for (const x of [outer, inner]) for (const y of [box.top - mm(5), box.bottom + mm(5)]) layer.disc(x, y, mm(0.6), 255);
    }
  }
}

// A printed word: a row of letters 2 mm tall, each a stem and a bowl.
function prose(layer: Layer, x: number, baseline: number, widthMm: number): void {
  for (let letter = 0; letter + 1.4 <= widthMm; letter += 1.6) {
    const left = x + mm(letter);
    layer.line(left, baseline - mm(2), left, baseline, mm(0.3), 255);
    layer.ring(left + mm(0.7), baseline - mm(0.7), mm(0.6), mm(0.3), 255);
  }
}

function scannerFor(family: Family, random: () => number): Scanner {
  const roll = random();
  const kind =
    family === "a flatbed: dark bed on two edges, crease, show-through"
      ? "flatbed"
      : family === "150 dpi at JPEG quality 25"
        ? "jpeg"
        : roll < 0.2
          ? "clean"
          : roll < 0.6
            ? "sheet-fed"
            : roll < 0.85
              ? "flatbed"
              : "jpeg";
  const scanned = kind !== "clean";
  const sign = random() < 0.5 ? -1 : 1;
  return {
    kind,
    paper: scanned ? 205 + random() * 35 : 255,
    ink: scanned ? 25 + random() * 35 : 0,
    noise: scanned ? 4 + random() * 20 : 0,
    dust: scanned ? Math.floor(random() * 50) : 0,
    skewDegrees: kind === "clean" ? 0 : sign * (kind === "flatbed" ? 0.3 + random() * 0.5 : random() * 0.6),
    foldShadow: scanned && random() < 0.5,
    crease: kind === "flatbed" && random() < 0.7,
    lid: kind === "sheet-fed" && random() < 0.5 ? (random() < 0.5 ? "left" : "right") : null,
    bed: kind === "flatbed" ? { side: random() < 0.5 ? "left" : "right", end: random() < 0.5 ? "top" : "bottom" } : null,
    showThrough: kind === "flatbed" || (scanned && random() < 0.3) ? 0.06 + random() * 0.12 : 0,
    jpegQuality: kind === "jpeg" ? 25 : 0,
  };
}

// Steps of the truth's columns to a fine pixel: a cut crosses ink when it
// meets a pixel of it, not merely its fine column.
const TRUTH_STEPS = 4;

function stretchesOf(columns: Uint8Array): [number, number][] {
  const toMm = (step: number) => step / TRUTH_STEPS / FINE_PER_MM - SHEET_WIDTH_MM / 2;
  const stretches: [number, number][] = [];
  for (let step = 0; step < columns.length; step++) {
    if (!columns[step]) continue;
    const start = step;
    while (step < columns.length && columns[step]) step++;
    stretches.push([toMm(start), toMm(step)]);
  }
  return stretches;
}

type Band = { fromMm: number; toMm: number };

// Columns right of every pixel of the left page's ink and left of every
// pixel of the right page's, on the sheet as the scanner turned it, with the
// ink standing alone in the gap (`gap`) taken as the left page's, and as the
// right page's; and per fine column of the turned sheet, whether a pixel of
// any ink reaches into it.
function truthOf(left: Layer, right: Layer, gap: Layer, skewDegrees: number): { clear: Band | null; alsoClear: Band | null; inkColumns: Uint8Array } {
  const angle = (skewDegrees * Math.PI) / 180;
  const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
  const [cx, cy] = [FINE_WIDTH / 2, FINE_HEIGHT / 2];
  let [leftEnd, rightStart, gapStart, gapEnd] = [-Infinity, Infinity, Infinity, -Infinity];
  const inkColumns = new Uint8Array(FINE_WIDTH * TRUTH_STEPS);
  for (let y = 0; y < FINE_HEIGHT; y++) {
    for (let x = 0; x < FINE_WIDTH; x++) {
      const at = y * FINE_WIDTH + x;
      const isLeft = left.dark[at]! >= INK_DARKNESS;
      const isRight = right.dark[at]! >= INK_DARKNESS;
      const inGap = gap.dark[at]! >= INK_DARKNESS;
      if (!isLeft && !isRight && !inGap) continue;
      let [from, to] = [Infinity, -Infinity];
      for (const [ex, ey] of [[x, y], [x + 1, y], [x, y + 1], [x + 1, y + 1]] as const) {
        const turned = cx + (ex - cx) * cos - (ey - cy) * sin;
        [from, to] = [Math.min(from, turned), Math.max(to, turned)];
      }
      if (isLeft) leftEnd = Math.max(leftEnd, to);
      if (isRight) rightStart = Math.min(rightStart, from);
      if (inGap) [gapStart, gapEnd] = [Math.min(gapStart, from), Math.max(gapEnd, to)];
      inkColumns.fill(1, Math.max(0, Math.floor(from * TRUTH_STEPS)), Math.min(inkColumns.length, Math.ceil(to * TRUTH_STEPS)));
    }
  }
  const toMm = (fine: number) => fine / FINE_PER_MM - SHEET_WIDTH_MM / 2;
  const band = (end: number, start: number): Band | null => {
    const fromMm = end === -Infinity ? -SHEET_WIDTH_MM / 2 : toMm(end);
    const endMm = start === Infinity ? SHEET_WIDTH_MM / 2 : toMm(start);
    return endMm - fromMm >= 1 ? { fromMm, toMm: endMm } : null;
  };
  if (gapEnd === -Infinity) return { clear: band(leftEnd, rightStart), alsoClear: null, inkColumns };
  return { clear: band(Math.max(leftEnd, gapEnd), rightStart), alsoClear: band(leftEnd, Math.min(rightStart, gapStart)), inkColumns };
}
