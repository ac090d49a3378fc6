// A binary PGM file as a grey picture: how the finder's and the angle
// table's fixtures dump the small grey pictures they read.
import { readFileSync } from "node:fs";
import type { GreyPicture } from "../../page/src/imaging/grey-picture";

export function readPgm(path: string): GreyPicture {
  const bytes = readFileSync(path);
  const header = bytes.subarray(0, 64).toString("latin1").match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`${path}: not a binary PGM`);
  const [width, height] = [Number(header[1]), Number(header[2])];
  return { width, height, stride: width, pixels: new Uint8Array(bytes.subarray(header[0].length, header[0].length + width * height)) };
}
