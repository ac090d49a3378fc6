// A split saved with hidden content removed, judged against the plain split
// with poppler, which shares no code with the library that wrote both: the
// words each page shows, and its rendering away from the cut.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { openPdfDocument, withHandle } from "../file/pdf-document";
import { decodePng, writeScratch } from "./read-back";

// A strip this wide along the cut may differ: a glyph across it is drawn
// whole on its side, and a picture cut there is sampled anew at its edge.
const STRIP_MM = 1;
const DPI = 144;

/** Poppler's words of page `page` (from 1), sorted: within its crop box only, or all it finds. */
export function popplerWords(bytes: Uint8Array, page: number, cropped: boolean): string[] {
  const args = ["-f", String(page), "-l", String(page), "-bbox", ...(cropped ? ["-cropbox"] : []), writeScratch(bytes), "-"];
  const html = execFileSync("pdftotext", args, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  return [...html.matchAll(/<word [^>]*>([^<]*)<\/word>/g)].map((match) => match[1]!).sort();
}

/** The pictures poppler finds on each page (from 1), as `pdfimages -list` counts them. */
export function popplerPictureCounts(bytes: Uint8Array): Map<number, number> {
  const counts = new Map<number, number>();
  const list = execFileSync("pdfimages", ["-list", writeScratch(bytes)], { encoding: "utf8" });
  for (const line of list.split("\n").slice(2)) {
    const page = Number(line.trim().split(/\s+/)[0]);
    if (page > 0) counts.set(page, (counts.get(page) ?? 0) + 1);
  }
  return counts;
}

/**
 * How many pixels of page `page` (from 1) poppler draws otherwise in `kept`
 * than in `plain`, away from a strip along each edge of the crop box that is
 * not an edge of the media box (a cut).
 */
export function pixelsOtherwise(plain: Uint8Array, kept: Uint8Array, page: number): number {
  const [a, b] = [render(plain, page), render(kept, page)];
  if (a.width !== b.width || a.height !== b.height) return Math.max(a.width * a.height, b.width * b.height);
  const cuts = cutEdges(plain, page - 1);
  const strip = Math.ceil((STRIP_MM / 25.4) * DPI);
  let otherwise = 0;
  for (let y = 0; y < a.height; y++) {
    if ((cuts.top && y < strip) || (cuts.bottom && y >= a.height - strip)) continue;
    for (let x = 0; x < a.width; x++) {
      if ((cuts.left && x < strip) || (cuts.right && x >= a.width - strip)) continue;
      const at = 4 * (y * a.width + x);
      if (a.data[at] !== b.data[at] || a.data[at + 1] !== b.data[at + 1] || a.data[at + 2] !== b.data[at + 2]) otherwise++;
    }
  }
  return otherwise;
}

function render(bytes: Uint8Array, page: number) {
  const out = writeScratch(new Uint8Array(0), "render");
  execFileSync("pdftoppm", ["-cropbox", "-f", String(page), "-l", String(page), "-singlefile", "-r", String(DPI), "-png", writeScratch(bytes), out]);
  return decodePng(readFileSync(`${out}.png`));
}

// The edges of the page's crop box, as drawn (top is the top of the view), that lie inside its media box.
function cutEdges(bytes: Uint8Array, index: number): { left: boolean; right: boolean; top: boolean; bottom: boolean } {
  return withHandle(openPdfDocument(bytes), (document) =>
    withHandle(document.loadPage(index), (page) => {
      // Bounds are in the page's view: rotated, y down.
      const [crop, media] = [page.getBounds("CropBox"), page.getBounds("MediaBox")];
      const inside = (a: number, b: number) => Math.abs(a - b) > 0.5;
      return { left: inside(crop[0], media[0]), top: inside(crop[1], media[1]), right: inside(crop[2], media[2]), bottom: inside(crop[3], media[3]) };
    }),
  );
}
