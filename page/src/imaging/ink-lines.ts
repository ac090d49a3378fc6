// The ink of a grey picture as a page's structure: which pixels are ink,
// the connected pieces of ink (a letter, a word run together at a small
// scale, a rule, a photograph), and those pieces gathered into lines of text.
// Pure, so that the cut finder and a check of a cut against a scanned page's
// ink read the same ink.
import { darkerThanAboveAndBelow, darkerThanBothSides, noiseLevel, paperLevels } from "./ink-levels";
import { foldLines } from "./fold-lines";
import type { GreyPicture } from "./grey-picture";

// Ink is darker by this share of the paper's brightness than the brightest
// pixel this near on either side of it in its row, or above and below it in
// its column (a rule along the row), and by more than the paper's noise: a
// fold's shadow is a smooth ramp and the paper's tone and noise are level,
// so neither is ink.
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
  /** Whether it is specks alone (see readInk's `speckSize`): dust, a dotted leader, faint text. */
  specks: boolean;
}

/**
 * Which pixels of the picture are ink, at `pixelsPerMm`, and the connected
 * pieces of that ink: a pixel joined to its eight neighbours and, along a
 * row, to ink up to `joinAcross` pixels of paper away (letters into words).
 * A speck, within a box of `speckSize` pixels each way before joining
 * across, is joined across to other specks (a dotted leader is one piece),
 * and to other ink only between two runs of other ink along its row: dust
 * beside a line of text stays dust.
 * One pass: each row's runs of ink are joined to the runs they touch on the
 * row above as they end, so the work grows with the ink, not the paper.
 */
export function readInk(picture: GreyPicture, pixelsPerMm: number, joinAcross = 0, speckSize = 0): { ink: InkPicture; pieces: InkPiece[] } {
  const { width, height, stride, pixels } = picture;
  const { paper, top } = paperLevels(picture);
  const contrast = Math.max(INK_CONTRAST * paper, NOISE_MARGIN * noiseLevel(picture, paper));
  const dark = DARK_SHARE * paper;
  const radius = Math.max(1, Math.round(NEIGHBOURHOOD_MM * pixelsPerMm));
  const ink = new Uint8Array(width * height);
  // Most pixels are too bright to be darker than any neighbour by enough.
  const bright = Math.max(top - contrast, dark);
  const { words, wordStep } = paperWords(picture, bright);
  const runs = new Runs();
  const reach = joinAcross + 1;
  // A thin line down the whole sheet is the sheet's: its pixels are paper.
  const lines = foldLines(picture, contrast, bright);
  const wordsEnd = words ? width & ~3 : 0;
  for (let row = 0; row < height; row++) {
    const start = row * stride;
    const out = row * width;
    runs.startRow(row);
    // Columns of the lines down the sheet in this row, taken for paper.
    const [lineFrom, lineTo, otherFrom, otherTo] = linesIn(lines, row);
    // The run of ink being read along this row, kept in locals: most of the
    // time goes here. Runs are unbroken; one within `reach` of the last is
    // joined to it across once the pieces are known.
    let first = -1;
    let last = -1;
    let inkPixels = 0;
    let sharpPixels = 0;
    let darkest = 255;
    for (let block = 0; block < width; block += 4) {
      // Four pixels of paper at a time where the row's words allow.
      if (block < wordsEnd) {
        const inverted = ~words![(start + block) >> 2]!;
        if ((((inverted + wordStep) | inverted) & 0x80808080) === 0) continue;
      }
      const blockEnd = Math.min(width, block + 4);
      for (let column = block; column < blockEnd; column++) {
        const value = pixels[start + column]!;
        if (value >= bright) continue;
        if ((column >= lineFrom && column <= lineTo) || (column >= otherFrom && column <= otherTo)) continue;
        let kind = 0;
        const than = value + contrast;
        if (darkerThanBothSides(pixels, start, width, column, radius, than)) kind = SHARP;
        else if (than < paper && darkerThanAboveAndBelow(pixels, start + column, stride, row, height, radius, than)) kind = SHARP;
        else if (value < dark) kind = DARK;
        else continue;
        ink[out + column] = kind;
        if (first >= 0 && column - last > 1) {
          runs.add(first, last + 1, inkPixels, sharpPixels, darkest, column - last <= reach);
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
    }
    if (first >= 0) runs.add(first, last + 1, inkPixels, sharpPixels, darkest, false);
    runs.endRow();
  }
  return { ink: { width, height, ink, paper, picture }, pieces: runs.pieces(speckSize) };
}

// The columns [from, to] of up to two lines down the sheet in `row`, each
// a pixel either side of the line's own; an empty range where there is none.
function linesIn(lines: Int16Array[] | null, row: number): [number, number, number, number] {
  const range = (line: Int16Array | undefined) => {
    const at = line ? line[row]! : -1;
    return at < 0 ? [1, 0] : [at - 1, at + 1];
  };
  return [...range(lines?.[0]), ...range(lines?.[1])] as [number, number, number, number];
}

// The picture's pixels four to a word, where its rows start on a word, and
// the step that sets a word's top bits when any of its pixels is darker
// than `bright`: its bytes inverted are more than 255 - bright, tested in
// one addition for all four (bytes of 128 or more only: paper that bright).
function paperWords({ pixels, stride }: GreyPicture, bright: number): { words: Uint32Array | null; wordStep: number } {
  const least = Math.ceil(bright);
  if (least < 128 || stride % 4 !== 0 || pixels.byteOffset % 4 !== 0) return { words: null, wordStep: 0 };
  const words = new Uint32Array(pixels.buffer, pixels.byteOffset, Math.floor(pixels.length / 4));
  return { words, wordStep: 0x01010101 * (127 - (255 - least)) };
}

/** Which pixels of the picture are ink, at `pixelsPerMm`. */
export function inkOf(picture: GreyPicture, pixelsPerMm: number): InkPicture {
  return readInk(picture, pixelsPerMm).ink;
}

// Runs of ink along the rows, each joined to those it touches on the row
// above: a forest of labels whose roots are the pieces. Joins across a
// letter space are kept aside until the pieces are known, so that a speck is
// told by its own pixels.
class Runs {
  private capacity = 1024;
  private parent = new Int32Array(this.capacity);
  // Per run: its row, first column, one past its last, ink pixels, sharp ones, darkest grey.
  private runs = new Int32Array(this.capacity * 6);
  // Per run: whether the next run on its row is within a letter space.
  private across = new Uint8Array(this.capacity);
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

  /** A run of ink of this row, left of any added after it; `joinsNext` when the next is a letter space away. */
  add(first: number, end: number, inkPixels: number, sharpPixels: number, darkest: number, joinsNext: boolean): void {
    if (this.count === this.capacity) this.grow();
    const label = this.count++;
    const { parent, runs } = this;
    parent[label] = label;
    this.across[label] = joinsNext ? 1 : 0;
    const at = label * 6;
    runs[at] = this.row;
    runs[at + 1] = first;
    runs[at + 2] = end;
    runs[at + 3] = inkPixels;
    runs[at + 4] = sharpPixels;
    runs[at + 5] = darkest;
    // The runs of the row above from one column left of this run to one right.
    while (this.touching < this.previousTo && runs[this.touching * 6 + 2]! < first) this.touching++;
    for (let other = this.touching; other < this.previousTo && runs[other * 6 + 1]! <= end; other++) this.union(label, other);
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
    const across = new Uint8Array(this.capacity);
    across.set(this.across);
    this.across = across;
  }

  private find(label: number): number {
    const { parent } = this;
    while (parent[label] !== label) label = parent[label] = parent[parent[label]!]!;
    return label;
  }

  private union(one: number, other: number): void {
    const a = this.find(one);
    const b = this.find(other);
    if (a !== b) this.parent[a > b ? a : b] = a > b ? b : a;
  }

  /** The pieces, once joined across; see readInk for how a speck within `speckSize` pixels each way joins. */
  pieces(speckSize: number): InkPiece[] {
    const { runs, count, across } = this;
    const speck = speckSize > 0 ? this.specks(speckSize) : null;
    for (let run = 0; run + 1 < count; run++) {
      if (!across[run]) continue;
      if (!speck || speck[run] === speck[run + 1] || between(run + (speck[run] ? 0 : 1), speck, across)) this.union(run, run + 1);
    }
    const pieceOf = new Int32Array(count).fill(-1);
    const pieces: InkPiece[] = [];
    for (let run = 0; run < count; run++) {
      const root = this.find(run);
      const at = run * 6;
      const [row, from, to] = [runs[at]!, runs[at + 1]!, runs[at + 2]!];
      let index = pieceOf[root]!;
      if (index < 0) {
        index = pieceOf[root] = pieces.length;
        pieces.push({ left: from, right: to, top: row, bottom: row + 1, pixels: 0, sharp: 0, darkest: 255, specks: speck !== null && speck[run] === 1 });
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

  // Per run, whether its piece before joining across fits in `size` pixels
  // each way. A root is its piece's first run, so a piece's rows only grow
  // downwards from the root's.
  private specks(size: number): Uint8Array {
    const { runs, count } = this;
    const roots = new Int32Array(count);
    const [left, right, bottom] = [new Int32Array(count), new Int32Array(count), new Int32Array(count)];
    for (let run = 0; run < count; run++) {
      const root = (roots[run] = this.find(run));
      const at = run * 6;
      if (root === run) {
        left[run] = runs[at + 1]!;
        right[run] = runs[at + 2]!;
      } else {
        if (runs[at + 1]! < left[root]!) left[root] = runs[at + 1]!;
        if (runs[at + 2]! > right[root]!) right[root] = runs[at + 2]!;
      }
      bottom[root] = runs[at]! + 1;
    }
    const speck = new Uint8Array(count);
    for (let run = 0; run < count; run++) {
      const root = roots[run]!;
      speck[run] = right[root]! - left[root]! <= size && bottom[root]! - runs[root * 6]! <= size ? 1 : 0;
    }
    return speck;
  }
}

// Whether the specks joined across to `run` along its row lie between two
// runs of other ink, a faint letter inside a word: at a word's end they may
// as well be dust.
function between(run: number, speck: Uint8Array, across: Uint8Array): boolean {
  let first = run;
  while (first > 0 && across[first - 1] && speck[first - 1]) first--;
  let last = run;
  while (across[last] && speck[last + 1]) last++;
  return first > 0 && across[first - 1] === 1 && across[last] === 1;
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

