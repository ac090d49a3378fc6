import { bytesJoined } from "../../model/bytes-joined";
import { Tokens, type Token } from "../content/content-tokens";

// Rewrites a content stream so that no line of text depends on the leading:
// `T*` becomes `0 -leading Td`, `string '` becomes `0 -leading Td string Tj`
// and `aw ac string "` becomes `aw Tw ac Tc 0 -leading Td string Tj`, with
// the leading tracked as `TL`, `TD`, `q` and `Q` set it. What is drawn is
// the same, to the last digit; everything else is kept byte for byte,
// inline pictures included.
//
// The library's redaction gets these moves wrong: it writes each `Td` it
// keeps as `TD` (which sets the leading too), and drops the move of a `'`
// whose string it takes out, so every later line of such a block lands
// elsewhere. Ghostscript sets every block of lines this way.

/** What the leading is where a stream starts; a page's content starts at 0. */
export interface LineState {
  leading: number;
}

/**
 * What to draw instead of the inline picture between `start` (its BI) and
 * `end` (after its EI); null to keep it as it is.
 */
export type InlinePictureRewrite = (start: number, end: number) => string | null;

/**
 * `content` with its line moves explicit (and its inline pictures as
 * `inlinePicture` gives them), and the leading where it ends; null content
 * when nothing changed.
 */
export function explicitLineMoves(
  content: Uint8Array,
  start: LineState = { leading: 0 },
  inlinePicture?: InlinePictureRewrite,
): { content: Uint8Array | null; end: LineState } {
  // Most content (all that TeX writes) has none of these: reading it token
  // by token would cost more than the redaction that follows.
  if (!mayNeedRewrite(content, inlinePicture !== undefined)) return { content: null, end: start };
  const parts: Uint8Array[] = [];
  const saved: number[] = [];
  let leading = start.leading;
  let copiedTo = 0;
  let operands: Token[] = [];
  const encoder = new TextEncoder();
  // A string operand is copied as bytes: it may hold any.
  const replace = (from: number, to: number, ...pieces: (string | Token)[]) => {
    parts.push(content.subarray(copiedTo, from));
    for (const piece of pieces) parts.push(typeof piece === "string" ? encoder.encode(piece) : content.subarray(piece.start, piece.end));
    copiedTo = to;
  };
  const down = () => `0 ${numberText(-leading)} Td`;
  const tokens = new Tokens(content);
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    if (token.kind !== "operator") {
      operands.push(token);
      continue;
    }
    const numbers = operands.map((operand) => (operand.kind === "number" ? Number(operand.text) : NaN));
    switch (token.text) {
      case "q":
        saved.push(leading);
        break;
      case "Q":
        leading = saved.pop() ?? leading;
        break;
      case "TL":
        if (numbers.length === 1 && Number.isFinite(numbers[0])) leading = numbers[0]!;
        break;
      case "TD":
        if (numbers.length === 2 && Number.isFinite(numbers[1])) leading = -numbers[1]!;
        break;
      case "T*":
        if (operands.length === 0) replace(token.start, token.end, down());
        break;
      case "'":
        if (operands.length === 1) replace(operands[0]!.start, token.end, `${down()} `, operands[0]!, " Tj");
        break;
      case '"':
        if (operands.length === 3 && numbers.slice(0, 2).every(Number.isFinite)) {
          const [aw, ac, string] = operands as [Token, Token, Token];
          replace(aw.start, token.end, `${aw.text} Tw ${ac.text} Tc ${down()} `, string, " Tj");
        }
        break;
      case "BI": {
        // Stepped over whole: the picture's data can hold anything.
        tokens.skipInlineImage();
        const instead = inlinePicture?.(token.start, tokens.position) ?? null;
        if (instead !== null) replace(token.start, tokens.position, ` ${instead} `);
        break;
      }
    }
    operands = [];
  }
  const end = { leading };
  if (parts.length === 0) return { content: null, end };
  parts.push(content.subarray(copiedTo));
  return { content: bytesJoined(parts), end };
}

// Whether `content` holds the bytes of T*, ', ", TL or TD (or BI, when
// inline pictures are rewritten); strings may hold them too, which costs
// only the reading.
function mayNeedRewrite(content: Uint8Array, pictures: boolean): boolean {
  for (let at = 0; at < content.length; at++) {
    const byte = content[at]!;
    if (byte === 0x27 || byte === 0x22) return true;
    const next = content[at + 1];
    if (byte === 0x54 /* T */ && (next === 0x2a /* * */ || next === 0x4c /* L */ || next === 0x44 /* D */)) return true;
    if (pictures && byte === 0x42 /* B */ && next === 0x49 /* I */) return true;
  }
  return false;
}

// A number as content streams write it, exactly as JavaScript holds it
// where it can be (no exponents).
function numberText(value: number): string {
  if (value === 0) return "0";
  const text = String(value);
  return /e/i.test(text) ? value.toFixed(12).replace(/\.?0+$/, "") : text;
}
