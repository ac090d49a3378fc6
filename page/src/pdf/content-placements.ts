// Where a content stream draws its XObjects: for every `Do`, the name it
// draws, the transformation in force (what `q`, `Q` and `cm` made of the
// starting one) and where in the stream the name and the operator stand, so
// that the drawing can be changed or taken out by rewriting those bytes alone.
//
// Only the operators that change the transformation are followed; inline
// images are stepped over whole, since their data can hold anything.

export type Matrix = [number, number, number, number, number, number];

export interface Placement {
  /** The XObject's name in the resources, without the slash. */
  name: string;
  /** Its unit square to the stream's starting space. */
  matrix: Matrix;
  /** The bytes from the name's slash to the end of `Do`. */
  start: number;
  end: number;
}

const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

export function placementsIn(content: Uint8Array): Placement[] {
  const placements: Placement[] = [];
  const saved: Matrix[] = [];
  let matrix = IDENTITY;
  let operands: Token[] = [];
  const tokens = new Tokens(content);
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    if (token.kind !== "operator") {
      operands.push(token);
      continue;
    }
    switch (token.text) {
      case "q":
        saved.push(matrix);
        break;
      case "Q":
        matrix = saved.pop() ?? matrix;
        break;
      case "cm": {
        const values = operands.slice(-6).map((operand) => (operand.kind === "number" ? Number(operand.text) : NaN));
        if (values.length === 6 && values.every(Number.isFinite)) matrix = concat(values as Matrix, matrix);
        break;
      }
      case "Do": {
        const name = operands.at(-1);
        if (name?.kind === "name") placements.push({ name: name.text, matrix, start: name.start, end: token.end });
        break;
      }
      case "BI":
        tokens.skipInlineImage();
        break;
    }
    operands = [];
  }
  return placements;
}

// `first` applied, then `second`, as PDF writes matrices (row vectors).
export function concat(first: Matrix, second: Matrix): Matrix {
  const [a, b, c, d, e, f] = first;
  const [A, B, C, D, E, F] = second;
  return [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F];
}

interface Token {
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

class Tokens {
  private at = 0;
  constructor(private readonly bytes: Uint8Array) {}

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
