// The walk over a sequential JPEG's scan that finds where each block's coded
// bits lie and what its DC value is: every symbol is looked up, no
// coefficient is kept. The last picture's walk is kept, since the two halves
// of a sheet are cut from the same picture one after the other and the second
// then walks nothing.
import { decodeAt, LOOK_SHIFT, peek16, type HuffmanTable } from "./jpeg-huffman";

const EOI = 0xd9;
const RST0 = 0xd0;
const RST7 = 0xd7;

export interface ScanLayout {
  /** The scan's components in its order, with their tables and blocks per MCU. */
  components: { dc: HuffmanTable; ac: HuffmanTable; blocks: number }[];
  mcusAcross: number;
  restartInterval: number;
  /** Where the entropy-coded data starts. */
  dataAt: number;
}

/** Each block of the MCU rows walked, in the scan's order. */
export interface BlockTable {
  /** The scan's entropy-coded bits, unstuffed, restart markers taken out. */
  bits: Uint8Array;
  rows: number;
  /** Where each MCU's first block starts in `bits`. */
  mcuStart: Uint32Array;
  dc: Int32Array;
  /** Where the block's AC bits start in `bits`, and how many there are. */
  acFrom: Uint32Array;
  acLength: Uint16Array;
}

let last: { jpeg: Uint8Array; table: BlockTable } | undefined;

/** The blocks of the first `rows` MCU rows of `jpeg`; null where the scan is corrupt or is not the picture's only one. */
export function blockTable(jpeg: Uint8Array, layout: ScanLayout, rows: number): BlockTable | null {
  if (last && last.table.rows >= rows && sameBytes(last.jpeg, jpeg)) return last.table;
  last = undefined;
  const source = unstuff(jpeg, layout.dataAt);
  if (!source) return null;
  const table = walk(source, layout, rows);
  // Kept as given, not copied: the pictures cut are never changed, and the
  // same array given again (both halves of a sheet) is known at once.
  if (table) last = { jpeg, table };
  return table;
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a === b || a.length !== b.length) return a === b;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** The scan's bits unstuffed, with where each restart interval starts; null when the scan ends in anything but EOI. */
function unstuff(jpeg: Uint8Array, from: number): { bits: Uint8Array; intervals: number[]; endBits: number } | null {
  // Three spare bytes at the end let every look-up read whole bytes.
  const bits = new Uint8Array(jpeg.length - from + 8);
  const intervals = [0];
  let length = 0;
  let at = from;
  for (;;) {
    const marker = jpeg.indexOf(0xff, at);
    const runEnd = marker < 0 ? jpeg.length : marker;
    bits.set(jpeg.subarray(at, runEnd), length);
    length += runEnd - at;
    if (marker < 0) break;
    let next = marker + 1;
    while (jpeg[next] === 0xff) next++;
    if (next >= jpeg.length) break;
    const code = jpeg[next]!;
    at = next + 1;
    if (code === 0) {
      bits[length++] = 0xff;
    } else if (code >= RST0 && code <= RST7) {
      if (code - RST0 !== (intervals.length - 1) % 8) return null;
      intervals.push(length * 8);
    } else if (code === EOI) {
      break;
    } else {
      // A second scan (a sequential picture in several scans) or DNL.
      return null;
    }
  }
  return { bits, intervals, endBits: length * 8 };
}

function walk(source: { bits: Uint8Array; intervals: number[]; endBits: number }, layout: ScanLayout, rows: number): BlockTable | null {
  const { bits, intervals } = source;
  const { components, mcusAcross, restartInterval: restart } = layout;
  const count = components.length;
  const blocks = rows * mcusAcross * components.reduce((sum, c) => sum + c.blocks, 0);
  const dcValues = new Int32Array(blocks);
  const acFrom = new Uint32Array(blocks);
  const acLength = new Uint16Array(blocks);
  const mcuStart = new Uint32Array(rows * mcusAcross);
  const predicted = new Int32Array(count);
  let interval = 0;
  let limit = intervals.length > 1 ? intervals[1]! : source.endBits;
  let at = 0;
  let block = 0;
  const mcus = rows * mcusAcross;
  for (let mcu = 0; mcu < mcus; mcu++) {
    if (restart > 0 && mcu > 0 && mcu % restart === 0) {
      interval++;
      if (interval >= intervals.length) return null;
      at = intervals[interval]!;
      limit = interval + 1 < intervals.length ? intervals[interval + 1]! : source.endBits;
      predicted.fill(0);
    }
    mcuStart[mcu] = at;
    for (let c = 0; c < count; c++) {
      const { dc, ac, blocks: own } = components[c]!;
      const dcLook = dc.look;
      const acLook = ac.lookSkipping;
      for (let b = own; b > 0; b--, block++) {
        let byte = at >>> 3;
        let next = (((bits[byte]! << 16) | (bits[byte + 1]! << 8) | bits[byte + 2]!) >>> (8 - (at & 7))) & 0xffff;
        let code = dcLook[next >>> LOOK_SHIFT]!;
        if (code === 0) code = decodeAt(dc, dcLook, bits, at);
        if (code < 0) return null;
        at += code >>> 8;
        const size = code & 0xff;
        if (size > 11) return null;
        let value = predicted[c]!;
        if (size > 0) {
          const raw = peek16(bits, at) >>> (16 - size);
          value += raw < 1 << (size - 1) ? raw - (1 << size) + 1 : raw;
          at += size;
        }
        predicted[c] = value;
        dcValues[block] = value;
        acFrom[block] = at;
        for (let k = 1; k < 64; ) {
          byte = at >>> 3;
          next = (((bits[byte]! << 16) | (bits[byte + 1]! << 8) | bits[byte + 2]!) >>> (8 - (at & 7))) & 0xffff;
          code = acLook[next >>> LOOK_SHIFT]!;
          if (code === 0) {
            code = decodeAt(ac, acLook, bits, at);
            if (code < 0) return null;
          }
          at += code >>> 8;
          const symbol = code & 0xff;
          if ((symbol & 15) === 0) {
            if (symbol !== 0xf0) break;
            k += 16;
          } else {
            k += (symbol >>> 4) + 1;
          }
          if (k > 64) return null;
        }
        acLength[block] = at - acFrom[block]!;
      }
    }
    if (at > limit) return null;
  }
  return { bits, rows, mcuStart, dc: dcValues, acFrom, acLength };
}
