// Looks for the gap between the two pages of every sheet of one file, in the
// engine, behind previews on screen and every command. Each sheet is asked
// about once; its answer is told as it comes, unless the finder was stopped
// meanwhile. Stopped and started again, it asks only about the sheets that
// have no answer yet.
import { isAbortError } from "../engine/engine-protocol";

export interface CutFinderDependencies {
  /** Where the gap of sheet `sheet` lies, in millimetres from its middle; null for none. */
  findGap(sheet: number, signal: AbortSignal): Promise<number | null>;
  /** Sheet `sheet`'s answer. */
  found(sheet: number, offsetMm: number | null): void;
}

export class CutFinder {
  private readonly sheetCount: number;
  private readonly uses: CutFinderDependencies;
  private readonly answered = new Set<number>();
  private readonly asked = new Set<number>();
  private step: AbortController | null = null;

  /** `answered`: the sheets whose answer is known already, not to be asked again. */
  constructor(sheetCount: number, uses: CutFinderDependencies, answered: Iterable<number> = []) {
    this.sheetCount = sheetCount;
    this.uses = uses;
    for (const sheet of answered) this.answered.add(sheet);
  }

  /** Asks about every sheet that has no answer and is not being asked about. */
  start(): void {
    this.step ??= new AbortController();
    const { signal } = this.step;
    for (let sheet = 0; sheet < this.sheetCount; sheet++) {
      if (this.answered.has(sheet) || this.asked.has(sheet)) continue;
      this.asked.add(sheet);
      const answer = (offsetMm: number | null) => {
        if (signal.aborted) return;
        this.asked.delete(sheet);
        this.answered.add(sheet);
        this.uses.found(sheet, offsetMm);
      };
      // A sheet that cannot be looked at (its preview says why) has no gap to show.
      this.uses.findGap(sheet, signal).then(answer, (error: unknown) => {
        if (!isAbortError(error)) answer(null);
      });
    }
  }

  /** Cancels the questions in hand; their answers are not told. */
  stop(): void {
    this.step?.abort();
    this.step = null;
    this.asked.clear();
  }
}
