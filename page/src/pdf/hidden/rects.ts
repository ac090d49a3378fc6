// Rectangles as [x0, y0, x1, y1], in whatever space their user works in.

export type Rect = [number, number, number, number];

export function intersection(a: Rect, b: Rect): Rect | null {
  const rect: Rect = [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  return rect[2] > rect[0] && rect[3] > rect[1] ? rect : null;
}

export const sameRect = (a: Rect, b: Rect) => a.every((value, i) => Math.abs(value - b[i]!) < 1e-3);
