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

const isWhite = (byte: number) => byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09 || byte === 0x0c || byte === 0x00;
const DELIMITERS = new Set([..."()<>[]{}/%"].map((c) => c.charCodeAt(0)));
const isRegular = (byte: number) => !isWhite(byte) && !DELIMITERS.has(byte);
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
      while (this.at < bytes.length && isRegular(bytes[this.at]!)) this.at++;
      const text = String.fromCharCode(...bytes.subarray(start, this.at));
      return { kind: NUMBER.test(text) ? "number" : /^(true|false|null)$/.test(text) ? "other" : "operator", text, start, end: this.at };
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
