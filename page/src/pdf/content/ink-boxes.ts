// The ink of a sheet near its middle, read from the page's own objects: the
// boxes of the glyphs of its visible text (each glyph's own outline, not its
// advance), and the bounds of its paths, shadings and small pictures. These
// are exact where the page is made of them; a picture as tall as a page (a
// scan) has its ink only in its pixels, which the caller reads from the
// sheet's grey picture instead.
import { POINTS_PER_MM } from "../../model/cut-geometry";
import { inkStretches, type SheetInk } from "../../model/cut-ink";
import { SHEET_CUT_OFFSET_LIMIT_MM } from "../../model/split-options";
import { mupdf } from "../library";
import { withHandle, type PdfDocument } from "../file/pdf-document";

export interface InkOfObjects {
  /** Where a cut would cross a glyph, a drawing or a small picture. */
  ink: SheetInk;
  /** Whether the sheet holds a picture as tall as a page across the cuts' reach, whose ink is in its pixels. */
  pictures: boolean;
}

// A cut may enter a glyph or a drawing by this much from either side before
// it counts as crossing it: the hair of an outline's curve or a stroke's
// end, which a reader never sees cut.
const TOLERANCE_MM = 0.25;
// Marks further out than every cut can go, and then some, are not looked at.
const LOOKED_AT_MM = SHEET_CUT_OFFSET_LIMIT_MM + 5;
// A picture at least this share of the sheet's height tall is a page's scan
// (or half of one), mostly paper: its bounds say nothing of its ink.
const PAGE_TALL_SHARE = 0.5;

// The size glyphs are measured at, in units of their own size.
const MEASURED_AT = 1000;

type Rect = [number, number, number, number];

/**
 * The ink of page `index` (as displayed) that a cut could cross, in
 * millimetres from its middle. Text drawn invisibly (an OCR layer over a
 * scan) is not ink; neither is anything white, nor a drawing that reaches
 * across every cut there can be (a page's background, a frame or a rule
 * across the whole sheet), which no cut could miss.
 */
export function inkOfObjects(document: PdfDocument, index: number): InkOfObjects {
  return withHandle(document.loadPage(index), (page) => {
    const [x0, y0, x1, y1] = page.getBounds("CropBox");
    const middle = (x0 + x1) / 2;
    const sheetHeight = y1 - y0;
    const extents: [number, number][] = [];
    let pictures = false;
    const mm = (x: number) => (x - middle) / POINTS_PER_MM;
    const near = ([left, , right]: Rect) => mm(right) > -LOOKED_AT_MM && mm(left) < LOOKED_AT_MM;
    const acrossEveryCut = ([left, , right]: Rect) => mm(left) <= -SHEET_CUT_OFFSET_LIMIT_MM && mm(right) >= SHEET_CUT_OFFSET_LIMIT_MM;
    const mark = ([left, , right]: Rect) => extents.push([mm(left), mm(right)]);
    const drawing = (bounds: Rect) => {
      if (near(bounds) && !acrossEveryCut(bounds)) mark(bounds);
    };

    // Each glyph's box from its outline, at unit size, once per font and
    // glyph of the page: a text of that one glyph, measured. It is measured
    // large, as the library widens every text's bounds by a fixed hair.
    const unitBoxes = new Map<string, Rect>();
    const unitBox = (font: mupdf.Font, glyph: number, unicode: number, wmode: number): Rect => {
      const key = `${font.pointer}:${glyph}:${wmode}`;
      let box = unitBoxes.get(key);
      if (box === undefined) {
        const one = new mupdf.Text();
        try {
          one.showGlyph(font, mupdf.Matrix.scale(MEASURED_AT, MEASURED_AT), glyph, unicode, wmode);
          const [left, top, right, bottom] = one.getBounds(null as unknown as mupdf.StrokeState, mupdf.Matrix.identity);
          box = [left! / MEASURED_AT, top! / MEASURED_AT, right! / MEASURED_AT, bottom! / MEASURED_AT];
        } finally {
          one.destroy();
        }
        unitBoxes.set(key, box);
      }
      return box;
    };
    const glyphs = (text: mupdf.Text, ctm: mupdf.Matrix, stroke: mupdf.StrokeState | null) => {
      if (!near(text.getBounds(stroke as mupdf.StrokeState, ctm) as Rect)) return;
      // A stroke widens every glyph by half its width.
      const widen = stroke ? stroke.getLineWidth() / 2 : 0;
      text.walk({
        beginSpan(font) {
          borrowed(font, mupdf.Font);
        },
        showGlyph(font, trm, glyph, unicode, wmode) {
          borrowed(font, mupdf.Font);
          const [left, top, right, bottom] = transformedBounds(unitBox(font, glyph, unicode, wmode), mupdf.Matrix.concat(trm, ctm));
          // A glyph without ink (a space) has no box.
          if (right > left) drawing([left - widen, top, right + widen, bottom]);
        },
      });
    };
    const picture = (ctm: mupdf.Matrix) => {
      const bounds = unitSquareBounds(ctm);
      if (!near(bounds)) return;
      if (bounds[3] - bounds[1] >= PAGE_TALL_SHARE * sheetHeight || acrossEveryCut(bounds)) pictures = true;
      else mark(bounds);
    };
    // The paths, texts, colour spaces and strokes a device is given are its
    // own references, let go at once rather than whenever they are collected.
    const device = new mupdf.Device({
      fillPath: (path, _evenOdd, ctm, colorspace, color, alpha) =>
        released([path, colorspace], () => {
          if (visible(colorspace, color, alpha)) drawing(path.getBounds(null as unknown as mupdf.StrokeState, ctm) as Rect);
        }),
      strokePath: (path, stroke, ctm, colorspace, color, alpha) =>
        released([path, stroke, colorspace], () => {
          if (visible(colorspace, color, alpha)) drawing(path.getBounds(stroke, ctm) as Rect);
        }),
      fillText: (text, ctm, colorspace, color, alpha) =>
        released([text, colorspace], () => {
          if (visible(colorspace, color, alpha)) glyphs(text, ctm, null);
        }),
      strokeText: (text, stroke, ctm, colorspace, color, alpha) =>
        released([text, stroke, colorspace], () => {
          if (visible(colorspace, color, alpha)) glyphs(text, ctm, stroke);
        }),
      ignoreText: (text) => text.destroy(),
      clipText: (text) => text.destroy(),
      clipStrokeText: (text, stroke) => released([text, stroke], () => {}),
      clipPath: (path) => path.destroy(),
      clipStrokePath: (path, stroke) => released([path, stroke], () => {}),
      fillShade: (shade, ctm, alpha) => {
        borrowed(shade, mupdf.Shade);
        if (alpha > 0) drawing(transformedBounds(shade.getBounds() as Rect, ctm));
      },
      fillImage: (image, ctm, alpha) => {
        borrowed(image, mupdf.Image);
        if (alpha > 0) picture(ctm);
      },
      fillImageMask: (image, ctm, colorspace, color, alpha) => {
        borrowed(image, mupdf.Image);
        released([colorspace], () => {
          if (visible(colorspace, color, alpha)) picture(ctm);
        });
      },
    });
    try {
      page.run(device, mupdf.Matrix.identity);
      device.close();
    } finally {
      device.destroy();
    }
    return { ink: inkStretches(extents, TOLERANCE_MM), pictures };
  });
}

function released(handles: { destroy(): void }[], work: () => void): void {
  try {
    work();
  } finally {
    for (const handle of handles) handle.destroy();
  }
}

// The binding hands a device's shadings and pictures, and a text walk's
// fonts, over without taking a reference to them (unlike a device's paths
// and texts), yet registers the wrapper to drop one when it is collected,
// which would free the library's object under the document. The wrapper's
// claim is withdrawn, so the object stays the library's. This can go once
// the binding keeps them as it keeps paths.
function borrowed(handle: object, kind: unknown): void {
  const registry = (kind as { _finalizer?: FinalizationRegistry<unknown> })._finalizer;
  registry?.unregister(handle);
}

// Paint that shows on white paper: not transparent, and not white itself.
function visible(colorspace: mupdf.ColorSpace, color: number[], alpha: number): boolean {
  if (!(alpha > 0)) return false;
  if (colorspace.isCMYK()) return color.some((value) => value > 0.02);
  if (colorspace.isGray() || colorspace.isRGB()) return color.some((value) => value < 0.98);
  return true;
}

function unitSquareBounds(ctm: mupdf.Matrix): Rect {
  return transformedBounds([0, 0, 1, 1], ctm);
}

function transformedBounds([x0, y0, x1, y1]: Rect, [a, b, c, d, e, f]: mupdf.Matrix): Rect {
  const xs: number[] = [];
  const ys: number[] = [];
  for (const [x, y] of [[x0, y0], [x1, y0], [x0, y1], [x1, y1]] as const) {
    xs.push(a * x + c * y + e);
    ys.push(b * x + d * y + f);
  }
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}
