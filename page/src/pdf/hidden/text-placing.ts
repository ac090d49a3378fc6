import type { FontMetrics, Glyph } from "../content/font-metrics";
import { concat, type Matrix } from "../content/content-placements";
import { intersection, type Rect } from "./rects";

// Where a shown string's glyphs land on the page and which of them a part
// of the page shows, from the text state as a reader keeps it: each glyph
// at the text matrix, scaled by the font size, the horizontal scaling and
// the rise, then moved on by its advance, the character spacing and (for
// a one-byte space) the word spacing; a number in a TJ array moves it back
// by thousandths of the font size.

/** The text state that q and Q save with the rest of the graphics state. */
export interface TextParams {
  font: FontMetrics | null;
  size: number;
  charSpace: number;
  wordSpace: number;
  /** Horizontal scaling as a fraction (Tz 100 is 1). */
  scale: number;
  leading: number;
  rise: number;
  render: number;
}

export const START_TEXT: TextParams = { font: null, size: 0, charSpace: 0, wordSpace: 0, scale: 1, leading: 0, rise: 0, render: 0 };

/**
 * A glyph's ink on the page, as the library bounds its outline, for a
 * glyph drawn with its origin at (x, y) on the page: null when it has
 * none, undefined when not known.
 */
export type InkAt = (x: number, y: number) => Rect | null | undefined;

export interface Placed {
  glyph: Glyph;
  keep: boolean;
  /** What the glyph moves the text matrix on by, in thousandths of the font size (as a TJ number, negated). */
  advance: number;
}

export class NotPlaceable extends Error {}

/**
 * Places the glyphs of `bytes` from text matrix `tm` (text space to the
 * stream's space, `toPage` on to the page) and judges each against `area`;
 * gives the text matrix after them.
 */
export function placeGlyphs(bytes: Uint8Array, params: TextParams, tm: Matrix, toPage: Matrix, area: Rect, inkAt: InkAt, placed: Placed[]): Matrix {
  const font = params.font;
  if (font === null) throw new NotPlaceable("text without a font");
  const { size, scale, rise } = params;
  let [a, b, c, d, e, f] = tm;
  for (const glyph of font.glyphs(bytes)) {
    const onPage = concat([a, b, c, d, e, f], toPage);
    const at = (x: number, y: number): [number, number] => {
      const [px, py] = [x * size * scale, y * size + rise];
      return [onPage[0] * px + onPage[2] * py + onPage[4], onPage[1] * px + onPage[3] * py + onPage[5]];
    };
    const move = (glyph.width * size + params.charSpace + (glyph.space ? params.wordSpace : 0)) * scale;
    placed.push({ glyph, keep: judged(glyph, font.bounds, at, area, inkAt), advance: size * scale === 0 ? NaN : (1000 * move) / (size * scale) });
    e += move * a;
    f += move * b;
  }
  return [a, b, c, d, e, f];
}

/** `tm` moved on by a TJ array's number. */
export function movedBack(tm: Matrix, number: number, params: TextParams): Matrix {
  const move = (-number / 1000) * params.size * params.scale;
  return [tm[0], tm[1], tm[2], tm[3], tm[4] + move * tm[0], tm[5] + move * tm[1]];
}

// Without the font's bounds, a glyph's ink is taken to lie within an em
// of its advance; where that decides nothing, its ink is asked for.
const NO_BOUNDS_MARGIN = 1;

function judged(glyph: Glyph, bounds: Rect | null, at: (x: number, y: number) => [number, number], area: Rect, inkAt: InkAt): boolean {
  const advance: Rect = [Math.min(0, glyph.width), 0, Math.max(0, glyph.width), 0];
  const reach: Rect = bounds
    ? [Math.min(bounds[0], advance[0]), bounds[1], Math.max(bounds[2], advance[2]), bounds[3]]
    : [advance[0] - NO_BOUNDS_MARGIN, -NO_BOUNDS_MARGIN, advance[2] + NO_BOUNDS_MARGIN, 1 + NO_BOUNDS_MARGIN];
  const onPage = boundsOf([at(reach[0], reach[1]), at(reach[2], reach[1]), at(reach[0], reach[3]), at(reach[2], reach[3])]);
  if (intersection(onPage, area) === null) return false;
  if (inside(onPage, area)) return true;
  const [x, y] = at(0, 0);
  const ink = inkAt(x, y);
  // Not known: kept, as the plain split may show it.
  if (ink === undefined) return true;
  // A glyph without ink (a space) stays where its advance reaches in.
  if (ink === null) return intersection(boundsOf([at(advance[0], 0), at(advance[2], 0), at(advance[0], 1), at(advance[2], 1)]), area) !== null;
  return intersection(ink, area) !== null;
}

function boundsOf(points: [number, number][]): Rect {
  const xs = points.map(([x]) => x);
  const ys = points.map(([, y]) => y);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

const inside = (inner: Rect, outer: Rect) => inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
