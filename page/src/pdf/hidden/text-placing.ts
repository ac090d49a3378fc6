import type { FontMetrics } from "../content/font-metrics";
import { concat, type Matrix } from "../content/content-placements";
import type { Rect } from "./rects";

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

/** A string's glyphs placed: which stay (null: all of them), and the text matrix after them. */
export interface Placing {
  kept: boolean[] | null;
  tm: Matrix;
}

export class NotPlaceable extends Error {}

// Without the font's bounds, a glyph's ink is taken to lie within an em
// of its advance; where that decides nothing, its ink is asked for.
const NO_BOUNDS_MARGIN = 1;

/**
 * Places the glyphs of `bytes` from text matrix `tm` (text space to the
 * stream's space, `toPage` on to the page) and judges each against `area`
 * (`judging` false keeps every one).
 */
export function placeGlyphs(bytes: Uint8Array, params: TextParams, tm: Matrix, toPage: Matrix, area: Rect, inkAt: InkAt, judging: boolean): Placing {
  const font = params.font;
  if (font === null) throw new NotPlaceable("text without a font");
  const step = font.codeBytes;
  if (bytes.length % step !== 0) throw new NotPlaceable("a code cut short");
  const { size, scale, rise } = params;
  const [pa, pb, pc, pd, pe, pf] = concat(tm, toPage);
  const bounds = font.bounds;
  const [y0, y1] = bounds ? [bounds[1] * size + rise, bounds[3] * size + rise] : [-NO_BOUNDS_MARGIN * size + rise, (1 + NO_BOUNDS_MARGIN) * size + rise];
  // Where each glyph reaches across the baseline, in text space from its origin.
  const below = bounds ? Math.min(0, bounds[0]) : -NO_BOUNDS_MARGIN;
  const beyond = bounds ? bounds[2] : NO_BOUNDS_MARGIN;
  const [ax0, ax1] = [area[0], area[2]];
  const [ay0, ay1] = [area[1], area[3]];
  // The page's bounds of the text-space rectangle x0..x1 by ya..yb, corner by corner.
  const reach = (x0: number, x1: number, ya: number, yb: number): Rect => {
    const xs = [pa * x0 + pc * ya, pa * x1 + pc * ya, pa * x0 + pc * yb, pa * x1 + pc * yb];
    const ys = [pb * x0 + pd * ya, pb * x1 + pd * ya, pb * x0 + pd * yb, pb * x1 + pd * yb];
    return [pe + Math.min(...xs), pf + Math.min(...ys), pe + Math.max(...xs), pf + Math.max(...ys)];
  };
  let kept: boolean[] | null = null;
  let at = 0;
  for (let i = 0, n = 0; i < bytes.length; i += step, n++) {
    const code = step === 1 ? bytes[i]! : bytes[i]! * 256 + bytes[i + 1]!;
    const width = font.width(code);
    if (judging) {
      const x0 = at + Math.min(below, width) * size * scale;
      const x1 = at + Math.max(width, bounds ? beyond : width + beyond, 0) * size * scale;
      // The page's bounds of the glyph's reach: x0..x1 by y0..y1 in text space.
      const rx0 = pe + Math.min(pa * x0, pa * x1) + Math.min(pc * y0, pc * y1);
      const rx1 = pe + Math.max(pa * x0, pa * x1) + Math.max(pc * y0, pc * y1);
      const ry0 = pf + Math.min(pb * x0, pb * x1) + Math.min(pd * y0, pd * y1);
      const ry1 = pf + Math.max(pb * x0, pb * x1) + Math.max(pd * y0, pd * y1);
      let keep: boolean;
      if (rx1 <= ax0 || rx0 >= ax1 || ry1 <= ay0 || ry0 >= ay1) keep = false;
      else if (rx0 >= ax0 && ry0 >= ay0 && rx1 <= ax1 && ry1 <= ay1) keep = true;
      else {
        // Between, by its ink (kept when that is not known, as the plain split may show it).
        const found = inkAt(pe + pa * at + pc * rise, pf + pb * at + pd * rise);
        // A glyph without ink (a space) stays where its advance reaches in.
        const ink = found === null ? reach(at + Math.min(0, width) * size * scale, at + Math.max(0, width) * size * scale, rise, size + rise) : found;
        keep = ink === undefined || (ink[2] > ax0 && ink[0] < ax1 && ink[3] > ay0 && ink[1] < ay1);
      }
      if (!keep) kept ??= Array.from({ length: n }, () => true);
      kept?.push(keep);
    }
    at += (width * size + params.charSpace + (step === 1 && code === 32 ? params.wordSpace : 0)) * scale;
  }
  return { kept, tm: [tm[0], tm[1], tm[2], tm[3], tm[4] + at * tm[0], tm[5] + at * tm[1]] };
}

/** What the code at `code` moves the text on by, in thousandths of the font size (as a TJ number, negated); NaN at a zero size. */
export function advanceOf(code: number, params: TextParams): number {
  const font = params.font!;
  const move = font.width(code) * params.size + params.charSpace + (font.codeBytes === 1 && code === 32 ? params.wordSpace : 0);
  return params.size === 0 ? NaN : (1000 * move) / params.size;
}

/** `tm` moved on by a TJ array's number. */
export function movedBack(tm: Matrix, number: number, params: TextParams): Matrix {
  const move = (-number / 1000) * params.size * params.scale;
  return [tm[0], tm[1], tm[2], tm[3], tm[4] + move * tm[0], tm[5] + move * tm[1]];
}
