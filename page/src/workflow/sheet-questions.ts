// One question asked in the engine of every sheet of one file (where its gap
// is, where its ink is), behind previews on screen and every command. Each
// sheet is asked once; its answer is told as it comes, unless the questions
// were stopped meanwhile. Stopped and started again, they ask only about the
// sheets that have no answer yet.
import { isAbortError } from "../engine/engine-protocol";
import { DoneWaiters } from "./done-waiters";

export interface SheetQuestion<Answer> {
  ask(sheet: number, signal: AbortSignal): Promise<Answer>;
  /** The answer of a sheet that cannot be asked about (its preview says why). */
  failed: Answer;
  /** Sheet `sheet`'s answer. */
  told(sheet: number, answer: Answer): void;
}

export class SheetQuestions<Answer> {
  private readonly sheetCount: number;
  private readonly question: SheetQuestion<Answer>;
  private readonly answered = new Set<number>();
  private readonly asked = new Set<number>();
  // The questions in hand; aborted by stop().
  private asking: AbortController | null = null;
  private readonly waiters = new DoneWaiters();

  /** `answered`: the sheets whose answer is known already, not to be asked again. */
  constructor(sheetCount: number, question: SheetQuestion<Answer>, answered: Iterable<number> = []) {
    this.sheetCount = sheetCount;
    this.question = question;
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
      const answer = (value: Answer) => {
        if (signal.aborted) return;
        this.asked.delete(sheet);
        this.answered.add(sheet);
        this.question.told(sheet, value);
        if (this.done) this.waiters.release();
      };
      this.question.ask(sheet, signal).then(answer, (error: unknown) => {
        if (!isAbortError(error)) answer(this.question.failed);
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
