// Grey scans of A3 sheets with dust in the gap between their pages, as a
// scanner's software writes them: one deflated grey picture a page, one
// pixel a point. Each sheet has lines of "words" either side of its band,
// page numbers at the foot of each page and specks of dust of 0.4 mm
// anywhere in the band, which the library shrinks to a grey pixel or two,
// or into the edge of a letter beside them.
import { deflateSync } from "node:zlib";
import { stream, writePdf, type PdfObjectSource } from "./pdf-writer";

const WIDTH = 1191;
const HEIGHT = 842;
const PER_MM = 72 / 25.4;
const PAPER = 242;
const INK = 25;

export interface DustyGap {
  /** The blank band between the pages, in millimetres from the sheet's left edge. */
  fromMm: number;
  toMm: number;
  /** Specks of dust in the band. */
  specks: number;
  seed: number;
}

// A fixed sequence from `seed`, so that every run draws the same sheet.
function randomSource(seed: number): (from: number, to: number) => number {
  let state = seed >>> 0 || 1;
  return (from, to) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return from + ((state >>> 8) / 2 ** 24) * (to - from);
  };
}

function sheetPixels({ fromMm, toMm, specks, seed }: DustyGap): Uint8Array {
  const pixels = new Uint8Array(WIDTH * HEIGHT).fill(PAPER);
  const fill = (x0: number, y0: number, x1: number, y1: number) => {
    const [c0, c1] = [Math.max(0, Math.round(x0 * PER_MM)), Math.min(WIDTH, Math.round(x1 * PER_MM))];
    for (let row = Math.max(0, Math.round(y0 * PER_MM)); row < Math.min(HEIGHT, Math.round(y1 * PER_MM)); row++) pixels.fill(INK, row * WIDTH + c0, row * WIDTH + c1);
  };
  const uniform = randomSource(seed);
  const text = (x0: number, x1: number) => {
    for (let y = 25; y < 270; y += 6.5) {
      for (let x = x0; x < x1; ) {
        const word = Math.min(x1, x + uniform(5, 20));
        for (let letter = x; letter < word; letter += 1.7) fill(letter, y, Math.min(word, letter + 1.2), y + 3);
        x = word + uniform(1.5, 3);
      }
    }
  };
  text(18, fromMm);
  text(toMm, 402);
  for (const x of [(18 + fromMm) / 2, (toMm + 402) / 2]) {
    fill(x - 2, 280, x - 0.6, 284);
    fill(x + 0.3, 280, x + 1.7, 284);
  }
  for (let speck = 0; speck < specks; speck++) {
    const [x, y] = [uniform(fromMm, toMm), uniform(10, 287)];
    fill(x, y, x + 0.4, y + 0.4);
  }
  return pixels;
}

/** A PDF of one A3 landscape sheet per gap. */
export function dustyScanPdf(gaps: readonly DustyGap[]): Uint8Array {
  const objects: PdfObjectSource[] = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${gaps.map((_, i) => `${3 + 3 * i} 0 R`).join(" ")}] /Count ${gaps.length} >>`,
  ];
  gaps.forEach((gap, i) => {
    const own = 3 + 3 * i;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${WIDTH} ${HEIGHT}] /Resources << /XObject << /Im0 ${own + 2} 0 R >> >> /Contents ${own + 1} 0 R >>`,
      stream("", `q ${WIDTH} 0 0 ${HEIGHT} 0 0 cm /Im0 Do Q`),
      stream(`/Type /XObject /Subtype /Image /Width ${WIDTH} /Height ${HEIGHT} /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode`, deflateSync(sheetPixels(gap))),
    );
  });
  return writePdf(objects);
}
