// The ink of a grey picture as a page's structure: which pixels are ink,
// the connected pieces of ink (a letter, a word run together at a small
// scale, a rule, a photograph), and those pieces gathered into lines of text.
// Pure, so that the cut finder and a check of a cut against a scanned page's
// ink read the same ink.
import { darkerThanAboveAndBelow, darkerThanBothSides, noiseLevel, paperLevels, paperWords } from "./ink-levels";
import { foldLines } from "./fold-lines";
import type { GreyPicture } from "./grey-picture";
import { Runs, type InkPiece } from "./ink-runs";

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

export type { InkPiece } from "./ink-runs";

// One reading at a time: the runs' buffers serve every picture in turn.
const sharedRuns = new Runs();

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
  const runs = sharedRuns;
  runs.reset();
  const reach = joinAcross + 1;
  // A thin line down the whole sheet is the sheet's: its pixels are paper.
  const lines = foldLines(picture, contrast, bright);
  const wordsEnd = words ? width & ~3 : 0;
  for (let row = 0; row < height; row++) {
    const start = row * stride;
    const out = row * width;
    runs.startRow(row);
    // Columns of the lines down the sheet in this row, a pixel either side
    // of each line's own, taken for paper; an empty range where there is none.
    const lineAt = lines?.[0]?.[row] ?? -1;
    const otherAt = lines?.[1]?.[row] ?? -1;
    const lineFrom = lineAt < 0 ? 1 : lineAt - 1;
    const lineTo = lineAt < 0 ? 0 : lineAt + 1;
    const otherFrom = otherAt < 0 ? 1 : otherAt - 1;
    const otherTo = otherAt < 0 ? 0 : otherAt + 1;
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

/** Which pixels of the picture are ink, at `pixelsPerMm`. */
export function inkOf(picture: GreyPicture, pixelsPerMm: number): InkPicture {
  return readInk(picture, pixelsPerMm).ink;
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

