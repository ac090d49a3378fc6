// Baseline JPEGs written from made-up DCT coefficients, for what the encoders
// at hand cannot be told to write: restart intervals, and a DC table that
// lacks the large differences (as an optimised table does). The coefficients
// are varied enough that every DC category and AC runs up to the last one turn up.

export interface JpegLayout {
  width: number;
  height: number;
  /** Sampling factors (h, v) of each component: 1 grey, 3 YCbCr, 4 CMYK (written with an Adobe segment). */
  sampling: [number, number][];
  restartInterval?: number;
  /** DC values of a block, in quantised units; the default varies from block to block. */
  dc?: (component: number, blockX: number, blockY: number) => number;
  /** The DC table's code lengths, category 0 up; default all 12 categories, 2 of 2 bits and the rest of 5. */
  dcLengths?: number[];
}

// Canonical codes, the symbols in order of their lengths.
function codeTable(symbols: number[], lengths: number[]): { counts: number[]; codes: Map<number, [number, number]> } {
  const counts = new Array<number>(16).fill(0);
  lengths.forEach((length) => counts[length - 1]!++);
  const codes = new Map<number, [number, number]>();
  let code = 0;
  let index = 0;
  for (let length = 1; length <= 16; length++) {
    for (let i = 0; i < counts[length - 1]!; i++) codes.set(symbols[index++]!, [code++, length]);
    code <<= 1;
  }
  return { counts, codes };
}

function acTable() {
  const symbols = [0x00, 0x01, 0x02, 0x11, 0xf0, 0x03, 0x21, 0x12, 0x04];
  for (let run = 0; run < 16; run++) {
    for (let size = 1; size <= 10; size++) if (!symbols.includes((run << 4) | size)) symbols.push((run << 4) | size);
  }
  // 3 codes of 2 bits, 15 of 6, the rest of 14: longer than a look-up reaches.
  const lengths = symbols.map((_, i) => (i < 3 ? 2 : i < 18 ? 6 : 14));
  return { symbols, ...codeTable(symbols, lengths) };
}

function dcTable(lengths: number[]) {
  const symbols = lengths.map((_, i) => i);
  return { symbols, ...codeTable(symbols, lengths) };
}

class BitWriter {
  bytes: number[] = [];
  private held = 0;
  private count = 0;

  write(value: number, length: number): void {
    for (let bit = length - 1; bit >= 0; bit--) {
      this.held = (this.held << 1) | ((value >> bit) & 1);
      if (++this.count === 8) {
        this.bytes.push(this.held);
        if (this.held === 0xff) this.bytes.push(0);
        this.held = 0;
        this.count = 0;
      }
    }
  }

  pad(): void {
    while (this.count !== 0) this.write(1, 1);
  }
}

function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const segment = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];

export function writeJpeg(layout: JpegLayout): Uint8Array {
  const { width, height, sampling, restartInterval = 0 } = layout;
  const next = random(width * 31 + height * 7 + sampling.length);
  const dcOf = layout.dc ?? ((c, x, y) => Math.round(120 * Math.sin(x * 0.9 + c) * Math.cos(y * 0.7)) + Math.round(next() * 160 - 80));
  const dc = dcTable(layout.dcLengths ?? [2, 2, ...new Array<number>(10).fill(5)]);
  const ac = acTable();
  const hMax = Math.max(...sampling.map(([h]) => h));
  const vMax = Math.max(...sampling.map(([, v]) => v));
  const interleaved = sampling.length > 1;
  const mcuWidth = interleaved ? 8 * hMax : 8;
  const mcuHeight = interleaved ? 8 * vMax : 8;
  const mcusAcross = Math.ceil(width / mcuWidth);
  const mcusDown = Math.ceil(height / mcuHeight);

  const out: number[] = [0xff, 0xd8];
  if (sampling.length === 4) out.push(...segment(0xee, [..."Adobe"].map((c) => c.charCodeAt(0)).concat([0, 100, 0, 0, 0, 0, 0])));
  out.push(...segment(0xdb, [0, ...new Array<number>(64).fill(4)]));
  out.push(...segment(0xc0, [8, height >> 8, height & 0xff, width >> 8, width & 0xff, sampling.length, ...sampling.flatMap(([h, v], i) => [i + 1, (h << 4) | v, 0])]));
  out.push(...segment(0xc4, [0x00, ...dc.counts, ...dc.symbols, 0x10, ...ac.counts, ...ac.symbols]));
  if (restartInterval > 0) out.push(...segment(0xdd, [restartInterval >> 8, restartInterval & 0xff]));
  out.push(...segment(0xda, [sampling.length, ...sampling.flatMap((_, i) => [i + 1, 0x00]), 0, 63, 0]));

  const bits = new BitWriter();
  const predicted = new Array<number>(sampling.length).fill(0);
  const code = (table: Map<number, [number, number]>, symbol: number) => {
    const found = table.get(symbol);
    if (!found) throw new Error(`no code for ${symbol}`);
    bits.write(found[0], found[1]);
  };
  const magnitude = (value: number) => (value === 0 ? 0 : 32 - Math.clz32(Math.abs(value)));
  const block = (c: number, blockX: number, blockY: number) => {
    const value = dcOf(c, blockX, blockY);
    const difference = value - predicted[c]!;
    predicted[c] = value;
    const size = magnitude(difference);
    code(dc.codes, size);
    if (size > 0) bits.write(difference < 0 ? difference + (1 << size) - 1 : difference, size);
    // A few low frequencies, now and then one far out, and now and then the last.
    const coefficients = new Array<number>(64).fill(0);
    for (let k = 1; k < 6; k++) if (next() < 0.6) coefficients[k] = Math.round(next() * 40 - 20);
    if (next() < 0.3) coefficients[20 + Math.floor(next() * 43)] = Math.round(next() * 80 - 40) || 1;
    if (next() < 0.1) coefficients[63] = 3;
    let run = 0;
    for (let k = 1; k < 64; k++) {
      const coefficient = coefficients[k]!;
      if (coefficient === 0) {
        run++;
        continue;
      }
      for (; run >= 16; run -= 16) code(ac.codes, 0xf0);
      const size = magnitude(coefficient);
      code(ac.codes, (run << 4) | size);
      bits.write(coefficient < 0 ? coefficient + (1 << size) - 1 : coefficient, size);
      run = 0;
    }
    if (run > 0) code(ac.codes, 0x00);
  };

  let mcu = 0;
  for (let y = 0; y < mcusDown; y++) {
    for (let x = 0; x < mcusAcross; x++, mcu++) {
      if (restartInterval > 0 && mcu > 0 && mcu % restartInterval === 0) {
        bits.pad();
        bits.bytes.push(0xff, 0xd0 + ((mcu / restartInterval - 1) % 8));
        predicted.fill(0);
      }
      sampling.forEach(([h, v], c) => {
        if (!interleaved) return block(c, x, y);
        for (let by = 0; by < v; by++) for (let bx = 0; bx < h; bx++) block(c, x * h + bx, y * v + by);
      });
    }
  }
  bits.pad();
  return Uint8Array.from([...out, ...bits.bytes, 0xff, 0xd9]);
}
