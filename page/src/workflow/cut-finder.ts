// Looks for the gap between the two pages of every sheet of one file, in the
// engine, behind previews on screen and every command. Each sheet is asked
// about once; its answer is told as it comes, unless the finder was stopped
// meanwhile. Stopped and started again, it asks only about the sheets that
// have no answer yet.
import { isAbortError } from "../engine/engine-protocol";
import { DoneWaiters } from "./done-waiters";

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
  // The questions in hand; aborted by stop().
  private asking: AbortController | null = null;
  private readonly waiters = new DoneWaiters();

  /** `answered`: the sheets whose answer is known already, not to be asked again. */
  constructor(sheetCount: number, uses: CutFinderDependencies, answered: Iterable<number> = []) {
    this.sheetCount = sheetCount;
    this.uses = uses;
    for (const sheet of answered) this.answered.add(sheet);
  }

  /** Whether every sheet has its answer. */
  get done(): boolean {
    return this.answered.size >= this.sheetCount;
  }

  /** Asks about every sheet that has no answer and is not being asked about. */
  start(): void {
    this.asking ??= new AbortController();
    const { signal } = this.asking;
    for (let sheet = 0; sheet < this.sheetCount; sheet++) {
      if (this.answered.has(sheet) || this.asked.has(sheet)) continue;
      this.asked.add(sheet);
      const answer = (offsetMm: number | null) => {
        if (signal.aborted) return;
        this.asked.delete(sheet);
        this.answered.add(sheet);
        this.uses.found(sheet, offsetMm);
        if (this.done) this.waiters.release();
      };
      // A sheet that cannot be looked at (its preview says why) has no gap to show.
      this.uses.findGap(sheet, signal).then(answer, (error: unknown) => {
        if (!isAbortError(error)) answer(null);
      });
    }
  }

  /**
   * Asks about every sheet without an answer, and resolves once each has
   * one; rejects with an AbortError when `signal` aborts first.
   */
  everySheet(signal: AbortSignal): Promise<void> {
    this.start();
    if (this.done) return Promise.resolve();
    return this.waiters.wait(signal);
  }

  /** Cancels the questions in hand; their answers are not told. */
  stop(): void {
    this.asking?.abort();
    this.asking = null;
    this.asked.clear();
  }
}
