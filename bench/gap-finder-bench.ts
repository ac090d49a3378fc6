// The gap finder's time per sheet over grey pictures of sheets (binary PGM,
// as the finder's fixtures write them: GAP_SHEETS_DUMP=DIR on the two-up
// sheets' test).
//
//   gap-finder-bench.ts PGM...
//
// Bundle it first (the finder is pure TypeScript, no library needed):
//   cd page && npx rolldown ../bench/gap-finder-bench.ts -p node -f esm -o /tmp/gap-finder-bench.mjs
//   node /tmp/gap-finder-bench.mjs /tmp/sheets/*.pgm
// Prints the sheets' count, and for the finder, the check of a cut against
// the scan's ink on its own, and the two sharing one reading of the pages'
// ink, the total, median and worst time of one run over every sheet (after
// one run to warm up); then the load average.
import { loadavg } from "node:os";
import { readGap, type GreyPicture } from "../page/src/imaging/gap-finder";
import { readPages } from "../page/src/imaging/page-ink";
import { pictureInkExtents } from "../page/src/imaging/picture-ink";
import { readPgm } from "./lib/pgm";

const pictures = process.argv.slice(2).map(readPgm);
const search = { pixelsPerMm: 600 / 420, reachMm: 60 };
const ways: [string, (picture: GreyPicture) => unknown][] = [
  ["finder", (picture) => readGap(picture, search)],
  ["check alone", (picture) => pictureInkExtents(picture, search)],
  ["finder and check", (picture) => {
    const pages = readPages(picture, search.pixelsPerMm);
    return [readGap(picture, search, pages), pictureInkExtents(picture, search, pages)];
  }],
];
for (const [, way] of ways) for (const picture of pictures) way(picture);
const lines = ways.map(([name, way]) => {
  const times = pictures.map((picture) => {
    const start = performance.now();
    way(picture);
    return performance.now() - start;
  });
  const sorted = [...times].sort((a, b) => a - b);
  const total = times.reduce((sum, time) => sum + time, 0);
  return `${name}: ${total.toFixed(0)} ms in all, median ${sorted[Math.floor(sorted.length / 2)]!.toFixed(2)} ms, worst ${sorted.at(-1)!.toFixed(2)} ms a sheet`;
});
console.log(`${pictures.length} sheets; load ${loadavg()[0]!.toFixed(1)}`);
for (const line of lines) console.log(`  ${line}`);
