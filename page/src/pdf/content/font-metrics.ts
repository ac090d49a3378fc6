import type { mupdf } from "../library";
import { withHandle } from "../file/pdf-document";
import type { Matrix, Rect } from "./content-placements";
import { standardWidths } from "./standard-widths";

// What a content stream's text needs of a font to place each glyph as a
// reader does: how its strings fall into codes, each code's advance, and
// bounds that hold every glyph's ink. All of it comes from the font's
// dictionary (its widths, its font matrix, its descriptor's bounding box),
// never from the font program: a reader places glyphs by the dictionary.
//
// A standard Latin font without widths is placed by the reader's own copy
// of it (standard-widths.ts). Fonts whose glyphs cannot be placed are not
// read (null): any other simple font without widths, a composite font whose codes are not two bytes each (any CMap but
// Identity-H) and every font set vertically.

export interface FontMetrics {
  /** Bytes a code: one for a simple font, two for a composite one. */
  codeBytes: 1 | 2;
  /** A code's advance, per unit of font size. */
  width(code: number): number;
  /** Bounds of every glyph's ink from its origin, per unit of font size; null where the font gives none. */
  bounds: Rect | null;
}

type PdfObject = mupdf.PDFObject;

export function fontMetrics(font: PdfObject): FontMetrics | null {
  if (!font.isDictionary()) return null;
  const subtype = nameOf(font, "Subtype");
  if (subtype === "Type0") return compositeMetrics(font);
  if (subtype === "Type3") {
    const matrix = numbersOf(font, "FontMatrix");
    if (matrix?.length !== 6) return null;
    const box = numbersOf(font, "FontBBox");
    return simpleMetrics(font, matrix[0]!, box?.length === 4 ? boxThrough(box as Rect, matrix as Matrix) : null);
  }
  if (subtype !== "Type1" && subtype !== "TrueType" && subtype !== "MMType1") return null;
  return simpleMetrics(font, 0.001, descriptorBox(font));
}

// One byte a code; widths from FirstChar on, the descriptor's missing width elsewhere.
function simpleMetrics(font: PdfObject, scale: number, bounds: Rect | null): FontMetrics | null {
  const widths = numbersOf(font, "Widths");
  const first = numberOf(font, "FirstChar") ?? 0;
  if (widths === null) {
    const baseFont = nameOf(font, "BaseFont");
    const standard = scale === 0.001 && baseFont !== null ? standardWidths(baseFont, nameOf(font, "Encoding")) : null;
    if (standard === null) return null;
    const encoding = withHandle(font.get("Encoding"), (value) => value.isNull() || value.isName());
    return encoding ? { codeBytes: 1, width: (code) => standard[code]!, bounds: null } : null;
  }
  const missing = withHandle(font.get("FontDescriptor"), (descriptor) => (descriptor.isDictionary() ? numberOf(descriptor, "MissingWidth") : null)) ?? 0;
  const advance = new Float64Array(256).fill(missing * scale);
  widths.forEach((width, i) => {
    if (first + i >= 0 && first + i < 256) advance[first + i] = width * scale;
  });
  return { codeBytes: 1, width: (code) => advance[code]!, bounds: sane(bounds) };
}

// Two bytes a code (Identity-H), which is the glyph's CID: widths from the
// descendant font's W array, its DW elsewhere.
function compositeMetrics(font: PdfObject): FontMetrics | null {
  if (nameOf(font, "Encoding") !== "Identity-H") return null;
  return withHandle(font.get("DescendantFonts", 0), (descendant) => {
    if (!descendant.isDictionary()) return null;
    const fallback = (numberOf(descendant, "DW") ?? 1000) / 1000;
    const widths = new Map<number, number>();
    const table = withHandle(descendant.get("W"), (w) => (w.isArray() ? (w.asJS() as unknown[]) : []));
    for (let i = 0; i < table.length; ) {
      const first = table[i];
      const next = table[i + 1];
      if (typeof first !== "number") return null;
      if (Array.isArray(next)) {
        next.forEach((width, k) => typeof width === "number" && widths.set(first + k, width / 1000));
        i += 2;
      } else {
        const width = table[i + 2];
        if (typeof next !== "number" || typeof width !== "number" || next - first > 65535) return null;
        for (let cid = first; cid <= next; cid++) widths.set(cid, width / 1000);
        i += 3;
      }
    }
    const bounds = descriptorBox(descendant);
    return { codeBytes: 2, width: (cid) => widths.get(cid) ?? fallback, bounds: sane(bounds) };
  });
}

function descriptorBox(font: PdfObject): Rect | null {
  const box = withHandle(font.get("FontDescriptor"), (descriptor) => (descriptor.isDictionary() ? numbersOf(descriptor, "FontBBox") : null));
  return box?.length === 4 ? (box.map((value) => value / 1000) as Rect) : null;
}

// A box that holds nothing (fonts write [0 0 0 0] for "unknown") bounds nothing.
function sane(box: Rect | null): Rect | null {
  if (box === null) return null;
  const [x0, y0, x1, y1] = [Math.min(box[0], box[2]), Math.min(box[1], box[3]), Math.max(box[0], box[2]), Math.max(box[1], box[3])];
  return x1 > x0 && y1 > y0 ? [x0, y0, x1, y1] : null;
}

function boxThrough([x0, y0, x1, y1]: Rect, [a, b, c, d, e, f]: Matrix): Rect {
  const xs = [x0, x1].flatMap((x) => [y0, y1].map((y) => a * x + c * y + e));
  const ys = [x0, x1].flatMap((x) => [y0, y1].map((y) => b * x + d * y + f));
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

function nameOf(dictionary: PdfObject, key: string): string | null {
  return withHandle(dictionary.get(key), (value) => (value.isName() ? value.asName() : null));
}

function numberOf(dictionary: PdfObject, key: string): number | null {
  return withHandle(dictionary.get(key), (value) => (value.isNumber() ? value.asNumber() : null));
}

function numbersOf(dictionary: PdfObject, key: string): number[] | null {
  return withHandle(dictionary.get(key), (value) => {
    if (!value.isArray()) return null;
    const numbers: number[] = [];
    for (let i = 0; i < value.length; i++) {
      const item = withHandle(value.get(i), (entry) => (entry.isNumber() ? entry.asNumber() : null));
      if (item === null) return null;
      numbers.push(item);
    }
    return numbers;
  });
}
