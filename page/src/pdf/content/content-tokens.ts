// The tokens of a content stream, as its operators and operands are written:
// numbers, names (their #xx escapes decoded), operators, and everything else
// (strings, arrays, dictionaries, true, false, null) as "other". Comments are
// stepped over, and so is an inline image's data when asked, since it can
// hold anything.

export interface Token {
  kind: "number" | "name" | "operator" | "other";
  /** A name's text is decoded (#xx escapes) and has no slash. */
  text: string;
  start: number;
  end: number;
}

// Each byte's class, looked up: white space, a delimiter, or a regular byte.
const WHITE = 1;
const DELIMITER = 2;
const CLASSES = new Uint8Array(256);
for (const byte of [0x20, 0x0a, 0x0d, 0x09, 0x0c, 0x00]) CLASSES[byte] = WHITE;
for (const c of "()<>[]{}/%") CLASSES[c.charCodeAt(0)] = DELIMITER;
const isWhite = (byte: number) => CLASSES[byte] === WHITE;
const isRegular = (byte: number) => CLASSES[byte] === 0;
const DELIMITERS = { has: (byte: number) => CLASSES[byte] === DELIMITER };
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)$/;

export class Tokens {
  private at = 0;
  constructor(private readonly bytes: Uint8Array) {}

  get position(): number {
    return this.at;
  }

  next(): Token | null {
    const bytes = this.bytes;
    for (;;) {
      while (this.at < bytes.length && isWhite(bytes[this.at]!)) this.at++;
      if (this.at >= bytes.length) return null;
      if (bytes[this.at] !== 0x25 /* % */) break;
      while (this.at < bytes.length && bytes[this.at] !== 0x0a && bytes[this.at] !== 0x0d) this.at++;
    }
    const start = this.at;
    const byte = bytes[start]!;
    if (byte === 0x28 /* ( */) {
      this.skipString();
    } else if (byte === 0x2f /* / */) {
      this.at++;
      while (this.at < bytes.length && isRegular(bytes[this.at]!)) this.at++;
      const raw = String.fromCharCode(...bytes.subarray(start + 1, this.at));
      return { kind: "name", text: raw.replace(/#([0-9a-fA-F]{2})/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16))), start, end: this.at };
    } else if (byte === 0x3c /* < */ || byte === 0x3e /* > */) {
      if (bytes[start + 1] === byte) this.at += 2;
      else if (byte === 0x3c) while (this.at < bytes.length && bytes[this.at++] !== 0x3e);
      else this.at++;
    } else if (DELIMITERS.has(byte)) {
      this.at++;
    } else {
      let text = "";
      while (this.at < bytes.length && isRegular(bytes[this.at]!)) text += String.fromCharCode(bytes[this.at++]!);
      return { kind: NUMBER.test(text) ? "number" : text === "true" || text === "false" || text === "null" ? "other" : "operator", text, start, end: this.at };
    }
    return { kind: "other", text: "", start, end: this.at };
  }

  private skipString(): void {
    const bytes = this.bytes;
    let depth = 0;
    while (this.at < bytes.length) {
      const byte = bytes[this.at++]!;
      if (byte === 0x5c /* \ */) this.at++;
      else if (byte === 0x28) depth++;
      else if (byte === 0x29 && --depth === 0) return;
    }
  }

  // After BI: the image's entries up to ID, one white byte, then its data up
  // to an EI that stands alone between white bytes.
  skipInlineImage(): void {
    for (let token = this.next(); token !== null; token = this.next()) {
      if (token.kind === "operator" && token.text === "ID") break;
    }
    const bytes = this.bytes;
    for (let at = this.at + 1; at + 1 < bytes.length; at++) {
      if (
        bytes[at] === 0x45 &&
        bytes[at + 1] === 0x49 &&
        isWhite(bytes[at - 1]!) &&
        (at + 2 >= bytes.length || isWhite(bytes[at + 2]!))
      ) {
        this.at = at + 2;
        return;
      }
    }
    this.at = bytes.length;
  }
}
