// Huffman tables of a sequential JPEG, read and written just far enough to find
// where each block's coded bits end and to code a DC difference again. The bits
// are those of the scan with its byte stuffing and restart markers taken out.

/** Bits looked up at once; longer codes take the slow road, and are rare. */
const LOOK = 10;
/** What takes the LOOK bits from 16 peeked. */
export const LOOK_SHIFT = 16 - LOOK;

export interface HuffmanTable {
  /** By the next LOOK bits: (code length << 8) | symbol, 0 where a longer code starts. */
  look: Int32Array;
  /** As `look`, with the symbol's magnitude bits counted in the length (AC: skipped, never read). */
  lookSkipping: Int32Array;
  /** Canonical decoding of longer codes, by length 1..16: largest code, its first value's index, the first code. */
  maxCode: Int32Array;
  valueIndex: Int32Array;
  minCode: Int32Array;
  values: Uint8Array;
  /** Code and length by symbol, length 0 where the table has no code for it. */
  codes: Int32Array;
  lengths: Uint8Array;
}

/** The table from a DHT's 16 counts and values; null when the counts make no prefix code. */
export function huffmanTable(counts: Uint8Array, values: Uint8Array): HuffmanTable | null {
  const look = new Int32Array(1 << LOOK);
  const lookSkipping = new Int32Array(1 << LOOK);
  const maxCode = new Int32Array(18).fill(-1);
  const valueIndex = new Int32Array(17);
  const minCode = new Int32Array(17);
  const codes = new Int32Array(256);
  const lengths = new Uint8Array(256);
  let code = 0;
  let index = 0;
  for (let length = 1; length <= 16; length++) {
    const count = counts[length - 1]!;
    valueIndex[length] = index;
    minCode[length] = code;
    for (let i = 0; i < count; i++, index++, code++) {
      const symbol = values[index]!;
      codes[symbol] = code;
      lengths[symbol] = length;
      if (length <= LOOK) {
        const shift = LOOK - length;
        const first = code << shift;
        look.fill((length << 8) | symbol, first, first + (1 << shift));
        lookSkipping.fill(((length + (symbol & 15)) << 8) | symbol, first, first + (1 << shift));
      }
    }
    if (count > 0) maxCode[length] = code - 1;
    if (code > 1 << length) return null;
    code <<= 1;
  }
  return { look, lookSkipping, maxCode, valueIndex, minCode, values, codes, lengths };
}

/** The 16 bits from bit `at` of `bits` (which ends in at least 3 spare bytes). */
export function peek16(bits: Uint8Array, at: number): number {
  const byte = at >>> 3;
  return (((bits[byte]! << 16) | (bits[byte + 1]! << 8) | bits[byte + 2]!) >>> (8 - (at & 7))) & 0xffff;
}

/**
 * The code at bit `at` by `look` (or its slow road): (length << 8) | symbol,
 * with the length as that look-up counts it; -1 where no code of the table fits.
 */
export function decodeAt(table: HuffmanTable, look: Int32Array, bits: Uint8Array, at: number): number {
  const next = peek16(bits, at);
  const found = look[next >>> (16 - LOOK)]!;
  if (found !== 0) return found;
  for (let length = LOOK + 1; length <= 16; length++) {
    const code = next >>> (16 - length);
    if (code <= table.maxCode[length]!) {
      const symbol = table.values[table.valueIndex[length]! + code - table.minCode[length]!]!;
      const counted = look === table.lookSkipping ? length + (symbol & 15) : length;
      return (counted << 8) | symbol;
    }
  }
  return -1;
}

/** Entropy-coded bytes written a few bits at a time, 0xFF stuffed as the scan needs. */
export class StuffingBitWriter {
  bytes: Uint8Array;
  length = 0;
  private held = 0;
  private heldBits = 0;

  constructor(capacity: number) {
    this.bytes = new Uint8Array(capacity);
  }

  /** Room for `bits` more bits, stuffed at worst. */
  reserve(bits: number): void {
    const needed = this.length + (bits >>> 2) + 16;
    if (needed <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(needed, Math.ceil(this.bytes.length * 1.5)));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
  }

  /** The low `count` (at most 24) bits of `value`, which has no higher bits set. */
  write(value: number, count: number): void {
    let held = (this.held << count) | value;
    let heldBits = this.heldBits + count;
    const bytes = this.bytes;
    let length = this.length;
    while (heldBits >= 8) {
      heldBits -= 8;
      const byte = (held >>> heldBits) & 0xff;
      bytes[length++] = byte;
      if (byte === 0xff) bytes[length++] = 0;
    }
    this.held = held & ((1 << heldBits) - 1);
    this.heldBits = heldBits;
    this.length = length;
  }

  /** Bits `from` up to `to` of `bits` as they are. */
  copy(bits: Uint8Array, from: number, to: number): void {
    let at = from;
    if (this.heldBits > 0 && at < to) {
      const count = Math.min(8 - this.heldBits, to - at);
      this.write(peek16(bits, at) >>> (16 - count), count);
      at += count;
    }
    if (this.heldBits === 0) {
      // Whole bytes now land on whole bytes: each is two source bytes shifted.
      const bytes = this.bytes;
      let length = this.length;
      const shift = at & 7;
      let byte = at >>> 3;
      const wholeBytes = (to - at) >>> 3;
      for (let i = 0; i < wholeBytes; i++, byte++) {
        const value = ((bits[byte]! << shift) | (bits[byte + 1]! >>> (8 - shift))) & 0xff;
        bytes[length++] = value;
        if (value === 0xff) bytes[length++] = 0;
      }
      this.length = length;
      at += wholeBytes << 3;
    }
    if (at < to) this.write(peek16(bits, at) >>> (16 - (to - at)), to - at);
  }

  /** Pads the last byte with 1 bits, as the scan's end wants. */
  finish(): void {
    if (this.heldBits > 0) this.write((1 << (8 - this.heldBits)) - 1, 8 - this.heldBits);
  }
}
