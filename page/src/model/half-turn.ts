// A half of a scanned sheet drawn turned back by the angle it was scanned
// at, about its own centre: the transformation added around its content,
// and where it takes a point of the half.

/** A PDF matrix [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f. */
export type TurnMatrix = [number, number, number, number, number, number];

// Written to this many places: a thousandth of a point over a page.
const PLACES = 6;

/**
 * The matrix, in the page's own space (y upwards), that draws content
 * turned clockwise by `degrees` as shown straight again: turned back
 * anticlockwise about (cx, cy). A page's rotation and its unit turn and
 * scale its space as a whole, so the turn is the same in it.
 */
export function straighteningTurn(degrees: number, cx: number, cy: number): TurnMatrix {
  const angle = (degrees * Math.PI) / 180;
  const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
  return [cos, sin, -sin, cos, cx - cos * cx + sin * cy, cy - sin * cx - cos * cy];
}

/** The content stream that starts the turn: saves the state and sets the matrix. */
export function turnOpening(matrix: TurnMatrix): string {
  return `q ${matrix.map((value) => Number(value.toFixed(PLACES)) + 0).join(" ")} cm\n`;
}

/** The content stream that ends it. */
export const TURN_CLOSING = "\nQ";

export function turnedPoint([a, b, c, d, e, f]: TurnMatrix, x: number, y: number): [number, number] {
  return [a * x + c * y + e, b * x + d * y + f];
}

/** The box holding the rectangle [x0 y0 x1 y1] once turned. */
export function turnedBounds(matrix: TurnMatrix, [x0, y0, x1, y1]: readonly number[]): [number, number, number, number] {
  const corners = [turnedPoint(matrix, x0!, y0!), turnedPoint(matrix, x1!, y0!), turnedPoint(matrix, x0!, y1!), turnedPoint(matrix, x1!, y1!)];
  const xs = corners.map(([x]) => x);
  const ys = corners.map(([, y]) => y);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

/**
 * The same turn in the space of the page as shown (y downwards), about the
 * centre of `box` there: for drawing a half's preview as its page draws it.
 */
export function shownTurn(degrees: number, [x0, y0, x1, y1]: readonly number[]): TurnMatrix {
  const angle = (degrees * Math.PI) / 180;
  const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
  const [cx, cy] = [(x0! + x1!) / 2, (y0! + y1!) / 2];
  return [cos, -sin, sin, cos, cx - cos * cx - sin * cy, cy + sin * cx - cos * cy];
}
