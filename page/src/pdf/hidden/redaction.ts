import { mupdf } from "../library";
import { withHandle, type PdfDocument, type PdfPage } from "../file/pdf-document";
import { intersection, type Rect } from "./rects";

// Text and drawings outside a half's crop box taken out by the library's
// redaction. The redaction drops a glyph that so much as touches the area
// it is given, which would take a glyph the cut runs through out of both
// halves; so the area leaves a hole around each glyph that lies mostly in the
// half (or exactly half in it), and such a glyph stays on the side that
// holds most of it (on both, for a tie). The redaction also drops the links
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

// Glyphs that the crop box cuts through and that lie mostly (or exactly half) inside it.
function glyphsKept(page: PdfPage, crop: Rect): Rect[] {
  const kept: Rect[] = [];
  const across = (box: Rect) => {
    const inside = area(intersection(box, crop));
    return inside > 0 && inside < area(box);
  };
  withHandle(page.toStructuredText("preserve-whitespace"), (text) => {
    // Walking the glyphs costs a call and a font handle each; most pages
    // have no line across the crop box, and lines are cheap to walk.
    let anyAcross = false;
    text.walk({
      beginLine(bbox: mupdf.Rect) {
        anyAcross ||= across(bbox as Rect);
      },
    });
    if (!anyAcross) return;
    text.walk({
      onChar(_rune: string, _origin: mupdf.Point, font: mupdf.Font, _size: number, quad: mupdf.Quad) {
        font.destroy();
        const xs = [quad[0], quad[2], quad[4], quad[6]];
        const ys = [quad[1], quad[3], quad[5], quad[7]];
        const box: Rect = [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
        // A glyph cut in the middle, give or take the rounding of its measure, stays on both sides.
        if (across(box) && 2 * area(intersection(box, crop)) >= area(box) * (1 - 1e-4)) {
          kept.push([box[0] - GLYPH_MARGIN, box[1] - GLYPH_MARGIN, box[2] + GLYPH_MARGIN, box[3] + GLYPH_MARGIN]);
        }
      },
    });
  });
  return kept;
}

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
