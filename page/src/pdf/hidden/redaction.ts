import { mupdf } from "../library";
import { withHandle, type PdfDocument, type PdfPage } from "../file/pdf-document";
import { eachGlyphOf, FAR as UNBOUNDED } from "./page-glyphs";
import { intersection, type Rect } from "./rects";

// Text and drawings outside a half's crop box taken out by the library's
// redaction. The redaction drops a glyph whose box (its advance, not its
// ink) reaches far enough into the area it is given, which would take a
// glyph the cut runs through out of both halves; so the area leaves a hole
// around each such glyph whose ink reaches into the half, and the glyph
// stays on every side its ink reaches, as the plain split shows it. The redaction also drops the links
// it touches; the page's annotations are put back as they were, since which
// half a link belongs on was decided when the split was written.

// Far enough out in page space to hold whatever a page draws beyond its sheet.
const FAR = 1e5;

// Around a glyph kept across the crop box, so that rounding in the library's
// own measure of it does not take it after all.
const GLYPH_MARGIN = 0.25;

export function redactOutside(document: PdfDocument, page: PdfPage, crop: Rect): void {
  const region = subtract(outside(crop), glyphsKept(page, crop));
  withHandle(page.getObject(), (pageObject) => {
    const annotations = withHandle(pageObject.get("Annots"), (annots) =>
      annots.isArray() ? Array.from({ length: annots.length }, (_, i) => annots.get(i)) : null,
    );
    try {
      withHandle(page.createAnnotation("Redact"), (annotation) =>
        annotation.setQuadPoints(region.map(([x0, y0, x1, y1]) => [x0, y0, x1, y0, x0, y1, x1, y1])),
      );
      page.applyRedactions(
        false,
        mupdf.PDFPage.REDACT_IMAGE_NONE,
        mupdf.PDFPage.REDACT_LINE_ART_REMOVE_IF_COVERED,
        mupdf.PDFPage.REDACT_TEXT_REMOVE,
      );
      if (annotations === null) pageObject.delete("Annots");
      else {
        withHandle(document.newArray(), (array) => {
          for (const annotation of annotations) array.push(annotation);
          pageObject.put("Annots", array);
        });
      }
    } finally {
      for (const annotation of annotations ?? []) annotation.destroy();
    }
  });
}

// Page space outside `crop`, as four bands: the whole height on either side.
function outside([x0, y0, x1, y1]: Rect): Rect[] {
  return [
    [-FAR, -FAR, x0, FAR],
    [x1, -FAR, FAR, FAR],
    [x0, -FAR, x1, y0],
    [x0, y1, x1, FAR],
  ].filter(([a, b, c, d]) => c > a && d > b) as Rect[];
}

// Glyphs whose box the crop box cuts through and whose ink reaches into it:
// each is kept on every side its ink reaches, as the plain split shows it
// there. The hole covers the glyph's box (its advance, from below the
// baseline to above the em, which the redaction measures it by) and its ink.
function glyphsKept(page: PdfPage, crop: Rect): Rect[] {
  const kept: Rect[] = [];
  const across = (box: Rect) => {
    const inside = area(intersection(box, crop));
    return inside > 0 && inside < area(box);
  };
  // Walking the glyphs costs a few calls each; most pages have no line
  // across the crop box, and the lines of their text are cheap to walk.
  const anyAcross = withHandle(page.toStructuredText("preserve-whitespace"), (text) => {
    let any = false;
    text.walk({
      beginLine(bbox: mupdf.Rect) {
        any ||= across(bbox as Rect);
      },
    });
    return any;
  });
  if (!anyAcross) return kept;
  eachGlyphOf(page, ({ font, trm, ctm, glyph, wmode, ink: inkOf }) => {
    const box = glyphBox(font.advanceGlyph(glyph, wmode), trm, wmode, ctm);
    if (!across(box)) return;
    const ink = inkOf();
    if (intersection(ink, crop) === null) return;
    // A glyph the library cannot bound (no outline) is given its box alone.
    const hole = ink.every((value) => Math.abs(value) < UNBOUNDED) ? union(box, ink) : box;
    kept.push([hole[0] - GLYPH_MARGIN, hole[1] - GLYPH_MARGIN, hole[2] + GLYPH_MARGIN, hole[3] + GLYPH_MARGIN]);
  });
  return kept;
}

// A glyph's box on the page: its advance along the baseline, from 0.3 em
// below it to 1.1 em above (across its advance, centred, when set vertically).
function glyphBox(advance: number, trm: mupdf.Matrix, wmode: number, ctm: mupdf.Matrix): Rect {
  const corners = wmode === 0 ? [[0, -0.3], [advance, -0.3], [0, 1.1], [advance, 1.1]] : [[-0.5, 0], [0.5, 0], [-0.5, -advance], [0.5, -advance]];
  const points = corners.map(([x, y]) => transformPoint(transformPoint([x!, y!], trm), ctm));
  const xs = points.map(([x]) => x);
  const ys = points.map(([, y]) => y);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

function transformPoint([x, y]: [number, number], [a, b, c, d, e, f]: mupdf.Matrix): [number, number] {
  return [a * x + c * y + e, b * x + d * y + f];
}

const union = (a: Rect, b: Rect): Rect => [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];

// `rects` less `holes`, as the largest rectangles that fit, overlapping:
// the library takes a drawing out only where one of them covers it whole.
function subtract(rects: Rect[], holes: Rect[]): Rect[] {
  let pieces = rects;
  for (const hole of holes) {
    const [hx0, hy0, hx1, hy1] = hole;
    const next = pieces.flatMap((piece): Rect[] => {
      if (intersection(piece, hole) === null) return [piece];
      const [x0, y0, x1, y1] = piece;
      const parts: Rect[] = [
        [x0, y0, hx0, y1],
        [hx1, y0, x1, y1],
        [x0, y0, x1, hy0],
        [x0, hy1, x1, y1],
      ];
      return parts.filter(([a, b, c, d]) => c > a && d > b);
    });
    pieces = next.filter((piece, i) => !next.some((other, j) => j !== i && contains(other, piece) && (!contains(piece, other) || j < i)));
  }
  return pieces;
}

const contains = (outer: Rect, inner: Rect) => outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] && outer[3] >= inner[3];

const area = (rect: Rect | null) => (rect === null ? 0 : (rect[2] - rect[0]) * (rect[3] - rect[1]));
