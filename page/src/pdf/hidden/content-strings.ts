// The bytes of a content stream's string tokens, literal or hexadecimal,
// and strings written back.

const ESCAPES: Record<number, number> = { 0x6e: 0x0a, 0x72: 0x0d, 0x74: 0x09, 0x62: 0x08, 0x66: 0x0c };

/** The bytes a string token (its parentheses or angle brackets included) stands for; null when it is none. */
export function stringBytes(content: Uint8Array, start: number, end: number): Uint8Array | null {
  const first = content[start];
  if (first === 0x3c /* < */) return hexBytes(content.subarray(start + 1, end - 1));
  if (first !== 0x28 /* ( */) return null;
  const out: number[] = [];
  for (let at = start + 1; at < end - 1; at++) {
    let byte = content[at]!;
    if (byte === 0x0d) {
      // An end of line inside a string is a line feed, whichever it was.
      if (content[at + 1] === 0x0a) at++;
      out.push(0x0a);
      continue;
    }
    if (byte !== 0x5c /* \ */) {
      out.push(byte);
      continue;
    }
    byte = content[++at]!;
    if (byte in ESCAPES) out.push(ESCAPES[byte]!);
    else if (byte >= 0x30 && byte <= 0x37) {
      let value = byte - 0x30;
      for (let k = 0; k < 2 && content[at + 1]! >= 0x30 && content[at + 1]! <= 0x37; k++) value = value * 8 + content[++at]! - 0x30;
      out.push(value & 0xff);
    } else if (byte === 0x0d) {
      if (content[at + 1] === 0x0a) at++;
    } else if (byte !== 0x0a) out.push(byte);
  }
  return Uint8Array.from(out);
}

function hexBytes(text: Uint8Array): Uint8Array | null {
  const digits: number[] = [];
  for (const byte of text) {
    const digit = hexDigit(byte);
    if (digit >= 0) digits.push(digit);
    else if (!(byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09 || byte === 0x0c || byte === 0x00)) return null;
  }
  if (digits.length % 2 === 1) digits.push(0);
  const out = new Uint8Array(digits.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = digits[2 * i]! * 16 + digits[2 * i + 1]!;
  return out;
}

function hexDigit(byte: number): number {
  if (byte >= 0x30 && byte <= 0x39) return byte - 0x30;
  if (byte >= 0x41 && byte <= 0x46) return byte - 0x37;
  if (byte >= 0x61 && byte <= 0x66) return byte - 0x57;
  return -1;
}

/** Bytes as a hexadecimal string token. */
export function hexString(bytes: Uint8Array): string {
  let text = "<";
  for (const byte of bytes) text += byte.toString(16).padStart(2, "0");
  return `${text}>`;
}
