import { Tokens, type Token } from "./content-tokens";

// Where a content stream draws its XObjects, shadings and inline images:
// for every `Do`, `sh` and `BI`, the name it draws, the transformation in force (what `q`, `Q`
// and `cm` made of the starting one), the bounds of the clipping paths in
// force, and where in the stream the name and the operator stand, so that the
// drawing can be changed or taken out by rewriting those bytes alone.
//
// Only the operators that change the transformation or the clip are
// followed, and a clipping path counts by its bounds; inline images are
// stepped over whole, since their data can hold anything.

export type Matrix = [number, number, number, number, number, number];
export type Rect = [number, number, number, number];

export interface Placement {
  /** An inline image (BI) has no name, and its bytes run to the end of its EI. */
  operator: "Do" | "sh" | "BI";
  /** The XObject's or shading's name in the resources, without the slash. */
  name: string;
  /** The unit square of a picture, the space of a shading, to the stream's starting space. */
  matrix: Matrix;
  /** What the clipping paths leave, in the stream's starting space; null where nothing clips. */
  clip: Rect | null;
  /** The bytes from the name's slash to the end of the operator. */
  start: number;
  end: number;
}

interface State {
  matrix: Matrix;
  clip: Rect | null;
}

const PATH_NUMBERS = new Map([["m", 2], ["l", 2], ["c", 6], ["v", 4], ["y", 4], ["re", 4]]);
const PAINTING = new Set(["S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"]);

const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

export function placementsIn(content: Uint8Array): Placement[] {
  const placements: Placement[] = [];
  const saved: State[] = [];
  let state: State = { matrix: IDENTITY, clip: null };
  let path: Rect | null = null;
  let clipping = false;
  let operands: Token[] = [];
  const tokens = new Tokens(content);
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    if (token.kind !== "operator") {
      operands.push(token);
      continue;
    }
    const op = token.text;
    const numbers = (count: number) => {
      const values = operands.slice(-count).map((operand) => (operand.kind === "number" ? Number(operand.text) : NaN));
      return values.length === count && values.every(Number.isFinite) ? values : null;
    };
    if (PATH_NUMBERS.has(op)) {
      const values = numbers(PATH_NUMBERS.get(op)!);
      if (values) {
        const [x, y, w, h] = values as [number, number, number, number];
        // A rectangle by its four corners, since the transformation may turn it.
        const points = op === "re" ? [x, y, x + w, y, x, y + h, x + w, y + h] : values;
        for (let i = 0; i < points.length; i += 2) path = grow(path, transform(points[i]!, points[i + 1]!, state.matrix));
      }
    } else if (op === "W" || op === "W*") {
      clipping = true;
    } else if (PAINTING.has(op)) {
      // A clipping path that is empty, or that was not understood, clips everything or nothing: keep all.
      if (clipping && path) state = { ...state, clip: state.clip ? meet(state.clip, path) : path };
      path = null;
      clipping = false;
    } else if (op === "q") {
      saved.push(state);
    } else if (op === "Q") {
      state = saved.pop() ?? state;
    } else if (op === "cm") {
      const values = numbers(6);
      if (values) state = { ...state, matrix: concat(values as Matrix, state.matrix) };
    } else if (op === "Do" || op === "sh") {
      const name = operands.at(-1);
      if (name?.kind === "name") placements.push({ operator: op, name: name.text, ...state, start: name.start, end: token.end });
    } else if (op === "BI") {
      tokens.skipInlineImage();
      placements.push({ operator: "BI", name: "", ...state, start: token.start, end: tokens.position });
    }
    operands = [];
  }
  return placements;
}

// Operators that neither paint nor draw text: the transformation, the
// graphics state and its parameters, marked content.
const NOT_PAINTING = new Set(["q", "Q", "cm", "gs", "w", "J", "j", "M", "d", "ri", "i", "BMC", "BDC", "EMC", "MP", "DP"]);

/**
 * The names of the XObjects a content stream draws when that is all it
 * draws (no text, path, shading or inline image); null when it draws more.
 */
export function onlyXObjectsIn(content: Uint8Array): Set<string> | null {
  const names = new Set<string>();
  let last: Token | null = null;
  const tokens = new Tokens(content);
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    if (token.kind === "operator") {
      if (token.text === "Do" && last?.kind === "name") names.add(last.text);
      else if (!NOT_PAINTING.has(token.text)) return null;
    }
    last = token;
  }
  return names;
}

function transform(x: number, y: number, [a, b, c, d, e, f]: Matrix): [number, number] {
  return [a * x + c * y + e, b * x + d * y + f];
}

function grow(rect: Rect | null, [x, y]: [number, number]): Rect {
  return rect ? [Math.min(rect[0], x), Math.min(rect[1], y), Math.max(rect[2], x), Math.max(rect[3], y)] : [x, y, x, y];
}

// Where two clips meet; an empty meeting is a point, which clips everything.
function meet(a: Rect, b: Rect): Rect {
  const x0 = Math.max(a[0], b[0]);
  const y0 = Math.max(a[1], b[1]);
  return [x0, y0, Math.max(x0, Math.min(a[2], b[2])), Math.max(y0, Math.min(a[3], b[3]))];
}

// `first` applied, then `second`, as PDF writes matrices (row vectors).
export function concat(first: Matrix, second: Matrix): Matrix {
  const [a, b, c, d, e, f] = first;
  const [A, B, C, D, E, F] = second;
  return [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F];
}
