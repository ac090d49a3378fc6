// Which small pieces of a sheet's ink are no page's text: dust, and marks
// standing alone (ticks, question numbers, corner dots, a page number in the
// gap). Pure, beside the finder that uses them.

// Cells of the map of where pieces lie, in pixels.
const CELL = 4;
// Specks this near in height stand in one row: about a line of small text.
const SAME_ROW_PIXELS = 4;
// A speck with this many of its like beside it stands in a row of them, or
// with this many above and below it in a column.
const ROW_OF_LIKE = 2;
const COLUMN_OF_LIKE = 3;
// Cells of the map of where specks lie: this many columns of a row.
const SPECK_CELL = 2;

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

// Which pieces stand alone: no bigger than `size`, and no other piece of
// those `inMap` says lie within `near` across or `down` above or below. From
// a map of cells counting the pieces whose boxes reach each.
export function standingAlone(pieces: Box[], inMap: (index: number) => boolean, { width, height, size, near, down }: Nearness): boolean[] {
  const columns = Math.ceil(width / CELL);
  const rows = Math.ceil(height / CELL);
  const cells = new Uint16Array(columns * rows);
  const range = (left: number, top: number, right: number, bottom: number) => ({
    x0: Math.max(0, Math.floor(left / CELL)),
    x1: Math.min(columns - 1, Math.floor((right - 1) / CELL)),
    y0: Math.max(0, Math.floor(top / CELL)),
    y1: Math.min(rows - 1, Math.floor((bottom - 1) / CELL)),
  });
  pieces.forEach(({ left, top, right, bottom }, index) => {
    if (!inMap(index)) return;
    const { x0, x1, y0, y1 } = range(left, top, right, bottom);
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) cells[y * columns + x]++;
  });
  return pieces.map(({ left, top, right, bottom }, index) => {
    if (right - left > size || bottom - top > size) return false;
    const own = range(left, top, right, bottom);
    const around = range(left - near, top - down, right + near, bottom + down);
    const counted = inMap(index) ? 1 : 0;
    // Its own cells count it once: any more there, or any piece in the
    // cells around, is a neighbour.
    for (let y = around.y0; y <= around.y1; y++) {
      for (let x = around.x0; x <= around.x1; x++) {
        const mine = x >= own.x0 && x <= own.x1 && y >= own.y0 && y <= own.y1 ? counted : 0;
        if (cells[y * columns + x]! > mine) return false;
      }
    }
    return true;
  });
}

export interface Nearness {
  width: number;
  height: number;
  size: number;
  near: number;
  down: number;
}

/**
 * Which specks are dust: those in no row of their like (a dotted leader:
 * ROW_OF_LIKE other specks within `near` across at about the same height)
 * nor in a column of their like (a page's faint figures near a fold's
 * shadow, one a line: COLUMN_OF_LIKE others within a pixel across and
 * `down` above or below). Only specks count as neighbours: dust beside a
 * page's text is still dust, and in a narrow gap every speck is beside
 * text. From a map of cells, a row high, counting the specks by their top left.
 */
export function dustOf(pieces: readonly Box[], speck: readonly boolean[], { width, height, near, down }: Omit<Nearness, "size">): boolean[] {
  const columns = Math.ceil(width / SPECK_CELL);
  const cells = new Uint8Array(columns * height);
  pieces.forEach(({ left, top }, index) => {
    if (speck[index]) cells[top * columns + Math.floor(left / SPECK_CELL)]++;
  });
  // Whether at least `least` specks besides itself have their top left in [left, right) by [top, bottom).
  const atLeast = (least: number, left: number, top: number, right: number, bottom: number) => {
    const [x0, x1] = [Math.max(0, Math.floor(left / SPECK_CELL)), Math.min(columns - 1, Math.floor((right - 1) / SPECK_CELL))];
    let count = -1;
    for (let y = Math.max(0, top); y < Math.min(height, bottom); y++) {
      for (let x = x0; x <= x1; x++) count += cells[y * columns + x]!;
      if (count >= least) return true;
    }
    return false;
  };
  return pieces.map(({ left, right, top }, index) => {
    if (!speck[index]) return false;
    if (atLeast(ROW_OF_LIKE, left - near, top - SAME_ROW_PIXELS, right + near, top + SAME_ROW_PIXELS + 1)) return false;
    return !atLeast(COLUMN_OF_LIKE, left - 1, top - down, left + 2, top + down + 1);
  });
}
