import { mupdf } from "../library";
import { withHandle, type PdfPage } from "../file/pdf-document";
import type { Rect } from "./rects";
import type { InkAt } from "./text-placing";

// The glyphs a page draws as the library runs it, filled, stroked,
// clipping or invisible, each with where it is drawn and, asked for, the
// bounds of its outline on the page.

export interface DrawnGlyph {
  font: mupdf.Font;
  /** The glyph's matrix, to the space `ctm` takes to the page. */
  trm: mupdf.Matrix;
  ctm: mupdf.Matrix;
  glyph: number;
  wmode: number;
  /** Its outline's bounds on the page, as the library gives them: empty for a glyph without ink, beyond `FAR` where it cannot bound it. */
  ink(): Rect;
}

/** Calls `visit` for each glyph `page` draws; the glyph's font lives only as long as the call. */
export function eachGlyphOf(page: PdfPage, visit: (glyph: DrawnGlyph) => void): void {
  const walk = (text: mupdf.Text, ctm: mupdf.Matrix) =>
    text.walk({
      showGlyph(font: mupdf.Font, trm: mupdf.Matrix, glyph: number, unicode: number, wmode: number) {
        try {
          const ink = () =>
            withHandle(new mupdf.Text(), (one) => {
              one.showGlyph(font, trm, glyph, unicode, wmode);
              return one.getBounds(null as unknown as mupdf.StrokeState, ctm) as Rect;
            });
          visit({ font, trm, ctm, glyph, wmode, ink });
        } finally {
          font.destroy();
        }
      },
    });
  withHandle(
    new mupdf.Device({
      fillText: (text, ctm) => walk(text, ctm),
      strokeText: (text, _stroke, ctm) => walk(text, ctm),
      clipText: (text, ctm) => walk(text, ctm),
      clipStrokeText: (text, _stroke, ctm) => walk(text, ctm),
      ignoreText: (text, ctm) => walk(text, ctm),
    }),
    (device) => {
      page.run(device, mupdf.Matrix.identity);
      device.close();
    },
  );
}

/** Beyond this (points) a bound is the library's way of saying it has none. */
export const FAR = 1e5;
// How far (points) the library's origin of a glyph may lie from ours.
const SAME_ORIGIN = 0.05;

/**
 * The ink of the glyphs drawn at the origins `asked` (on the page), as the
 * library bounds their outlines: the page is run once, and only glyphs at
 * those origins are bounded. Glyphs drawn at one origin are bounded together.
 */
export function inksAt(page: PdfPage, asked: [number, number][]): InkAt {
  const cell = (x: number, y: number) => `${Math.floor(x)},${Math.floor(y)}`;
  // A glyph near a cell's edge may lie in the next cell as the library places it.
  const wanted = new Set(asked.flatMap(([x, y]) => [-1, 0, 1].flatMap((dx) => [-1, 0, 1].map((dy) => cell(x + dx, y + dy)))));
  const found: { x: number; y: number; ink: Rect | null }[] = [];
  const near = new Map<string, number[]>();
  eachGlyphOf(page, ({ trm, ctm, ink }) => {
    const [x, y] = mupdf.Matrix.concat(trm, ctm).slice(4) as [number, number];
    const key = cell(x, y);
    if (!wanted.has(key)) return;
    near.set(key, [...(near.get(key) ?? []), found.length]);
    const bounds = ink();
    // A glyph the library cannot bound counts as one without ink: its advance decides.
    found.push({ x, y, ink: bounds[2] > bounds[0] && bounds[3] > bounds[1] && bounds.every((value) => Math.abs(value) < FAR) ? bounds : null });
  });
  return (x, y) => {
    let ink: Rect | null | undefined;
    for (const dx of [-1, 0, 1]) {
      for (const dy of [-1, 0, 1]) {
        for (const index of near.get(cell(x + dx, y + dy)) ?? []) {
          const glyph = found[index]!;
          if (Math.abs(glyph.x - x) > SAME_ORIGIN || Math.abs(glyph.y - y) > SAME_ORIGIN) continue;
          if (glyph.ink === null) ink ??= null;
          else ink = ink ? [Math.min(ink[0], glyph.ink[0]), Math.min(ink[1], glyph.ink[1]), Math.max(ink[2], glyph.ink[2]), Math.max(ink[3], glyph.ink[3])] : glyph.ink;
        }
      }
    }
    return ink;
  };
}
