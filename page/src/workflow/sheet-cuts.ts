// The cut of each sheet as the user has it: moved by hand on its line, found
// by looking for the gap between its pages, or the common one. Plain values
// and functions; the workflow holds the record and the split gets the offsets.
import { SHEET_CUT_OFFSET_LIMIT_MM, type CommonOptions, type SplitOptions } from "../model/split-options";

export interface SheetCuts {
  /** Sheets whose line the user moved, to millimetres from the middle. */
  readonly moved: Readonly<Record<number, number>>;
  /** What looking for the gap said of each sheet: an offset, or null for no gap. */
  readonly found: Readonly<Record<number, number | null>>;
  /** Sheets the user keeps whole, not cut at all (see kept-whole). */
  readonly whole?: readonly number[];
}

export const NO_SHEET_CUTS: SheetCuts = { moved: {}, found: {} };

/** The user moved sheet `sheet`'s line to `offsetMm`, or back to the common cut (null). */
export function withMovedCut(cuts: SheetCuts, sheet: number, offsetMm: number | null): SheetCuts {
  const moved = { ...cuts.moved };
  if (offsetMm === null) delete moved[sheet];
  else moved[sheet] = offsetMm;
  return { ...cuts, moved };
}

export function withFoundCut(cuts: SheetCuts, sheet: number, offsetMm: number | null): SheetCuts {
  return { ...cuts, found: { ...cuts.found, [sheet]: offsetMm } };
}

/**
 * The sheets with a cut of their own, as the split takes them: a cut moved
 * by hand wins over a found one, and found ones count only while looking
 * for them is on.
 */
export function sheetCutOffsets(cuts: SheetCuts, findCuts: boolean): Record<number, number> {
  const offsets: Record<number, number> = {};
  if (findCuts) {
    for (const [sheet, offset] of Object.entries(cuts.found)) if (offset !== null) offsets[Number(sheet)] = offset;
  }
  return { ...offsets, ...cuts.moved };
}

/** The split's options for a file whose sheets have these cuts. */
export function splitOptionsOf(common: CommonOptions, cuts: SheetCuts, findCuts: boolean): SplitOptions {
  // The common options may come as a whole record from the row: a sheet kept
  // whole is this file's own, never theirs.
  const { sheetsKeptWhole: _, ...rest } = common as SplitOptions;
  const options: SplitOptions = { ...rest, sheetCutOffsetsMm: sheetCutOffsets(cuts, findCuts) };
  return cuts.whole && cuts.whole.length > 0 ? { ...options, sheetsKeptWhole: cuts.whole } : options;
}

/**
 * A line's offset after a key press, in the way of a slider: arrows move it
 * by 1 mm, Page Up and Page Down by 10 mm, within the limit; Home takes it
 * back to the common cut ("common"). Null for a key that does nothing.
 */
export function offsetAfterKey(key: string, offsetMm: number): number | "common" | null {
  const increments: Record<string, number> = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1, PageDown: -10, PageUp: 10 };
  if (key === "Home") return "common";
  const increment = increments[key];
  if (increment === undefined) return null;
  return clampSheetOffset(offsetMm + increment);
}

/** An offset within the limit of a sheet's own cut, on the half-millimetre. */
export function clampSheetOffset(offsetMm: number): number {
  const within = Math.min(SHEET_CUT_OFFSET_LIMIT_MM, Math.max(-SHEET_CUT_OFFSET_LIMIT_MM, offsetMm));
  // Adding 0 turns a -0 from rounding into 0.
  return Math.round(within * 2) / 2 + 0;
}
