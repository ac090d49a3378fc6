// What a scanner does to a sheet, none of it ink: the paper's tone and the
// ink's grey, noise, dust, a turn on the glass, a fold's shadow and its
// crease, a lid's strip or the dark bed along two edges, the other side
// showing through, JPEG blocks at a low quality; then shrunk to the finder's
// picture.
import { FINE, FINE_HEIGHT, FINE_PER_MM, FINE_WIDTH, PICTURE_HEIGHT, PICTURE_WIDTH, type Layer, type PageInk } from "./two-up-pages";
import type { GreyPicture } from "../../imaging/gap-finder";

export interface Scanner {
  kind: "clean" | "sheet-fed" | "flatbed" | "jpeg";
  paper: number;
  ink: number;
  /** Standard deviation per fine pixel, in grey levels. */
  noise: number;
  dust: number;
  skewDegrees: number;
  foldShadow: boolean;
  /** A narrow core of grey 60 along the fold. */
  crease: boolean;
  lid: "left" | "right" | null;
  /** The scanner's dark bed beyond the sheet, along one side and one end. */
  bed: { side: "left" | "right"; end: "top" | "bottom" } | null;
  /** How dark the other side's pages show, as a share of ink. */
  showThrough: number;
  jpegQuality: number;
}

const mm = (value: number) => value * FINE_PER_MM;

export function scanSheet(layers: Layer[], scanner: Scanner, reverse: PageInk[], random: () => number): GreyPicture {
  const gaussian = () => Math.sqrt(-2 * Math.log(random() + 1e-12)) * Math.cos(2 * Math.PI * random());
  const angle = (scanner.skewDegrees * Math.PI) / 180;
  const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
  const [cx, cy] = [FINE_WIDTH / 2, FINE_HEIGHT / 2];
  const { paper, ink } = scanner;
  const fold = FINE_WIDTH / 2 + mm((random() - 0.5) * 30);
  const shadowWidth = mm(5 + random() * 6);
  const shadowDepth = 0.2 + random() * 0.2;
  const lidWidth = mm(6 + random() * 8);
  const bedSide = mm(4 + random() * 10);
  const bedEnd = mm(4 + random() * 10);
  const bedGrey = 15 + random() * 30;
  // The other side's pages, mirrored: their gap is where this side's is not.
  const back = reverse.map((page, index) => ({ page, x: Math.floor(index === 0 ? FINE_WIDTH / 2 - page.width - mm(random() * 20) : FINE_WIDTH / 2 + mm(random() * 20)) }));
  const fine = new Float32Array(FINE_WIDTH * FINE_HEIGHT);
  for (let row = 0; row < FINE_HEIGHT; row++) {
    const dy = row + 0.5 - cy;
    for (let column = 0; column < FINE_WIDTH; column++) {
      const dx = column + 0.5 - cx;
      const x = Math.floor(cx + dx * cos + dy * sin);
      const y = Math.floor(cy - dx * sin + dy * cos);
      const inside = x >= 0 && y >= 0 && x < FINE_WIDTH && y < FINE_HEIGHT;
      let white = 1;
      if (inside) for (const layer of layers) white *= 1 - layer.dark[y * FINE_WIDTH + x]! / 255;
      if (inside && scanner.showThrough > 0) {
        for (const { page, x: px } of back) {
          const mx = FINE_WIDTH - 1 - x - px;
          const my = y - Math.floor((FINE_HEIGHT - page.height) / 2);
          if (mx >= 0 && mx < page.width && my >= 0 && my < page.height) white *= 1 - (scanner.showThrough * page.dark[Math.floor(my) * page.width + mx]!) / 255;
        }
      }
      let grey = ink + (paper - ink) * white;
      if (scanner.foldShadow) {
        const across = (x - fold) / shadowWidth;
        grey *= 1 - shadowDepth * Math.exp(-across * across);
      }
      if (scanner.crease && Math.abs(x - fold) < mm(0.25)) grey = Math.min(grey, 60);
      if (scanner.lid) {
        const fromEdge = scanner.lid === "left" ? column : FINE_WIDTH - 1 - column;
        const inLid = Math.min(1, Math.max(0, (lidWidth - fromEdge) / mm(1.5)));
        grey = grey * (1 - inLid) + 40 * inLid;
      }
      if (scanner.bed) {
        const fromSide = scanner.bed.side === "left" ? column : FINE_WIDTH - 1 - column;
        const fromEnd = scanner.bed.end === "top" ? row : FINE_HEIGHT - 1 - row;
        if (fromSide < bedSide || fromEnd < bedEnd) grey = bedGrey;
      }
      fine[row * FINE_WIDTH + column] = grey + (scanner.noise > 0 ? scanner.noise * gaussian() : 0);
    }
  }
  for (let speck = 0; speck < scanner.dust; speck++) {
    const size = Math.max(1, Math.round(mm(0.3 + random() * 0.4)));
    const [x0, y0] = [Math.floor(random() * (FINE_WIDTH - size)), Math.floor(random() * (FINE_HEIGHT - size))];
    for (let row = y0; row < y0 + size; row++) fine.fill(ink + 20, row * FINE_WIDTH + x0, row * FINE_WIDTH + x0 + size);
  }
  if (scanner.jpegQuality > 0) jpegBlocks(fine, FINE_WIDTH, FINE_HEIGHT, scanner.jpegQuality);
  const pixels = new Uint8Array(PICTURE_WIDTH * PICTURE_HEIGHT);
  for (let row = 0; row < PICTURE_HEIGHT; row++) {
    for (let column = 0; column < PICTURE_WIDTH; column++) {
      let sum = 0;
      for (let y = row * FINE; y < (row + 1) * FINE; y++) for (let x = column * FINE; x < (column + 1) * FINE; x++) sum += fine[y * FINE_WIDTH + x]!;
      pixels[row * PICTURE_WIDTH + column] = Math.min(255, Math.max(0, Math.round(sum / (FINE * FINE))));
    }
  }
  return { width: PICTURE_WIDTH, height: PICTURE_HEIGHT, stride: PICTURE_WIDTH, pixels };
}

// The luminance table of the JPEG standard, scaled for `quality` as the
// common encoder scales it.
const LUMINANCE = [
  16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
];

// Each 8 by 8 block through the DCT, its coefficients quantised and back. The
// fine grid is coarser than 150 dpi, so its blocks are larger on the sheet
// than a 150 dpi scan's: rougher than the real thing.
function jpegBlocks(fine: Float32Array, width: number, height: number, quality: number): void {
  const scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  const table = LUMINANCE.map((value) => Math.max(1, Math.floor((value * scale + 50) / 100)));
  const basis = new Float32Array(64);
  for (let u = 0; u < 8; u++) for (let x = 0; x < 8; x++) basis[u * 8 + x] = (u === 0 ? Math.SQRT1_2 : 1) * Math.cos(((2 * x + 1) * u * Math.PI) / 16) / 2;
  const block = new Float32Array(64);
  const rows = new Float32Array(64);
  for (let by = 0; by + 8 <= height; by += 8) {
    for (let bx = 0; bx + 8 <= width; bx += 8) {
      for (let y = 0; y < 8; y++) for (let x = 0; x < 8; x++) block[y * 8 + x] = fine[(by + y) * width + bx + x]! - 128;
      // Forward: rows, then columns.
      for (let y = 0; y < 8; y++) for (let u = 0; u < 8; u++) { let sum = 0; for (let x = 0; x < 8; x++) sum += basis[u * 8 + x]! * block[y * 8 + x]!; rows[y * 8 + u] = sum; }
      for (let u = 0; u < 8; u++) for (let v = 0; v < 8; v++) { let sum = 0; for (let y = 0; y < 8; y++) sum += basis[v * 8 + y]! * rows[y * 8 + u]!; const q = table[v * 8 + u]!; block[v * 8 + u] = Math.round(sum / q) * q; }
      // Back: columns, then rows.
      for (let u = 0; u < 8; u++) for (let y = 0; y < 8; y++) { let sum = 0; for (let v = 0; v < 8; v++) sum += basis[v * 8 + y]! * block[v * 8 + u]!; rows[y * 8 + u] = sum; }
      for (let y = 0; y < 8; y++) for (let x = 0; x < 8; x++) { let sum = 0; for (let u = 0; u < 8; u++) sum += basis[u * 8 + x]! * rows[y * 8 + u]!; fine[(by + y) * width + bx + x] = sum + 128; }
    }
  }
}
