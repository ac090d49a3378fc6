// The runs of ink along a picture's rows joined into connected pieces, for
// readInk (ink-lines.ts). Its buffers are kept from one picture to the next:
// a sheet's reading makes tens of thousands of runs, and growing fresh
// arrays for each sheet cost as much as joining them.

/** A connected piece of ink: its box of pixels [left, right) by [top, bottom). */
export interface InkPiece {
  left: number;
  right: number;
  top: number;
  bottom: number;
  /** Its pixels of ink, and of sharp ink. */
  pixels: number;
  sharp: number;
  /** Its darkest pixel's grey. */
  darkest: number;
  /** Whether it is specks alone (see readInk's `speckSize`): dust, a dotted leader, faint text. */
  specks: boolean;
}

// Runs of ink along the rows, each joined to those it touches on the row
// above: a forest of labels whose roots are the pieces. Joins across a
// letter space are kept aside until the pieces are known, so that a speck is
// told by its own pixels.
export class Runs {
  private capacity = 1024;
  private parent = new Int32Array(this.capacity);
  // Per run: its row, first column, one past its last, ink pixels, sharp ones, darkest grey.
  private runs = new Int32Array(this.capacity * 6);
  // Per run: whether the next run on its row is within a letter space.
  private across = new Uint8Array(this.capacity);
  // Per run, for telling specks and gathering pieces: its root, its root's
  // box so far, whether it is a speck's, and its root's piece.
  private roots = new Int32Array(this.capacity);
  private left = new Int32Array(this.capacity);
  private right = new Int32Array(this.capacity);
  private bottom = new Int32Array(this.capacity);
  private speck = new Uint8Array(this.capacity);
  private pieceOf = new Int32Array(this.capacity);
  private count = 0;
  private row = 0;
  private previousFrom = 0;
  private previousTo = 0;
  private touching = 0;
  private rowFrom = 0;

  /** Forgets every run, keeping the buffers, for the next picture. */
  reset(): void {
    this.count = this.row = this.previousFrom = this.previousTo = this.touching = this.rowFrom = 0;
  }

  startRow(row: number): void {
    this.row = row;
    this.rowFrom = this.count;
    this.touching = this.previousFrom;
  }

  /** A run of ink of this row, left of any added after it; `joinsNext` when the next is a letter space away. */
  add(first: number, end: number, inkPixels: number, sharpPixels: number, darkest: number, joinsNext: boolean): void {
    if (this.count === this.capacity) this.grow();
    const label = this.count++;
    const { parent, runs } = this;
    parent[label] = label;
    this.across[label] = joinsNext ? 1 : 0;
    const at = label * 6;
    runs[at] = this.row;
    runs[at + 1] = first;
    runs[at + 2] = end;
    runs[at + 3] = inkPixels;
    runs[at + 4] = sharpPixels;
    runs[at + 5] = darkest;
    // The runs of the row above from one column left of this run to one right.
    while (this.touching < this.previousTo && runs[this.touching * 6 + 2]! < first) this.touching++;
    for (let other = this.touching; other < this.previousTo && runs[other * 6 + 1]! <= end; other++) this.union(label, other);
  }

  endRow(): void {
    this.previousFrom = this.rowFrom;
    this.previousTo = this.count;
  }

  // Twice the room. The runs so far are kept; what is told of them is only
  // written once every run is in.
  private grow(): void {
    const capacity = (this.capacity *= 2);
    const parent = new Int32Array(capacity);
    parent.set(this.parent);
    this.parent = parent;
    const runs = new Int32Array(capacity * 6);
    runs.set(this.runs);
    this.runs = runs;
    const across = new Uint8Array(capacity);
    across.set(this.across);
    this.across = across;
    this.roots = new Int32Array(capacity);
    this.left = new Int32Array(capacity);
    this.right = new Int32Array(capacity);
    this.bottom = new Int32Array(capacity);
    this.pieceOf = new Int32Array(capacity);
    this.speck = new Uint8Array(capacity);
  }

  private find(label: number): number {
    const { parent } = this;
    while (parent[label] !== label) label = parent[label] = parent[parent[label]!]!;
    return label;
  }

  private union(one: number, other: number): void {
    const a = this.find(one);
    const b = this.find(other);
    if (a !== b) this.parent[a > b ? a : b] = a > b ? b : a;
  }

  /** The pieces, once joined across; see readInk for how a speck within `speckSize` pixels each way joins. */
  pieces(speckSize: number): InkPiece[] {
    const { runs, count, across } = this;
    const speck = speckSize > 0 ? this.specks(speckSize) : null;
    for (let run = 0; run + 1 < count; run++) {
      if (!across[run]) continue;
      if (!speck || speck[run] === speck[run + 1] || between(run + (speck[run] ? 0 : 1), speck, across)) this.union(run, run + 1);
    }
    const pieceOf = this.pieceOf.fill(-1, 0, count);
    const pieces: InkPiece[] = [];
    for (let run = 0; run < count; run++) {
      const root = this.find(run);
      const at = run * 6;
      const [row, from, to] = [runs[at]!, runs[at + 1]!, runs[at + 2]!];
      let index = pieceOf[root]!;
      if (index < 0) {
        index = pieceOf[root] = pieces.length;
        pieces.push({ left: from, right: to, top: row, bottom: row + 1, pixels: 0, sharp: 0, darkest: 255, specks: speck !== null && speck[run] === 1 });
      }
      const piece = pieces[index]!;
      if (from < piece.left) piece.left = from;
      if (to > piece.right) piece.right = to;
      piece.bottom = row + 1;
      piece.pixels += runs[at + 3]!;
      piece.sharp += runs[at + 4]!;
      if (runs[at + 5]! < piece.darkest) piece.darkest = runs[at + 5]!;
    }
    return pieces;
  }

  // Per run, whether its piece before joining across fits in `size` pixels
  // each way. A root is its piece's first run, so a piece's rows only grow
  // downwards from the root's.
  private specks(size: number): Uint8Array {
    const { runs, count, roots, left, right, bottom, speck } = this;
    for (let run = 0; run < count; run++) {
      const root = (roots[run] = this.find(run));
      const at = run * 6;
      if (root === run) {
        left[run] = runs[at + 1]!;
        right[run] = runs[at + 2]!;
      } else {
        if (runs[at + 1]! < left[root]!) left[root] = runs[at + 1]!;
        if (runs[at + 2]! > right[root]!) right[root] = runs[at + 2]!;
      }
      bottom[root] = runs[at]! + 1;
    }
    for (let run = 0; run < count; run++) {
      const root = roots[run]!;
      speck[run] = right[root]! - left[root]! <= size && bottom[root]! - runs[root * 6]! <= size ? 1 : 0;
    }
    return speck;
  }
}

// Whether the specks joined across to `run` along its row lie between two
// runs of other ink, a faint letter inside a word: at a word's end they may
// as well be dust.
function between(run: number, speck: Uint8Array, across: Uint8Array): boolean {
  let first = run;
  while (first > 0 && across[first - 1] && speck[first - 1]) first--;
  let last = run;
  while (across[last] && speck[last + 1]) last++;
  return first > 0 && across[first - 1] === 1 && across[last] === 1;
}
