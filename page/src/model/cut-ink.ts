// Whether a sheet's cut runs through its ink. The ink a cut could meet is
// kept per sheet as the stretches across the sheet where a cut would cross a
// glyph, a drawing or a picture's marks; the check of a cut is then a look
// along a few numbers, quick enough to run on every move of a line. Pure,
// and apart from the library: the engine gathers the stretches.

/**
 * Where a cut would cross ink: stretches [from, to] in millimetres from the
 * sheet's middle as displayed (negative to the left), sorted and apart. A
 * cut strictly inside one crosses ink; a cut at a stretch's edge only grazes it.
 */
export type SheetInk = readonly (readonly [from: number, to: number])[];


/** Whether a cut `offsetMm` from the middle runs through some of `ink`. */
export function cutThroughInk(ink: SheetInk, offsetMm: number): boolean {
  // Stretches are few (a page's text, gathered, is one or two), so a plain walk does.
  for (const [from, to] of ink) {
    if (offsetMm <= from) return false;
    if (offsetMm < to) return true;
  }
  return false;
}

/**
 * The stretches a cut must not run through, from the horizontal extents of
 * marks (in millimetres from the middle): a mark is crossed when the cut
 * enters it by more than `toleranceMm` from either side, so each extent is
 * drawn in by that much; those that overlap are joined.
 */
export function inkStretches(extents: Iterable<readonly [number, number]>, toleranceMm: number): SheetInk {
  const drawnIn: [number, number][] = [];
  for (const [from, to] of extents) {
    const [start, end] = [Math.min(from, to) + toleranceMm, Math.max(from, to) - toleranceMm];
    if (end > start) drawnIn.push([start, end]);
  }
  drawnIn.sort((a, b) => a[0] - b[0]);
  const joined: [number, number][] = [];
  for (const stretch of drawnIn) {
    const last = joined.at(-1);
    if (last && stretch[0] <= last[1]) last[1] = Math.max(last[1], stretch[1]);
    else joined.push([...stretch]);
  }
  return joined;
}

/** Both sheets' ink: a cut crosses it where it crosses either. */
export function joinedInk(a: SheetInk, b: SheetInk): SheetInk {
  return inkStretches([...a, ...b], 0);
}
