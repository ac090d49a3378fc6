// A4 pages typeset as documents are (Helvetica, ragged lines of words, a
// table of contents with dot leaders and right-aligned page numbers, two
// columns, a page with only a few short lines), and A3 sheets that show two
// of them side by side, each page a form of its own placed where a scanner
// fed off-centre would put it.
import { mupdf } from "../library";
import { withHandle } from "../file/pdf-document";
import { stream, writePdf } from "./pdf-writer";

const PT_PER_MM = 72 / 25.4;
const A3: [number, number] = [1190.55, 841.89];
const A4: [number, number] = [595.28, 841.89];
// The text block of every page: 15 mm margins left and right.
export const BLOCK_MM = { left: 15, right: 195 };
const TOP_MM = 25;
const BOTTOM_MM = 25;

// Advance widths of the characters set so far, per unit of font size.
const widths = new Map<string, number>();

// Width of `text` in points at `size`, as the library's Helvetica sets it.
function textWidth(text: string, size: number): number {
  const missing = [...text].filter((character) => !widths.has(character));
  if (missing.length > 0) {
    withHandle(new mupdf.Font("Helvetica"), (font) => {
      for (const character of missing) widths.set(character, font.advanceGlyph(font.encodeCharacter(character)));
    });
  }
  let width = 0;
  for (const character of text) width += widths.get(character)!;
  return width * size;
}

const escape = (text: string) => text.replace(/[\\()]/g, (c) => `\\${c}`);
const show = (x: number, y: number, size: number, text: string) =>
  `BT /F1 ${size} Tf ${x.toFixed(2)} ${y.toFixed(2)} Td (${escape(text)}) Tj ET`;

const WORDS = (
  "the of sheet pages were scanned in pairs and each pair shows two printed pages side by side with a narrow " +
  "margin between them which readers expect to find again after the split so that a chapter reads as it was " +
  "typeset measurement results indicate considerable variation across samples although the method remained " +
  "unchanged throughout every session described in section four"
).split(" ");

// A fixed sequence, so that every run sets the same words.
function wordSource(seed: number): () => string {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return WORDS[state % WORDS.length]!;
  };
}

// Lines of words filling [x0, x1] mm from the top margin down, in paragraphs.
function paragraphs(x0Mm: number, x1Mm: number, seed: number, size = 10, lines = Infinity): string[] {
  const next = wordSource(seed);
  const leading = size * 1.25;
  const room = (x1Mm - x0Mm) * PT_PER_MM;
  const ops: string[] = [];
  let y = A4[1] - TOP_MM * PT_PER_MM - size;
  for (let line = 0; line < lines && y > BOTTOM_MM * PT_PER_MM; line++, y -= leading) {
    // Every seventh line ends a paragraph: shorter, and followed by space.
    const last = line % 7 === 6;
    let text = next();
    for (let word = next(); textWidth(`${text} ${word}`, size) <= (last ? room * 0.45 : room); word = next()) text += ` ${word}`;
    ops.push(show(x0Mm * PT_PER_MM, y, size, text));
    if (last) y -= leading;
  }
  return ops;
}

export type PageKind = "text" | "contents" | "two columns" | "short";

// The content stream of one A4 page of `kind`.
export function pageContent(kind: PageKind, seed = 1): string {
  const { left, right } = BLOCK_MM;
  switch (kind) {
    case "text":
      return paragraphs(left, right, seed).join("\n");
    case "two columns": {
      const gutter = 8;
      const middle = (left + right) / 2;
      return [...paragraphs(left, middle - gutter / 2, seed), ...paragraphs(middle + gutter / 2, right, seed + 1)].join("\n");
    }
    case "short":
      return [show(left * PT_PER_MM, A4[1] - 40 * PT_PER_MM, 18, "Appendix"), ...paragraphs(left, left + 95, seed, 10, 5)].join("\n");
    case "contents":
      return contentsPage(seed);
  }
}

// Entries with dot leaders that stop at a tab well short of the right-aligned
// page numbers, as word processors set a table of contents by default.
function contentsPage(seed: number): string {
  const { left, right } = BLOCK_MM;
  const size = 11;
  const leaderStop = (right - 28) * PT_PER_MM;
  const ops = [show(left * PT_PER_MM, A4[1] - 40 * PT_PER_MM, 18, "Contents")];
  const next = wordSource(seed);
  let y = A4[1] - 55 * PT_PER_MM;
  let page = 1;
  for (let entry = 0; y > BOTTOM_MM * PT_PER_MM; entry++, y -= size * 1.6) {
    const chapter = entry % 4 === 0;
    const indent = (chapter ? 0 : 6) * PT_PER_MM;
    const title = `${chapter ? entry / 4 + 1 : `${Math.floor(entry / 4) + 1}.${entry % 4}`}  ${next()} ${next()} ${next()}`;
    const x = left * PT_PER_MM + indent;
    ops.push(show(x, y, size, title));
    const dotsFrom = x + textWidth(`${title} `, size);
    const dots = Math.max(0, Math.floor((leaderStop - dotsFrom) / textWidth(" .", size)));
    if (dots > 0) ops.push(show(leaderStop - dots * textWidth(" .", size), y, size, " .".repeat(dots)));
    page += 3 + (entry % 5) * 7;
    const number = String(page);
    ops.push(show(right * PT_PER_MM - textWidth(number, size), y, size, number));
  }
  return ops.join("\n");
}

export interface Placement {
  /** Between the two pages' text blocks. */
  gapMm: number;
  /** From the sheet's middle to the middle of the gap, positive to the right. */
  offsetMm: number;
}

/**
 * A3 landscape sheets, one for each placement, showing pages `left` and
 * `right` with their text blocks placed as it says. Whatever falls beyond a
 * sheet's edge is cut off, as a scan would.
 */
export function sheetsOfPages(left: PageKind, right: PageKind, placements: Placement[]): Uint8Array {
  const middleMm = A3[0] / PT_PER_MM / 2;
  const form = (content: string) =>
    stream(`/Type /XObject /Subtype /Form /BBox [0 0 ${A4[0]} ${A4[1]}] /Resources << /Font << /F1 3 0 R >> >>`, content);
  const first = 6;
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${placements.map((_, i) => `${first + 2 * i} 0 R`).join(" ")}] /Count ${placements.length} >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    form(pageContent(left, 1)),
    form(pageContent(right, 2)),
    ...placements.flatMap(({ gapMm, offsetMm }, i) => {
      const leftOrigin = (middleMm + offsetMm - gapMm / 2 - BLOCK_MM.right) * PT_PER_MM;
      const rightOrigin = (middleMm + offsetMm + gapMm / 2 - BLOCK_MM.left) * PT_PER_MM;
      return [
        `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${A3[0]} ${A3[1]}] /Resources << /XObject << /L 4 0 R /R 5 0 R >> >> /Contents ${first + 2 * i + 1} 0 R >>`,
        stream("", `q 1 0 0 1 ${leftOrigin.toFixed(2)} 0 cm /L Do Q q 1 0 0 1 ${rightOrigin.toFixed(2)} 0 cm /R Do Q`),
      ];
    }),
  ]);
}
