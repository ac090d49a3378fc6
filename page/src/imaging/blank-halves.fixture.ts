// Generated halves of scanned sheets, as the small grey picture of a sheet
// shows them (about 1.4 pixels per millimetre): paper of some tone, the
// scanner's grain, and then what the half holds. Marks are strokes drawn
// with their area's share of each pixel, as a picture made smaller is.
import type { GreyPicture } from "./gap-finder";

export type HalfKind =
  | "paper"
  | "dust"
  | "fold shadow"
  | "show-through"
  | "page number"
  | "pencil tick"
  | "one word"
  | "black block";

export const BLANK_KINDS: readonly HalfKind[] = ["paper", "dust", "fold shadow", "show-through"];
export const INKED_KINDS: readonly HalfKind[] = ["page number", "pencil tick", "one word", "black block"];

export const PIXELS_PER_MM = 600 / 420;
const WIDTH_MM = 210;
const HEIGHT_MM = 297;

interface Stroke {
  /** From and to, in millimetres; width in millimetres; how much darker than the paper. */
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  width: number;
  depth: number;
}

/** A small deterministic random source (mulberry32). */
export function randomFrom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** One half of the kind asked for; every half also has the scanner's grain, and a few of everything blank. */
export function generatedHalf(kind: HalfKind, random: () => number): GreyPicture {
  const between = (a: number, b: number) => a + (b - a) * random();
  const width = Math.round(WIDTH_MM * PIXELS_PER_MM);
  const height = Math.round(HEIGHT_MM * PIXELS_PER_MM);
  const tone = between(215, 250);
  const slope = between(-10, 10);
  const tones = new Float32Array(width * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) tones[y * width + x] = tone + (slope * (x + y)) / (width + height);

  // The fold along one long edge: a broad shadow and a dark line at the edge itself.
  const foldOnLeft = random() < 0.5;
  const shadowDepth = kind === "fold shadow" ? between(40, 90) : between(0, 25);
  const shadowMm = between(8, 25);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const fromFold = (foldOnLeft ? x : width - 1 - x) / PIXELS_PER_MM;
      tones[y * width + x]! -= shadowDepth * Math.max(0, 1 - fromFold / shadowMm) ** 2;
    }
  }
  const strokes: Stroke[] = [];
  if (kind === "fold shadow") {
    const at = foldOnLeft ? between(0.5, 2.5) : WIDTH_MM - between(0.5, 2.5);
    strokes.push({ x0: at, y0: 0, x1: at, y1: HEIGHT_MM, width: between(0.3, 0.8), depth: between(60, 120) });
  }
  const specks = kind === "dust" ? 3 + Math.floor(random() * 8) : Math.floor(random() * 3);
  for (let i = 0; i < specks; i++) {
    const x = between(10, WIDTH_MM - 10);
    const y = between(10, HEIGHT_MM - 10);
    const size = between(0.1, 0.4);
    strokes.push({ x0: x, y0: y, x1: x + size * 0.3, y1: y, width: size, depth: between(120, 200) });
  }
  if (kind === "show-through" || random() < 0.2) showThrough(strokes, between, kind === "show-through" ? 20 : 12);
  if (kind === "page number") pageNumber(strokes, between);
  if (kind === "pencil tick") {
    const x = between(20, WIDTH_MM - 25);
    const y = between(20, HEIGHT_MM - 25);
    const size = between(2, 2.6);
    const turn = between(0, Math.PI * 2);
    const w = between(0.25, 0.35);
    const depth = between(80, 130);
    const point = (u: number, v: number) => [x + u * Math.cos(turn) - v * Math.sin(turn), y + u * Math.sin(turn) + v * Math.cos(turn)];
    const [a, b, c] = [point(0, 0), point(size * 0.3, size * 0.35), point(size, -size * 0.5)];
    strokes.push({ x0: a[0]!, y0: a[1]!, x1: b[0]!, y1: b[1]!, width: w, depth });
    strokes.push({ x0: b[0]!, y0: b[1]!, x1: c[0]!, y1: c[1]!, width: w, depth });
  }
  if (kind === "one word") {
    const x = between(20, WIDTH_MM - 40);
    const y = between(20, HEIGHT_MM - 25);
    const high = between(2, 3.5);
    const long = between(6, 15);
    const depth = between(110, 200);
    const w = between(0.3, 0.45);
    let [px, py] = [x, y];
    for (let u = 0; u < long; u += high * 0.45) {
      const [nx, ny] = [x + u + high * 0.45, y + (random() < 0.5 ? -high : 0) + between(-0.2, 0.2)];
      strokes.push({ x0: px, y0: py, x1: nx, y1: ny, width: w, depth });
      [px, py] = [nx, ny];
    }
  }
  if (kind === "black block") {
    // A solid block wider than any stroke: a redaction, a dark photograph.
    const x = between(20, WIDTH_MM - 60);
    const y = between(20, HEIGHT_MM - 60);
    const depth = between(150, 200);
    const size = between(8, 40);
    // Rows of square-ended strokes that tile it exactly, each as dark as the block.
    for (let v = 0.25; v < size; v += 0.5) strokes.push({ x0: x, y0: y + v, x1: x + size, y1: y + v, width: 0.5, depth });
  }
  for (const stroke of strokes) draw(tones, width, height, stroke);

  const grain = between(1.5, 4);
  const pixels = new Uint8Array(width * height);
  for (let i = 0; i < pixels.length; i++) {
    const noise = grain * Math.sqrt(-2 * Math.log(random() || 1e-9)) * Math.cos(2 * Math.PI * random());
    pixels[i] = Math.max(0, Math.min(255, Math.round(tones[i]! + noise)));
  }
  return { width, height, stride: width, pixels };
}

// Lines of text printed on the other side, seen faintly through the paper.
function showThrough(strokes: Stroke[], between: (a: number, b: number) => number, strongest: number): void {
  const depth = between(strongest * 0.5, strongest);
  for (let line = 25; line < HEIGHT_MM - 25; line += 5) {
    for (let x = 25; x < WIDTH_MM - 25; x += between(1.5, 3)) {
      const up = between(1.5, 2.5);
      strokes.push({ x0: x, y0: line, x1: x + between(-0.5, 0.5), y1: line - up, width: 0.3, depth });
    }
  }
}

// Two or three digits 2.5 mm high near the bottom, in the middle.
function pageNumber(strokes: Stroke[], between: (a: number, b: number) => number): void {
  const y = HEIGHT_MM - between(12, 20);
  const digits = 1 + Math.floor(between(1, 3));
  const depth = between(150, 210);
  let x = WIDTH_MM / 2 - digits;
  for (let d = 0; d < digits; d++, x += 1.8) {
    strokes.push({ x0: x, y0: y, x1: x + 1.2, y1: y, width: 0.3, depth });
    strokes.push({ x0: x + 1.2, y0: y, x1: x + 1.2, y1: y - 2.5, width: 0.3, depth });
    strokes.push({ x0: x, y0: y - 2.5, x1: x + 1.2, y1: y - 2.5, width: 0.3, depth });
  }
}

// Darkens each pixel by the stroke's depth times the share of it the stroke covers (8 by 8 samples).
function draw(tones: Float32Array, width: number, height: number, s: Stroke): void {
  const pad = s.width;
  const left = Math.max(0, Math.floor((Math.min(s.x0, s.x1) - pad) * PIXELS_PER_MM));
  const right = Math.min(width - 1, Math.ceil((Math.max(s.x0, s.x1) + pad) * PIXELS_PER_MM));
  const top = Math.max(0, Math.floor((Math.min(s.y0, s.y1) - pad) * PIXELS_PER_MM));
  const bottom = Math.min(height - 1, Math.ceil((Math.max(s.y0, s.y1) + pad) * PIXELS_PER_MM));
  const dx = s.x1 - s.x0;
  const dy = s.y1 - s.y0;
  const length2 = dx * dx + dy * dy;
  for (let py = top; py <= bottom; py++) {
    for (let px = left; px <= right; px++) {
      let inside = 0;
      for (let sy = 0; sy < 8; sy++) {
        for (let sx = 0; sx < 8; sx++) {
          const x = (px + (sx + 0.5) / 8) / PIXELS_PER_MM;
          const y = (py + (sy + 0.5) / 8) / PIXELS_PER_MM;
          const t = length2 === 0 ? 0 : Math.max(0, Math.min(1, ((x - s.x0) * dx + (y - s.y0) * dy) / length2));
          const ex = x - (s.x0 + t * dx);
          const ey = y - (s.y0 + t * dy);
          if (ex * ex + ey * ey <= (s.width / 2) ** 2) inside++;
        }
      }
      tones[py * width + px]! -= (s.depth * inside) / 64;
    }
  }
}
