// The lossless JPEG cut's time per sheet: both halves of each picture given,
// as the hidden-content remover asks for them.
//
//   jpeg-cut-bench.ts JPEG...
//
// Bundle it first (the page's TypeScript and its WebAssembly cut, no library
// needed; `make` builds the module):
//   node bench/lib/bundle.mjs bench/jpeg-cut-bench.ts /tmp/jpeg-cut-bench.mjs
//   node /tmp/jpeg-cut-bench.mjs sheet.jpg
// Prints one line per picture: its size, the median time of both halves over
// 15 runs (after 3 to warm up) in wall and processor time, the halves' sizes against the picture's, and
// the load average when it ended.
import { readFileSync } from "node:fs";
import { cutJpeg } from "../page/src/imaging/jpeg-cut";

const RUNS = 15;

function sizeOf(jpeg: Uint8Array): { width: number; height: number } {
  for (let at = 2; at + 9 < jpeg.length; ) {
    const marker = jpeg[at + 1]!;
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { height: (jpeg[at + 5]! << 8) | jpeg[at + 6]!, width: (jpeg[at + 7]! << 8) | jpeg[at + 8]! };
    }
    at += 2 + ((jpeg[at + 2]! << 8) | jpeg[at + 3]!);
  }
  throw new Error("no frame");
}

for (const path of process.argv.slice(2)) {
  const jpeg = new Uint8Array(readFileSync(path));
  const { width, height } = sizeOf(jpeg);
  const middle = Math.round(width / 2);
  const halves = [
    { x0: 0, y0: 0, x1: middle, y1: height },
    { x0: middle, y0: 0, x1: width, y1: height },
  ];
  const times: number[] = [];
  const processor: number[] = [];
  let sizes: (number | null)[] = [];
  for (let run = 0; run < RUNS + 3; run++) {
    // A copy a byte longer each run, so that no run finds the last one's
    // walk of the picture kept, as a new sheet would not.
    const sheet = new Uint8Array(jpeg.length + run);
    sheet.set(jpeg);
    const start = performance.now();
    const used = process.cpuUsage();
    const cuts = [];
    for (const half of halves) cuts.push(await cutJpeg(sheet, half));
    const spent = process.cpuUsage(used);
    if (run >= 3) {
      times.push(performance.now() - start);
      processor.push((spent.user + spent.system) / 1000);
    }
    sizes = cuts.map((cut) => cut?.bytes.length ?? null);
  }
  times.sort((a, b) => a - b);
  processor.sort((a, b) => a - b);
  const total = sizes.every((size) => size !== null) ? (sizes as number[]).reduce((a, b) => a + b, 0) : null;
  const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  console.log(
    `${path}: ${width}x${height}, ${(jpeg.length / 1e3).toFixed(0)} KB; both halves ${times[RUNS >> 1]!.toFixed(1)} ms ` +
      `(min ${times[0]!.toFixed(1)}, processor ${processor[RUNS >> 1]!.toFixed(1)}); halves ${sizes.map((size) => (size === null ? "null" : `${(size / 1e3).toFixed(0)} KB`)).join(" + ")}` +
      `${total === null ? "" : ` = ${(total / jpeg.length).toFixed(3)}x`}; load ${load}`,
  );
}
