// The cut of each sheet as the user has it: moved by hand on its line, found
// by looking for the gap between its pages, or the common one. Plain values
// and functions; the workflow holds the record and the split gets the offsets.
import { messages } from "../model/messages";
import { SHEET_CUT_OFFSET_LIMIT_MM } from "../model/split-options";

export interface SheetCuts {
  /** Sheets whose line the user moved, to millimetres from the middle. */
  readonly moved: Readonly<Record<number, number>>;
  /** What looking for the gap said of each sheet: an offset, or null for no gap. */
  readonly found: Readonly<Record<number, number | null>>;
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
export function sheetCutOffsets(cuts: SheetCuts, findOnEachSheet: boolean): Record<number, number> {
  const offsets: Record<number, number> = {};
  if (findOnEachSheet) {
    for (const [sheet, offset] of Object.entries(cuts.found)) if (offset !== null) offsets[Number(sheet)] = offset;
  }
  return { ...offsets, ...cuts.moved };
}

/**
 * What stands beside a sheet's line: its offset when it differs from the
 * common cut, "no gap found" when looking found nothing and the line kept
 * the common cut, and nothing otherwise. `ownOffsets` is what
 * sheetCutOffsets gives for the same cuts.
 */
export function cutNote(
  sheet: number,
  ownOffsets: Readonly<Record<number, number>>,
  cuts: SheetCuts,
  findOnEachSheet: boolean,
  commonMm: number,
): string | null {
  const own = ownOffsets[sheet];
  if (own !== undefined) return own === commonMm ? null : offsetText(own);
  if (findOnEachSheet && cuts.found[sheet] === null) return messages.noGapFound;
  return null;
}

/** How far finding the cuts of `sheetCount` sheets has come ("12 of 200"); null once every sheet has its answer. */
export function findProgress(cuts: SheetCuts, sheetCount: number): string | null {
  const answered = Object.keys(cuts.found).length;
  return answered < sheetCount ? `${answered} of ${sheetCount}` : null;
}

/** An offset as the user reads it: "+12 mm", "-3.5 mm", "0 mm". */
export function offsetText(offsetMm: number): string {
  const sign = offsetMm > 0 ? "+" : "";
  return `${sign}${offsetMm} mm`;
}

/**
 * A line's offset after a key press, in the way of a slider: arrows move it
 * by 1 mm, Page Up and Page Down by 10 mm, within the limit; Home takes it
 * back to the common cut ("common"). Null for a key that does nothing.
 */
export function offsetAfterKey(key: string, offsetMm: number): number | "common" | null {
  const steps: Record<string, number> = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1, PageDown: -10, PageUp: 10 };
  if (key === "Home") return "common";
  const step = steps[key];
  if (step === undefined) return null;
  return clampSheetOffset(offsetMm + step);
}

/** An offset within the limit of a sheet's own cut, on the half-millimetre. */
export function clampSheetOffset(offsetMm: number): number {
  const within = Math.min(SHEET_CUT_OFFSET_LIMIT_MM, Math.max(-SHEET_CUT_OFFSET_LIMIT_MM, offsetMm));
  // Adding 0 turns a -0 from rounding into 0.
  return Math.round(within * 2) / 2 + 0;
}
