// Cuts a JPEG picture to a rectangle without decoding it to pixels: the
// blocks kept are copied as they were coded, so what stays is the original's,
// bit for bit.
//
// A block's coded bits do not depend on where it lies, except its DC value,
// which is coded as the difference from the block before it of the same
// component. So the scan is walked symbol by symbol to find where each block's
// bits end (no dequantising, no inverse DCT), and each kept block is written as
// its DC difference from its new predecessor, coded again with the same table,
// followed by its AC bits copied as they were. The cut has no restart markers:
// the differences run on across what were restart intervals.
import { decodeAt, huffmanTable, LOOK_SHIFT, peek16, StuffingBitWriter, type HuffmanTable } from "./jpeg-huffman";

/** A rectangle of a picture's pixels, half-open, x across and y down from its top-left corner. */
export interface PixelRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** A JPEG cut to `kept`: the wanted rectangle widened outwards to whole blocks. */
export interface CroppedJpeg {
  bytes: Uint8Array;
  kept: PixelRect;
}

const SOI = 0xd8;
const EOI = 0xd9;
const SOS = 0xda;
const DHT = 0xc4;
const DRI = 0xdd;
const RST0 = 0xd0;
const RST7 = 0xd7;

interface Component {
  id: number;
  h: number;
  v: number;
  dc: HuffmanTable;
  ac: HuffmanTable;
}

interface Frame {
  width: number;
  height: number;
  /** A copy of the SOF segment, to be written with the cut's size. */
  segment: Uint8Array;
  supported: boolean;
  components: { id: number; h: number; v: number }[];
}

interface Header {
  frame: Frame;
  /** The scan's components, in the scan's order. */
  scan: Component[];
  restartInterval: number;
  /** Where the entropy-coded data starts. */
  dataAt: number;
  /** The bytes up to the data as the cut has them: without DRI, with the DC tables completed. */
  pieces: Uint8Array[];
}

/** `jpeg` cut to the blocks that cover `wanted`; null when it cannot be cut losslessly here. */
export function cropJpeg(jpeg: Uint8Array, wanted: PixelRect): CroppedJpeg | null {
  const header = readHeader(jpeg);
  if (!header) return null;
  const { frame, scan } = header;
  if (![wanted.x0, wanted.y0, wanted.x1, wanted.y1].every(Number.isFinite)) return null;
  const [x0, x1] = [clamp(wanted.x0, frame.width), clamp(wanted.x1, frame.width)];
  const [y0, y1] = [clamp(wanted.y0, frame.height), clamp(wanted.y1, frame.height)];
  if (x1 <= x0 || y1 <= y0) return null;
  const interleaved = scan.length > 1;
  const hMax = Math.max(...frame.components.map((c) => c.h));
  const vMax = Math.max(...frame.components.map((c) => c.v));
  const mcuWidth = interleaved ? 8 * hMax : 8;
  const mcuHeight = interleaved ? 8 * vMax : 8;
  const mcusAcross = Math.ceil(frame.width / mcuWidth);
  const mcusDown = Math.ceil(frame.height / mcuHeight);
  const first = { x: clamp(Math.floor(x0 / mcuWidth), mcusAcross), y: clamp(Math.floor(y0 / mcuHeight), mcusDown) };
  const end = { x: clamp(Math.ceil(x1 / mcuWidth), mcusAcross), y: clamp(Math.ceil(y1 / mcuHeight), mcusDown) };
  if (end.x <= first.x || end.y <= first.y) return null;
  const kept = {
    x0: first.x * mcuWidth,
    y0: first.y * mcuHeight,
    x1: Math.min(end.x * mcuWidth, frame.width),
    y1: Math.min(end.y * mcuHeight, frame.height),
  };
  if (first.x === 0 && first.y === 0 && end.x === mcusAcross && end.y === mcusDown) return { bytes: jpeg, kept };
  if (!frame.supported) return null;

  const data = unstuff(jpeg, header.dataAt);
  if (!data) return null;
  const headerLength = header.pieces.reduce((sum, piece) => sum + piece.length, 0);
  const writer = new StuffingBitWriter(headerLength + Math.ceil(jpeg.length * ((end.x - first.x) / mcusAcross) * 1.1) + 1024);
  const size = frame.segment;
  [size[5], size[6], size[7], size[8]] = [(kept.y1 - kept.y0) >> 8, (kept.y1 - kept.y0) & 0xff, (kept.x1 - kept.x0) >> 8, (kept.x1 - kept.x0) & 0xff];
  for (const piece of header.pieces) {
    writer.bytes.set(piece, writer.length);
    writer.length += piece.length;
  }

  if (!writeBlocks(data, header, interleaved, mcusAcross, first, end, writer)) return null;
  writer.finish();
  writer.reserve(16);
  writer.bytes[writer.length++] = 0xff;
  writer.bytes[writer.length++] = EOI;
  return { bytes: writer.bytes.slice(0, writer.length), kept };
}

function clamp(value: number, most: number): number {
  return Math.min(Math.max(value, 0), most);
}

/** The scan's entropy-coded bits, unstuffed, with where each restart interval starts; null when the scan ends in anything but EOI. */
function unstuff(jpeg: Uint8Array, from: number): { bits: Uint8Array; intervals: number[]; endBits: number } | null {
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

/** Walks the scan up to the last kept row, writing the kept MCUs; false where the data is corrupt or a difference has no code. */
function writeBlocks(
  source: { bits: Uint8Array; intervals: number[]; endBits: number },
  header: Header,
  interleaved: boolean,
  mcusAcross: number,
  first: { x: number; y: number },
  end: { x: number; y: number },
  writer: StuffingBitWriter,
): boolean {
  const { bits, intervals } = source;
  const components = header.scan;
  const count = components.length;
  const blocksOf = components.map((c) => (interleaved ? c.h * c.v : 1));
  const predicted = new Int32Array(count);
  const written = new Int32Array(count);
  const restart = header.restartInterval;
  let interval = 0;
  let limit = intervals.length > 1 ? intervals[1]! : source.endBits;
  let at = 0;
  let mcu = 0;
  for (let y = 0; y < end.y; y++) {
    const rowKept = y >= first.y;
    for (let x = 0; x < mcusAcross; x++, mcu++) {
      if (restart > 0 && mcu > 0 && mcu % restart === 0) {
        interval++;
        if (interval >= intervals.length) return false;
        at = intervals[interval]!;
        limit = interval + 1 < intervals.length ? intervals[interval + 1]! : source.endBits;
        predicted.fill(0);
      }
      const kept = rowKept && x >= first.x && x < end.x;
      for (let c = 0; c < count; c++) {
        const component = components[c]!;
        const dc = component.dc;
        const ac = component.ac;
        const acLook = ac.lookSkipping;
        for (let b = blocksOf[c]!; b > 0; b--) {
          let byte = at >>> 3;
          let next = (((bits[byte]! << 16) | (bits[byte + 1]! << 8) | bits[byte + 2]!) >>> (8 - (at & 7))) & 0xffff;
          let code = dc.look[next >>> LOOK_SHIFT]!;
          if (code === 0) code = decodeAt(dc, dc.look, bits, at);
          if (code < 0) return false;
          at += code >>> 8;
          const size = code & 0xff;
          if (size > 11) return false;
          let value = predicted[c]!;
          if (size > 0) {
            const raw = peek16(bits, at) >>> (16 - size);
            value += raw < 1 << (size - 1) ? raw - (1 << size) + 1 : raw;
            at += size;
          }
          predicted[c] = value;
          const acFrom = at;
          for (let k = 1; k < 64; ) {
            byte = at >>> 3;
            next = (((bits[byte]! << 16) | (bits[byte + 1]! << 8) | bits[byte + 2]!) >>> (8 - (at & 7))) & 0xffff;
            code = acLook[next >>> LOOK_SHIFT]!;
            if (code === 0) {
              code = decodeAt(ac, acLook, bits, at);
              if (code < 0) return false;
            }
            at += code >>> 8;
            const symbol = code & 0xff;
            if ((symbol & 15) === 0) {
              if (symbol !== 0xf0) break;
              k += 16;
            } else {
              k += (symbol >>> 4) + 1;
            }
            if (k > 64) return false;
          }
          if (kept) {
            const difference = value - written[c]!;
            written[c] = value;
            const magnitude = difference < 0 ? -difference : difference;
            const category = magnitude === 0 ? 0 : 32 - Math.clz32(magnitude);
            const codeLength = dc.lengths[category]!;
            if (category > 11 || codeLength === 0) return false;
            writer.reserve(codeLength + category + at - acFrom);
            writer.write(dc.codes[category]!, codeLength);
            if (category > 0) writer.write(difference < 0 ? difference + (1 << category) - 1 : difference, category);
            writer.copy(bits, acFrom, at);
          }
        }
      }
      if (at > limit) return false;
    }
  }
  return true;
}

function readHeader(jpeg: Uint8Array): Header | null {
  if (jpeg.length < 4 || jpeg[0] !== 0xff || jpeg[1] !== SOI) return null;
  const dcTables = new Map<number, HuffmanTable>();
  const acTables = new Map<number, HuffmanTable>();
  const pieces: Uint8Array[] = [jpeg.subarray(0, 2)];
  let frame: Frame | undefined;
  let restartInterval = 0;
  let at = 2;
  for (;;) {
    if (at + 4 > jpeg.length || jpeg[at] !== 0xff) return null;
    let markerAt = at + 1;
    while (jpeg[markerAt] === 0xff) markerAt++;
    const marker = jpeg[markerAt]!;
    const segmentAt = markerAt + 1;
    if (marker === EOI || marker === SOI || (marker >= RST0 && marker <= RST7)) return null;
    const length = (jpeg[segmentAt]! << 8) | jpeg[segmentAt + 1]!;
    const segmentEnd = segmentAt + length;
    if (length < 2 || segmentEnd > jpeg.length) return null;
    const body = jpeg.subarray(segmentAt + 2, segmentEnd);
    let piece = jpeg.subarray(markerAt - 1, segmentEnd);
    if (marker >= 0xc0 && marker <= 0xcf && marker !== DHT && marker !== 0xc8 && marker !== 0xcc) {
      if (frame) return null;
      const read = readFrame(marker, body, piece.slice());
      if (!read) return null;
      frame = read;
      piece = read.segment;
    } else if (marker === 0xcc) {
      return null; // arithmetic coding conditioning
    } else if (marker === DHT) {
      const written = readTables(body, dcTables, acTables);
      if (!written) return null;
      piece = written;
    } else if (marker === DRI) {
      if (length !== 4) return null;
      restartInterval = (body[0]! << 8) | body[1]!;
      piece = piece.subarray(0, 0);
    }
    pieces.push(piece);
    if (marker === SOS) {
      if (!frame) return null;
      const scan = frame.supported ? readScan(body, frame, dcTables, acTables) : [];
      if (!scan) return null;
      return { frame, scan, restartInterval, dataAt: segmentEnd, pieces };
    }
    at = segmentEnd;
  }
}

function readFrame(marker: number, body: Uint8Array, segment: Uint8Array): Frame | null {
  if (body.length < 6) return null;
  const precision = body[0]!;
  const height = (body[1]! << 8) | body[2]!;
  const width = (body[3]! << 8) | body[4]!;
  const count = body[5]!;
  if (width === 0 || height === 0 || count < 1 || count > 4 || body.length < 6 + 3 * count) return null;
  const components = [];
  for (let i = 0; i < count; i++) {
    const h = body[7 + 3 * i]! >> 4;
    const v = body[7 + 3 * i]! & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4) return null;
    components.push({ id: body[6 + 3 * i]!, h, v });
  }
  // Baseline and extended sequential Huffman coding, 8-bit samples.
  const supported = (marker === 0xc0 || marker === 0xc1) && precision === 8;
  return { width, height, segment, supported, components };
}

/** The tables of a DHT into the maps, and the segment as the cut writes it; null where a table is not sound. */
function readTables(body: Uint8Array, dc: Map<number, HuffmanTable>, ac: Map<number, HuffmanTable>): Uint8Array | null {
  const written: number[] = [];
  let at = 0;
  while (at < body.length) {
    if (at + 17 > body.length) return null;
    const kind = body[at]! >> 4;
    const id = body[at]! & 15;
    let counts = body.subarray(at + 1, at + 17);
    const total = counts.reduce((sum, n) => sum + n, 0);
    if (kind > 1 || at + 17 + total > body.length) return null;
    let values = body.subarray(at + 17, at + 17 + total);
    if (kind === 0) [counts, values] = withEveryCategory(counts, values);
    const table = huffmanTable(counts, values);
    if (!table) return null;
    (kind === 0 ? dc : ac).set(id, table);
    written.push(body[at]!, ...counts, ...values);
    at += 17 + total;
  }
  return Uint8Array.from([0xff, DHT, (written.length + 2) >> 8, (written.length + 2) & 0xff, ...written]);
}

// An optimised DC table codes only the differences its picture has, and a cut
// brings new ones: a row's first block now follows a block far from the one
// before it. The categories it lacks are given codes in the room that the
// all-ones code leaves after its longest codes, so every code it had stays as
// it was and the blocks whose difference is unchanged are written bit for bit.
function withEveryCategory(counts: Uint8Array, values: Uint8Array): [Uint8Array, Uint8Array] {
  const missing = Array.from({ length: 12 }, (_, category) => category).filter((category) => !values.includes(category));
  if (missing.length === 0) return [counts, values];
  let longest = 16;
  while (longest > 0 && counts[longest - 1] === 0) longest--;
  let next = 0;
  for (let length = 1; length <= longest; length++) next = (next << 1) + counts[length - 1]!;
  const room = (1 << longest) - next;
  const added = longest + Math.ceil(Math.log2(missing.length + 1));
  // Unchanged where there is no room: a cut that needs a missing category is then refused.
  if (longest === 0 || room < 1 || added > 16) return [counts, values];
  const grown = Uint8Array.from(counts);
  grown[added - 1]! += missing.length;
  return [grown, Uint8Array.from([...values, ...missing])];
}

function readScan(
  body: Uint8Array,
  frame: Frame,
  dcTables: Map<number, HuffmanTable>,
  acTables: Map<number, HuffmanTable>,
): Component[] | null {
  const count = body[0]!;
  // One scan holding every component; a picture in several sequential scans is not cut.
  if (count !== frame.components.length || body.length < 4 + 2 * count) return null;
  const scan: Component[] = [];
  for (let i = 0; i < count; i++) {
    const own = frame.components.find((c) => c.id === body[1 + 2 * i]);
    const dc = dcTables.get(body[2 + 2 * i]! >> 4);
    const ac = acTables.get(body[2 + 2 * i]! & 15);
    if (!own || !dc || !ac || scan.some((c) => c.id === own.id)) return null;
    scan.push({ ...own, dc, ac });
  }
  const [start, stop, approximation] = [body[1 + 2 * count]!, body[2 + 2 * count]!, body[3 + 2 * count]!];
  if (start !== 0 || stop !== 63 || approximation !== 0) return null;
  return scan;
}
