// Looks for the gap between the two pages of every sheet of one file, in the
// engine, asked of each sheet as sheet-questions.ts asks.
import { SheetQuestions } from "./sheet-questions";

export interface CutFinderDependencies {
  /** Where the gap of sheet `sheet` lies, in millimetres from its middle; null for none. */
  findGap(sheet: number, signal: AbortSignal): Promise<number | null>;
  /** Sheet `sheet`'s answer. */
  found(sheet: number, offsetMm: number | null): void;
}

export class CutFinder extends SheetQuestions<number | null> {
  /** `answered`: the sheets whose answer is known already, not to be asked again. */
  constructor(sheetCount: number, uses: CutFinderDependencies, answered: Iterable<number> = []) {
    // A sheet that cannot be looked at has no gap to show.
    super(
      sheetCount,
      { ask: (sheet, signal) => uses.findGap(sheet, signal), failed: null, told: (sheet, offsetMm) => uses.found(sheet, offsetMm) },
      answered,
    );
  }
}
