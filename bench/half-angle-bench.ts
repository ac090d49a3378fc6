// Each half's angle against ImageMagick's deskew, on the same halves in the
// same run: how far from the true angle each comes, and its time a half.
// The halves are the turned-halves test's (TURNED_HALVES_DUMP=DIR on
// page/src/imaging/half-angle.test.ts): ours read from the small grey
// picture the cut finder reads, ImageMagick's from the scan itself
// (150 to 300 dpi), as it would be given a page.
//
//   cd page && TURNED_HALVES_DUMP=/tmp/halves npx vitest run src/imaging/half-angle.test.ts
//   npx rolldown ../bench/half-angle-bench.ts -p node -f esm -o /tmp/half-angle-bench.mjs
//   node /tmp/half-angle-bench.mjs /tmp/halves
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { readAngle } from "../page/src/imaging/half-angle";
import { readPgm } from "./lib/pgm";

const CONVERT = process.env.CONVERT ?? "/usr/bin/convert-im6.q16";
const ROUNDS = 20;

const folder = process.argv[2]!;
const halves = readdirSync(folder)
  .filter((name) => name.includes("-picture_"))
  .map((name) => ({ name, truth: Number(/_(-?[\d.]+)\.pgm$/.exec(name)![1]), picture: readPgm(join(folder, name)), scan: join(folder, name.replace("-picture_", "-scan_")) }));

const rows: string[] = [];
let [ourWorst, theirWorst, ourTime, theirTime, told] = [0, 0, 0, 0, 0];
for (const { name, truth, picture, scan } of halves) {
  const region = { x0: 0, y0: 0, x1: picture.width, y1: picture.height };
  readAngle(picture, 600 / 420, region);
  const start = performance.now();
  let ours: number | null = null;
  for (let round = 0; round < ROUNDS; round++) ours = readAngle(picture, 600 / 420, region).degrees;
  const ourMs = (performance.now() - start) / ROUNDS;
  const before = performance.now();
  // ImageMagick gives the turn that straightens: the opposite of the page's.
  const theirs = -Number(execFileSync(CONVERT, [scan, "-deskew", "40%", "-format", "%[deskew:angle]", "info:"], { encoding: "utf8" }));
  const theirMs = performance.now() - before;
  if (ours !== null) {
    told++;
    ourWorst = Math.max(ourWorst, Math.abs(ours - truth));
    theirWorst = Math.max(theirWorst, Math.abs(theirs - truth));
    ourTime += ourMs;
    theirTime += theirMs;
  }
  rows.push(`${name.padEnd(32)} true ${truth.toFixed(2).padStart(6)}  ours ${ours === null ? "  not told" : ours.toFixed(2).padStart(6)} ${ourMs.toFixed(2).padStart(6)} ms   ImageMagick ${theirs.toFixed(3).padStart(7)} ${theirMs.toFixed(0).padStart(5)} ms`);
}
console.log(rows.join("\n"));
console.log(
  `${told} of ${halves.length} halves told: worst ours ${ourWorst.toFixed(3)} deg, ImageMagick ${theirWorst.toFixed(3)} deg; ` +
    `mean ours ${(ourTime / told).toFixed(2)} ms, ImageMagick ${(theirTime / told).toFixed(0)} ms a half (${(theirTime / ourTime).toFixed(0)}x); load ${loadavg()[0]!.toFixed(1)}`,
);
