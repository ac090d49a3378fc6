// What the user reads about the cuts: a sheet's offset, the note beside its
// line, how far finding the cuts has come.
import { messages } from "../model/messages";
import type { SheetCuts } from "../workflow/sheet-cuts";

/** An offset as the user reads it: "+12 mm", "-3.5 mm", "0 mm". */
export function offsetText(offsetMm: number): string {
  const sign = offsetMm > 0 ? "+" : "";
  return `${sign}${offsetMm} mm`;
}

/**
 * What stands beside a sheet's line: its offset when it differs from the
 * common cut, "no gap found" when looking found nothing and the line kept
 * the common cut, and nothing otherwise. `ownOffsets` are the split's
 * sheetCutOffsetsMm for the same cuts.
 */
export function cutNote(
  sheet: number,
  ownOffsets: Readonly<Record<number, number>>,
  cuts: SheetCuts,
  findCuts: boolean,
  commonMm: number,
): string | null {
  const own = ownOffsets[sheet];
  if (own !== undefined) return own === commonMm ? null : offsetText(own);
  if (findCuts && cuts.found[sheet] === null) return messages.noGapFound;
  return null;
}

/** How far finding the cuts of `sheetCount` sheets has come ("finding: 12 of 200"); null once every sheet has its answer. */
export function findProgress(cuts: SheetCuts, sheetCount: number): string | null {
  const answered = Object.keys(cuts.found).length;
  return answered < sheetCount ? messages.findingCuts(answered, sheetCount) : null;
}

/** The note beside a sheet's line with "through text" added when its cut crosses text. */
export function withThroughText(note: string | null, throughText: boolean): string | null {
  if (!throughText) return note;
  return note === null ? messages.throughText : `${note}, ${messages.throughText}`;
}
