import { Tokens, type Token } from "../content/content-tokens";
import { concat, type Matrix } from "../content/content-placements";
import type { FontMetrics } from "../content/font-metrics";
import { ContentEdits } from "./content-edits";
import { hexString, stringBytes } from "./content-strings";
import { intersection, type Rect } from "./rects";
import { advanceOf, movedBack, NotPlaceable, placeGlyphs, START_TEXT, type InkAt, type TextParams } from "./text-placing";

// Takes out of a content stream the glyphs and paths that draw nothing in a
// part of the page, by their position, and copies everything else byte for
// byte. The text state is followed as a reader follows it (text-placing.ts):
// a string that loses glyphs is written again as a TJ array, the glyphs
// kept as they were and a number in place of each run taken out, which
// moves the text on as far as the run did; a string that loses none is
// left as it is, and so is every operator that shows nothing.
//
// A path goes when its bounds (widened by its stroke) lie wholly outside;
// one that clips stays, and so does one across the part's edge, which the
// crop box clips. Forms are handed to the caller where they are drawn.
// Pictures and shadings are not judged here.
//
// What cannot be followed exactly makes the whole stream unfilterable
// (NotPlaceable): a font that cannot be read, a font set by a graphics state
// dictionary, text taken out at a zero font size or scaling.

export { NotPlaceable } from "./text-placing";

export interface PositionSetting {
  /** The stream's space to the page's. */
  toPage: Matrix;
  /** What is kept, on the page. */
  area: Rect;
  /** The font named in the resources; null where it cannot be read. */
  font(name: string): FontMetrics | null;
  /** The line width, miter limit and font a graphics state dictionary sets (null: none it says). */
  graphicsState(name: string): { lineWidth: number | null; miterLimit: number | null; setsFont: boolean };
  /** The name to draw instead of the form drawn as `name` with `toPage` and the text state `text`; null to keep it. */
  form(name: string, toPage: Matrix, text: TextParams): string | null;
  inkAt: InkAt;
}

interface State {
  ctm: Matrix;
  text: TextParams;
  lineWidth: number;
  miterLimit: number;
}

const PATH_NUMBERS = new Map([["m", 2], ["l", 2], ["c", 6], ["v", 4], ["y", 4], ["re", 4]]);
const STROKING = new Set(["S", "s", "B", "B*", "b", "b*"]);
const PAINTING = new Set([...STROKING, "f", "F", "f*", "n"]);
// Operators that set what later drawing uses and draw nothing themselves.
const SETTING_ONLY = new Set(
  "q Q cm w J j M d ri i gs CS cs SC SCN sc scn G g RG rg K k BT ET Tc Tw Tz TL Tf Tr Ts Td TD Tm T* m l c v y h re W W*".split(" "),
);
const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];
// A hairline is a pixel wide at any scale: taken as 2 points.
const THINNEST_STROKE = 2;

/** `content` without what draws nothing in the setting's area; null when nothing goes. */
export function positionFiltered(content: Uint8Array, setting: PositionSetting, start: TextParams = START_TEXT): Uint8Array | null {
  const edits = new ContentEdits();
  const saved: State[] = [];
  let state: State = { ctm: IDENTITY, text: { ...start }, lineWidth: 1, miterLimit: 10 };
  let tm: Matrix = IDENTITY;
  let tlm: Matrix = IDENTITY;
  let path: { start: number; bounds: Rect | null; clips: boolean } | null = null;
  const operands: Token[] = [];
  const setText = (change: Partial<TextParams>) => (state.text = { ...state.text, ...change });
  // The transformation to the page, made again once the transformation changes.
  let toPage: { ctm: Matrix; matrix: Matrix } | null = null;
  const lineTo = (x: number, y: number) => {
    if (toPage?.ctm !== state.ctm) toPage = { ctm: state.ctm, matrix: concat(state.ctm, setting.toPage) };
    const [px, py] = point(x, y, toPage.matrix);
    const bounds = path!.bounds;
    path!.bounds = bounds ? [Math.min(bounds[0], px), Math.min(bounds[1], py), Math.max(bounds[2], px), Math.max(bounds[3], py)] : [px, py, px, py];
  };
  const moveLine = (tx: number, ty: number) => {
    tlm = concat([1, 0, 0, 1, tx, ty], tlm);
    tm = tlm;
  };
  const tokens = new Tokens(content);
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    if (token.kind !== "operator") {
      operands.push(token);
      continue;
    }
    const op = token.text;
    // Read only by the operators that take numbers.
    let read: number[] | null = null;
    const numbers = () => (read ??= operands.map((operand) => (operand.kind === "number" ? Number(operand.text) : NaN)));
    const all = (count: number) => operands.length === count && numbers().every(Number.isFinite);
    if (PATH_NUMBERS.has(op) || op === "h") {
      path ??= { start: operands[0]?.start ?? token.start, bounds: null, clips: false };
      if (op === "re" && all(4)) {
        const [x, y, w, h] = numbers() as [number, number, number, number];
        for (const [px, py] of [[x, y], [x + w, y], [x, y + h], [x + w, y + h]] as const) lineTo(px, py);
      } else if (op !== "h" && all(PATH_NUMBERS.get(op)!)) {
        for (let i = 0; i < numbers().length; i += 2) lineTo(numbers()[i]!, numbers()[i + 1]!);
      } else if (op !== "h") path.clips = true;
    } else if (op === "W" || op === "W*") {
      if (path) path.clips = true;
    } else if (PAINTING.has(op)) {
      if (path && !path.clips && op !== "n" && path.bounds && unseenPath(path.bounds, op, state, setting)) {
        edits.replace(path.start, token.end, "");
      } else if (op !== "n") edits.drawn();
      path = null;
    } else {
      switch (op) {
        case "q":
          saved.push(state);
          state = { ...state };
          edits.open(token.start);
          break;
        case "Q":
          state = saved.pop() ?? state;
          edits.close(token.end);
          break;
        case "cm":
          if (all(6)) state.ctm = concat(numbers() as Matrix, state.ctm);
          break;
        case "w":
          if (all(1)) state.lineWidth = numbers()[0]!;
          break;
        case "M":
          if (all(1)) state.miterLimit = numbers()[0]!;
          break;
        case "gs": {
          const name = operands[0];
          if (name?.kind !== "name") break;
          const set = setting.graphicsState(name.text);
          if (set.setsFont) throw new NotPlaceable("a font set by a graphics state");
          if (set.lineWidth !== null) state.lineWidth = set.lineWidth;
          if (set.miterLimit !== null) state.miterLimit = set.miterLimit;
          break;
        }
        case "BT":
          tm = tlm = IDENTITY;
          edits.beginText(token.start, token.end);
          break;
        case "ET":
          edits.endText(token.start, token.end);
          break;
        case "Tc":
          if (all(1)) setText({ charSpace: numbers()[0]! });
          break;
        case "Tw":
          if (all(1)) setText({ wordSpace: numbers()[0]! });
          break;
        case "Tz":
          if (all(1)) setText({ scale: numbers()[0]! / 100 });
          break;
        case "TL":
          if (all(1)) setText({ leading: numbers()[0]! });
          break;
        case "Ts":
          if (all(1)) setText({ rise: numbers()[0]! });
          break;
        case "Tr":
          if (all(1)) setText({ render: numbers()[0]! });
          break;
        case "Tf":
          if (operands.length === 2 && operands[0]!.kind === "name" && Number.isFinite(numbers()[1])) {
            setText({ font: setting.font(operands[0]!.text), size: numbers()[1]! });
          }
          break;
        case "Td":
        case "TD":
          if (all(2)) {
            if (op === "TD") setText({ leading: -numbers()[1]! });
            moveLine(numbers()[0]!, numbers()[1]!);
            edits.moved(operands[0]!.start, token.end, op === "TD" ? `${negated(operands[1]!.text)} TL` : "");
          } else edits.drawn();
          break;
        case "Tm":
          if (all(6)) {
            tm = tlm = numbers() as Matrix;
            edits.moved(operands[0]!.start, token.end);
          } else edits.drawn();
          break;
        case "T*":
          moveLine(0, -state.text.leading);
          edits.moved(operands[0]?.start ?? token.start, token.end);
          break;
        case "Tj":
        case "TJ":
        case "'":
        case '"': {
          let prefix = "";
          // What stays of it in a text object that shows nothing: the spacings a " sets.
          let bare = "";
          let shown = operands;
          if (op === '"') {
            if (operands.length !== 3 || !Number.isFinite(numbers()[0]) || !Number.isFinite(numbers()[1])) break;
            setText({ wordSpace: numbers()[0]!, charSpace: numbers()[1]! });
            prefix = `${operands[0]!.text} Tw ${operands[1]!.text} Tc `;
            bare = prefix.trimEnd();
            shown = operands.slice(2);
          }
          if (op === "'" || op === '"') {
            moveLine(0, -state.text.leading);
            prefix += "T* ";
            edits.matrixSet();
          }
          const shownAt = op === "TJ" ? shown.findIndex((operand) => content[operand.start] === 0x5b /* [ */) : 0;
          if (shown.length === 0 || shownAt < 0) {
            edits.drawn();
            break;
          }
          const result = shownText(content, shown.slice(shownAt), state, tm, setting);
          tm = result.tm;
          if (result.text === null) edits.shownAsItWas();
          else edits.shown(operands[0]!.start, token.end, `${prefix}${result.text.full}`, `${prefix}${result.text.short}`.trimEnd(), result.text.draws, bare);
          break;
        }
        case "BI":
          tokens.skipInlineImage();
          break;
        case "Do": {
          const name = operands[0];
          if (name?.kind !== "name") break;
          const instead = setting.form(name.text, concat(state.ctm, setting.toPage), state.text);
          if (instead !== null) edits.replace(name.start, name.end, `/${instead}`);
          break;
        }
      }
      if (!SETTING_ONLY.has(op) && op !== "Tj" && op !== "TJ" && op !== "'" && op !== '"') edits.drawn();
    }
    // Emptied for the next operator: nothing keeps the operands of the last.
    operands.length = 0;
  }
  return edits.applied(content);
}

// A show operator's strings (a TJ array's from its bracket on) placed and
// judged: the TJ array to show instead, or null when every glyph stays.
function shownText(content: Uint8Array, shown: Token[], state: State, tm: Matrix, setting: PositionSetting): { tm: Matrix; text: Shown | null } {
  const text = state.text;
  const toPage = concat(state.ctm, setting.toPage);
  // Text that clips (render modes 4 to 7) is kept whole: what it leaves of the clip is not followed.
  const judging = text.render < 4;
  const strings: { bytes: Uint8Array; kept: boolean[] | null }[] = [];
  const pieces: (Uint8Array | number)[] = [];
  let anyGone = false;
  for (const operand of shown) {
    const first = content[operand.start];
    if (operand.kind === "number") {
      const number = Number(operand.text);
      tm = movedBack(tm, number, text);
      pieces.push(number);
      continue;
    }
    if (first !== 0x28 && first !== 0x3c) continue;
    const bytes = stringBytes(content, operand.start, operand.end);
    if (bytes === null) continue;
    const placing = placeGlyphs(bytes, text, tm, toPage, setting.area, setting.inkAt, judging);
    tm = placing.tm;
    anyGone ||= placing.kept !== null;
    strings.push({ bytes, kept: placing.kept });
    pieces.push(bytes);
  }
  if (!anyGone) return { tm, text: null };
  // Written again: each string's glyphs kept, a number for each run taken out.
  const step = text.font!.codeBytes;
  const written: (Uint8Array | number)[] = [];
  let string = 0;
  for (const piece of pieces) {
    if (typeof piece === "number") {
      written.push(piece);
      continue;
    }
    const { bytes, kept } = strings[string++]!;
    if (kept === null) {
      written.push(bytes);
      continue;
    }
    for (let i = 0, n = 0; i < bytes.length; i += step, n++) {
      if (kept[n]) written.push(bytes.subarray(i, i + step));
      else {
        const advance = advanceOf(step === 1 ? bytes[i]! : bytes[i]! * 256 + bytes[i + 1]!, text);
        if (!Number.isFinite(advance)) throw new NotPlaceable("text taken out at a zero size");
        written.push(-advance);
      }
    }
  }
  return { tm, text: tjArray(written) };
}

interface Shown {
  full: string;
  /** Without the move after the last glyph kept, which counts for nothing where the text matrix is set anew. */
  short: string;
  draws: boolean;
}

// Neighbouring strings joined, neighbouring numbers summed.
function tjArray(pieces: (Uint8Array | number)[]): Shown {
  const parts: string[] = [];
  let bytes: number[] = [];
  let number = 0;
  let draws = false;
  for (const piece of pieces) {
    if (typeof piece === "number") {
      if (bytes.length > 0) parts.push(hexString(Uint8Array.from(bytes)));
      bytes = [];
      number += piece;
    } else {
      if (number !== 0) parts.push(numberText(number));
      number = 0;
      bytes.push(...piece);
      draws ||= piece.length > 0;
    }
  }
  if (bytes.length > 0) parts.push(hexString(Uint8Array.from(bytes)));
  const short = parts.length === 0 ? "" : `[${parts.join(" ")}] TJ`;
  if (number !== 0) parts.push(numberText(number));
  return { full: `[${parts.join(" ")}] TJ`, short, draws };
}

function unseenPath(bounds: Rect, op: string, state: State, setting: PositionSetting): boolean {
  let reach = 0;
  if (STROKING.has(op)) {
    const [a, b, c, d] = concat(state.ctm, setting.toPage);
    const width = Math.max(Math.abs(state.lineWidth) * Math.sqrt(a * a + b * b + c * c + d * d), THINNEST_STROKE);
    // A miter join reaches out half the width times the limit.
    reach = (width / 2) * Math.max(state.miterLimit, Math.SQRT2);
  }
  return intersection([bounds[0] - reach, bounds[1] - reach, bounds[2] + reach, bounds[3] + reach], setting.area) === null;
}

function point(x: number, y: number, [a, b, c, d, e, f]: Matrix): [number, number] {
  return [a * x + c * y + e, b * x + d * y + f];
}

// A number token's text negated, digit for digit.
function negated(text: string): string {
  if (text.startsWith("-")) return text.slice(1);
  return text.startsWith("+") ? `-${text.slice(1)}` : `-${text}`;
}

// Thousandths of a font size, to a millionth: a run taken out moves what
// follows by less than a billionth of a point more than it did.
function numberText(value: number): string {
  const text = value.toFixed(6).replace(/\.?0+$/, "");
  return text === "-0" ? "0" : text;
}
