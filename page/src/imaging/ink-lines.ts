// The ink of a grey picture as a page's structure: which pixels are ink,
// the connected pieces of ink (a letter, a word run together at a small
// scale, a rule, a photograph), and those pieces gathered into lines of text.
// Pure, so that the cut finder and a check of a cut against a scanned page's
// ink read the same ink.
import { darkerThanBothSides, noiseLevel, paperLevels } from "./ink-levels";
import type { GreyPicture } from "./grey-picture";

// Ink is darker by this share of the paper's brightness than the brightest
// pixel this near on either side of it in its row, and by more than the
// paper's noise: a fold's shadow is a smooth ramp and the paper's tone and
// noise are level, so neither is ink.
const INK_CONTRAST = 0.08;
const NEIGHBOURHOOD_MM = 2;
const NOISE_MARGIN = 5;
// Darker than this share of the paper is ink wherever it is (a photograph,
// a solid block, a scanner's lid or bed); a fold's shadow stays lighter.
const DARK_SHARE = 0.45;

/** Per pixel, whether it is ink: 0 paper, SHARP for a sharp darkening, DARK for ink only by its darkness. */
export const SHARP = 1;
export const DARK = 2;

export interface InkPicture {
  width: number;
  height: number;
  /** Row by row, `width` to a row: 0, SHARP or DARK. */
  ink: Uint8Array;
  /** The paper's brightness. */
  paper: number;
  /** The picture's own pixels, for how dark a piece of ink is. */
  picture: GreyPicture;
}

/** A connected piece of ink: its box of pixels [left, right) by [top, bottom). */
export interface InkPiece {
  left: number;
  right: number;
  top: number;
  bottom: number;
  /** Its pixels of ink, and of sharp ink. */
  pixels: number;
  sharp: number;
  /** Its darkest pixel's grey. */
  darkest: number;
}

/**
 * Which pixels of the picture are ink, at `pixelsPerMm`, and the connected
 * pieces of that ink: a pixel joined to its eight neighbours and, along a
 * row, to ink up to `joinAcross` pixels of paper away (letters into words).
 * One pass: each row's runs of ink are joined to the runs they touch on the
 * row above as they end, so the work grows with the ink, not the paper.
 */
export function readInk(picture: GreyPicture, pixelsPerMm: number, joinAcross = 0): { ink: InkPicture; pieces: InkPiece[] } {
  const { width, height, stride, pixels } = picture;
  const { paper, top } = paperLevels(picture);
  const contrast = Math.max(INK_CONTRAST * paper, NOISE_MARGIN * noiseLevel(picture, paper));
  const dark = DARK_SHARE * paper;
  const radius = Math.max(1, Math.round(NEIGHBOURHOOD_MM * pixelsPerMm));
  const ink = new Uint8Array(width * height);
  // Most pixels are too bright to be darker than any neighbour by enough.
  const bright = Math.max(top - contrast, dark);
  const runs = new Runs();
  const reach = joinAcross + 1;
  for (let row = 0; row < height; row++) {
    const start = row * stride;
    const out = row * width;
    runs.startRow(row);
    // The run of ink being read along this row, kept in locals: most of the
    // time goes here.
    let first = -1;
    let last = -1;
    let inkPixels = 0;
    let sharpPixels = 0;
    let darkest = 255;
    for (let column = 0; column < width; column++) {
      const value = pixels[start + column]!;
      if (value >= bright) continue;
      let kind = 0;
      if (darkerThanBothSides(pixels, start, width, column, radius, value + contrast)) kind = SHARP;
      else if (value < dark) kind = DARK;
      else continue;
      ink[out + column] = kind;
      if (first >= 0 && column - last > reach) {
        runs.add(first, last + 1, inkPixels, sharpPixels, darkest);
        first = -1;
      }
      if (first < 0) {
        first = column;
        inkPixels = 0;
        sharpPixels = 0;
        darkest = 255;
      }
      last = column;
      inkPixels++;
      if (kind === SHARP) sharpPixels++;
      if (value < darkest) darkest = value;
    }
    if (first >= 0) runs.add(first, last + 1, inkPixels, sharpPixels, darkest);
    runs.endRow();
  }
  return { ink: { width, height, ink, paper, picture }, pieces: runs.pieces() };
}

/** Which pixels of the picture are ink, at `pixelsPerMm`. */
export function inkOf(picture: GreyPicture, pixelsPerMm: number): InkPicture {
  return readInk(picture, pixelsPerMm).ink;
}

// Runs of ink along the rows, each joined to those it touches on the row
// above: a forest of labels whose roots are the pieces.
class Runs {
  private capacity = 1024;
  private parent = new Int32Array(this.capacity);
  // Per run: its row, first column, one past its last, ink pixels, sharp ones, darkest grey.
  private runs = new Int32Array(this.capacity * 6);
  private count = 0;
  private row = 0;
  private previousFrom = 0;
  private previousTo = 0;
  private touching = 0;
  private rowFrom = 0;

  startRow(row: number): void {
    this.row = row;
    this.rowFrom = this.count;
    this.touching = this.previousFrom;
  }

  /** A run of ink of this row, left of any added after it. */
  add(first: number, end: number, inkPixels: number, sharpPixels: number, darkest: number): void {
    if (this.count === this.capacity) this.grow();
    const label = this.count++;
    const { parent, runs } = this;
    parent[label] = label;
    const at = label * 6;
    runs[at] = this.row;
    runs[at + 1] = first;
    runs[at + 2] = end;
    runs[at + 3] = inkPixels;
    runs[at + 4] = sharpPixels;
    runs[at + 5] = darkest;
    // The runs of the row above from one column left of this run to one right.
    while (this.touching < this.previousTo && runs[this.touching * 6 + 2]! < first) this.touching++;
    for (let other = this.touching; other < this.previousTo && runs[other * 6 + 1]! <= end; other++) {
      const a = this.find(label);
      const b = this.find(other);
      if (a !== b) parent[a > b ? a : b] = a > b ? b : a;
    }
  }

  endRow(): void {
    this.previousFrom = this.rowFrom;
    this.previousTo = this.count;
  }

  private grow(): void {
    this.capacity *= 2;
    const parent = new Int32Array(this.capacity);
    parent.set(this.parent);
    this.parent = parent;
    const runs = new Int32Array(this.capacity * 6);
    runs.set(this.runs);
    this.runs = runs;
  }

  private find(label: number): number {
    const { parent } = this;
    while (parent[label] !== label) label = parent[label] = parent[parent[label]!]!;
    return label;
  }

  pieces(): InkPiece[] {
    const { runs, count } = this;
    const pieceOf = new Int32Array(count).fill(-1);
    const pieces: InkPiece[] = [];
    for (let run = 0; run < count; run++) {
      const root = this.find(run);
      const at = run * 6;
      const [row, from, to] = [runs[at]!, runs[at + 1]!, runs[at + 2]!];
      let index = pieceOf[root]!;
      if (index < 0) {
        index = pieceOf[root] = pieces.length;
        pieces.push({ left: from, right: to, top: row, bottom: row + 1, pixels: 0, sharp: 0, darkest: 255 });
      }
      const piece = pieces[index]!;
      if (from < piece.left) piece.left = from;
      if (to > piece.right) piece.right = to;
      piece.bottom = row + 1;
      piece.pixels += runs[at + 3]!;
      piece.sharp += runs[at + 4]!;
      if (runs[at + 5]! < piece.darkest) piece.darkest = runs[at + 5]!;
    }
    return pieces;
  }
}

/** Pieces of ink side by side on one line of text: its box, and how many pieces. */
export interface TextLine {
  left: number;
  right: number;
  top: number;
  bottom: number;
  pieces: number;
}

// Pieces this near side by side, and overlapping by this share of the
// shorter's height, stand in one line.
const WORD_SPACE_MM = 2.5;
const SAME_LINE_SHARE = 0.5;

/**
 * The pieces gathered into lines of text: pieces that overlap in height and
 * lie within a word space of each other. A line of one word is as much a
 * line as a full one.
 */
export function textLines(pieces: InkPiece[], pixelsPerMm: number): TextLine[] {
  const space = WORD_SPACE_MM * pixelsPerMm;
  const sorted = [...pieces].sort((a, b) => a.left - b.left);
  const lines: TextLine[] = [];
  for (const piece of sorted) {
    const height = piece.bottom - piece.top;
    const line = lines.find((candidate) => {
      const overlap = Math.min(candidate.bottom, piece.bottom) - Math.max(candidate.top, piece.top);
      return piece.left - candidate.right <= space && overlap >= SAME_LINE_SHARE * Math.min(height, candidate.bottom - candidate.top);
    });
    if (!line) {
      lines.push({ left: piece.left, right: piece.right, top: piece.top, bottom: piece.bottom, pieces: 1 });
      continue;
    }
    line.right = Math.max(line.right, piece.right);
    line.top = Math.min(line.top, piece.top);
    line.bottom = Math.max(line.bottom, piece.bottom);
    line.pieces++;
  }
  return lines;
}

