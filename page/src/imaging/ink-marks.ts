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
// Specks this near each other, across and down, may be the strokes of a small mark.
const BROKEN_PIXELS = 3;
// Specks this near across stand in one column, a turned page's or a ragged one.
const COLUMN_SLANT = 1;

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
 * text. Of the dust, specks this near each other may be a small mark broken
 * into specks (`broken`). Specks are few: each is compared with those of about its height,
 * in order of their top row, and with those of its columns, column by column.
 */
export function dustOf(pieces: readonly Box[], speck: readonly boolean[], { width, near, down }: { width: number; near: number; down: number }): { dust: boolean[]; broken: boolean[] } {
  let count = 0;
  for (let index = 0; index < pieces.length; index++) if (speck[index]) count++;
  const order = new Int32Array(count);
  for (let index = 0, at = 0; index < pieces.length; index++) if (speck[index]) order[at++] = index;
  // Pieces read from a picture come in order of their top row already.
  let sorted = true;
  for (let at = 1; at < count && sorted; at++) sorted = pieces[order[at - 1]!]!.top <= pieces[order[at]!]!.top;
  if (!sorted) order.sort((a, b) => pieces[a]!.top - pieces[b]!.top);
  const [left, right, top] = [new Int32Array(count), new Int32Array(count), new Int32Array(count)];
  for (let at = 0; at < count; at++) {
    const piece = pieces[order[at]!]!;
    left[at] = piece.left;
    right[at] = piece.right;
    top[at] = piece.top;
  }
  // The specks by their first column, each column's in order of their top row.
  const columnStart = new Int32Array(width + 2);
  for (let at = 0; at < count; at++) columnStart[left[at]! + 1]++;
  for (let column = 0; column <= width; column++) columnStart[column + 1]! += columnStart[column]!;
  const byColumn = new Int32Array(count);
  const filled = columnStart.slice(0, width + 1);
  for (let at = 0; at < count; at++) byColumn[filled[left[at]!]!++] = at;
  const dust: boolean[] = new Array<boolean>(pieces.length).fill(false);
  const broken: boolean[] = new Array<boolean>(pieces.length).fill(false);
  let from = 0;
  for (let at = 0; at < count; at++) {
    while (top[from]! < top[at]! - SAME_ROW_PIXELS) from++;
    let like = 0;
    for (let other = from; other < count && top[other]! <= top[at]! + SAME_ROW_PIXELS && like < ROW_OF_LIKE; other++) {
      if (other !== at && left[other]! <= right[at]! + near && right[other]! >= left[at]! - near) like++;
    }
    if (like >= ROW_OF_LIKE) continue;
    // A small mark's strokes may be specks a pixel or two apart: dust to the
    // gap, but where the cut can miss them, it does.
    for (let other = from; other < count && top[other]! <= top[at]! + BROKEN_PIXELS && !broken[order[at]!]; other++) {
      broken[order[at]!] = other !== at && top[other]! >= top[at]! - BROKEN_PIXELS && left[other]! <= right[at]! + BROKEN_PIXELS && right[other]! >= left[at]! - BROKEN_PIXELS;
    }
    like = 0;
    for (let column = Math.max(0, left[at]! - COLUMN_SLANT); column <= Math.min(width - 1, left[at]! + COLUMN_SLANT); column++) {
      for (let slot = columnStart[column]!; slot < columnStart[column + 1]!; slot++) {
        const other = byColumn[slot]!;
        if (other !== at && Math.abs(top[other]! - top[at]!) <= down) like++;
      }
    }
    dust[order[at]!] = like < COLUMN_OF_LIKE;
  }
  return { dust, broken };
}
