// Which sheets of a file the user keeps whole, a choice made on each sheet's
// preview. Plain values and functions, like the cuts they travel with.
import type { SheetCuts } from "./sheet-cuts";

/** `cuts` with sheets `sheets` kept whole (`on`) or cut again; the list stays in rising order. */
export function withKeptWhole(cuts: SheetCuts, sheets: readonly number[], on: boolean): SheetCuts {
  const whole = new Set(cuts.whole ?? []);
  for (const sheet of sheets) {
    if (on) whole.add(sheet);
    else whole.delete(sheet);
  }
  return { ...cuts, whole: [...whole].sort((a, b) => a - b) };
}

/**
 * The sheets a click on sheet `sheet`'s control changes: that sheet, or with
 * Shift held, every sheet from the one clicked last to it, either way round.
 */
export function sheetsOfClick(sheet: number, lastClicked: number | null, range: boolean): number[] {
  if (!range || lastClicked === null) return [sheet];
  const [from, to] = lastClicked < sheet ? [lastClicked, sheet] : [sheet, lastClicked];
  return Array.from({ length: to - from + 1 }, (_, i) => from + i);
}
