// Cuts a JPEG picture to a rectangle without decoding it to pixels: the
// blocks kept are copied as they were coded, so what stays is the original's,
// bit for bit.
//
// A block's coded bits do not depend on where it lies, except its DC value,
// which is coded as the difference from the block before it of the same
// component. So the scan is walked symbol by symbol to find where each block's
// bits end (no dequantising, no inverse DCT); a kept block whose predecessor
// changes (in a kept row's first MCU) has its DC difference coded again with the
// same table, and every other kept bit is copied as it was. The cut has no
// restart markers: the differences run on across what were restart intervals.
import type { CroppedJpeg, PixelRect } from "../model/jpeg-picture";
import { huffmanTable, StuffingBitWriter, type HuffmanTable } from "./jpeg-huffman";
import { blockTable, type BlockTable, type ScanLayout } from "./jpeg-scan-walk";

export type { CroppedJpeg, PixelRect } from "../model/jpeg-picture";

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
  const interleaved = frame.components.length > 1;
  const hMax = Math.max(...frame.components.map((c) => c.h));
  const vMax = Math.max(...frame.components.map((c) => c.v));
  const mcuWidth = interleaved ? 8 * hMax : 8;
  const mcuHeight = interleaved ? 8 * vMax : 8;
  const mcusAcross = Math.ceil(frame.width / mcuWidth);
  const mcusDown = Math.ceil(frame.height / mcuHeight);
  const first = { x: clamp(Math.floor(x0 / mcuWidth), mcusAcross), y: clamp(Math.floor(y0 / mcuHeight), mcusDown) };
  const end = { x: clamp(Math.ceil(x1 / mcuWidth), mcusAcross), y: clamp(Math.ceil(y1 / mcuHeight), mcusDown) };
  if (end.x <= first.x || end.y <= first.y) return null;
  // Most decoders draw a subsampled picture's colour between the samples on
  // either side of a pixel: at a wanted edge that falls on an MCU's edge the
  // sample beyond it is needed too, or the edge's pixels come out a shade off.
  if (frame.components.some((c) => c.h < hMax)) {
    if (x0 === first.x * mcuWidth && first.x > 0) first.x--;
    if (x1 === end.x * mcuWidth && end.x < mcusAcross) end.x++;
  }
  if (frame.components.some((c) => c.v < vMax)) {
    if (y0 === first.y * mcuHeight && first.y > 0) first.y--;
    if (y1 === end.y * mcuHeight && end.y < mcusDown) end.y++;
  }
  const kept = {
    x0: first.x * mcuWidth,
    y0: first.y * mcuHeight,
    x1: Math.min(end.x * mcuWidth, frame.width),
    y1: Math.min(end.y * mcuHeight, frame.height),
  };
  if (first.x === 0 && first.y === 0 && end.x === mcusAcross && end.y === mcusDown) return { bytes: jpeg, kept };
  if (!frame.supported) return null;

  const layout = {
    components: scan.map(({ dc, ac, h, v }) => ({ dc, ac, blocks: interleaved ? h * v : 1 })),
    mcusAcross,
    restartInterval: header.restartInterval,
    dataAt: header.dataAt,
  };
  const blocks = blockTable(jpeg, layout, end.y);
  if (!blocks) return null;
  const headerLength = header.pieces.reduce((sum, piece) => sum + piece.length, 0);
  const writer = new StuffingBitWriter(headerLength + Math.ceil(jpeg.length * ((end.x - first.x) / mcusAcross) * 1.1) + 1024);
  const size = frame.segment;
  [size[5], size[6], size[7], size[8]] = [(kept.y1 - kept.y0) >> 8, (kept.y1 - kept.y0) & 0xff, (kept.x1 - kept.x0) >> 8, (kept.x1 - kept.x0) & 0xff];
  for (const piece of header.pieces) {
    writer.bytes.set(piece, writer.length);
    writer.length += piece.length;
  }
  if (!writeKept(blocks, layout, first, end, writer)) return null;
  writer.finish();
  writer.reserve(16);
  writer.bytes[writer.length++] = 0xff;
  writer.bytes[writer.length++] = EOI;
  return { bytes: writer.bytes.slice(0, writer.length), kept };
}

/**
 * The kept MCUs. A row's first kept MCU, and one that starts a restart
 * interval, has its blocks' DC differences coded again from their new
 * predecessors; the MCUs after it up to the next such MCU are copied as one run
 * of bits. False where a difference has no code.
 */
function writeKept(
  blocks: BlockTable,
  layout: ScanLayout,
  first: { x: number; y: number },
  end: { x: number; y: number },
  writer: StuffingBitWriter,
): boolean {
  const { bits, mcuStart, dc: dcValues, acFrom, acLength } = blocks;
  const { components, mcusAcross, restartInterval } = layout;
  const perMcu = components.reduce((sum, c) => sum + c.blocks, 0);
  const written = new Int32Array(components.length);
  const startsInterval = (mcu: number) => restartInterval > 0 && mcu % restartInterval === 0;
  for (let y = first.y; y < end.y; y++) {
    const rowStart = y * mcusAcross;
    for (let x = first.x; x < end.x; ) {
      let block = (rowStart + x) * perMcu;
      for (let c = 0; c < components.length; c++) {
        const { dc, blocks: own } = components[c]!;
        for (let b = own; b > 0; b--, block++) {
          const value = dcValues[block]!;
          const difference = value - written[c]!;
          written[c] = value;
          const magnitude = difference < 0 ? -difference : difference;
          const category = magnitude === 0 ? 0 : 32 - Math.clz32(magnitude);
          const codeLength = dc.lengths[category]!;
          if (category > 11 || codeLength === 0) return false;
          const from = acFrom[block]!;
          const length = acLength[block]!;
          writer.reserve(codeLength + category + length);
          writer.write(dc.codes[category]!, codeLength);
          if (category > 0) writer.write(difference < 0 ? difference + (1 << category) - 1 : difference, category);
          writer.copy(bits, from, from + length);
        }
      }
      let runEnd = x + 1;
      while (runEnd < end.x && !startsInterval(rowStart + runEnd)) runEnd++;
      if (runEnd > x + 1) {
        const lastBlock = (rowStart + runEnd) * perMcu - 1;
        const from = mcuStart[rowStart + x + 1]!;
        const to = acFrom[lastBlock]! + acLength[lastBlock]!;
        writer.reserve(to - from);
        writer.copy(bits, from, to);
        // The run's last block of each component is the next one's predecessor.
        let componentEnd = (rowStart + runEnd - 1) * perMcu;
        components.forEach((component, c) => {
          componentEnd += component.blocks;
          written[c] = dcValues[componentEnd - 1]!;
        });
      }
      x = runEnd;
    }
  }
  return true;
}

function clamp(value: number, most: number): number {
  return Math.min(Math.max(value, 0), most);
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
