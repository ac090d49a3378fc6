// Which halves of one split hold no ink, asked of the engine behind
// previews on screen and every command, and which of them the user keeps
// all the same. A half not yet judged is kept: Download waits for the
// judgements (see everyPage), and one that cannot be made keeps its half.
import { abortError, isAbortError } from "../engine/engine-protocol";

/** What the grid shows of a half: not judged yet, ink, blank and left out, or blank and kept by the user. */
export type BlankState = "judging" | "ink" | "left out" | "kept";

export class BlankHalves {
  private readonly pageCount: number;
  private readonly isBlank: (page: number, signal: AbortSignal) => Promise<boolean>;
  private readonly changed: () => void;
  private readonly judged = new Map<number, boolean>();
  private readonly kept = new Set<number>();
  private asking: AbortController | null = null;
  private readonly waiting = new Set<() => void>();
  private statesNow: readonly BlankState[];

  constructor(pageCount: number, isBlank: (page: number, signal: AbortSignal) => Promise<boolean>, changed: () => void) {
    this.pageCount = pageCount;
    this.isBlank = isBlank;
    this.changed = changed;
    this.statesNow = Array.from({ length: pageCount }, () => "judging");
  }

  /** Each half's state, in the split's order; a new array whenever one changes. */
  get states(): readonly BlankState[] {
    return this.statesNow;
  }

  /** The halves to leave out of the download, in order. */
  get leftOut(): number[] {
    return this.statesNow.flatMap((state, page) => (state === "left out" ? [page] : []));
  }

  /** Asks about every half not judged yet. */
  start(): void {
    if (this.asking) return;
    const asking = new AbortController();
    this.asking = asking;
    for (let page = 0; page < this.pageCount; page++) {
      if (this.judged.has(page)) continue;
      this.isBlank(page, asking.signal).then(
        (blank) => !asking.signal.aborted && this.judge(page, blank),
        // A half that cannot be judged has ink as far as anyone can tell: it stays.
        (error: unknown) => !asking.signal.aborted && !isAbortError(error) && this.judge(page, false),
      );
    }
  }

  stop(): void {
    this.asking?.abort();
    this.asking = null;
    for (const resolve of [...this.waiting]) resolve();
  }

  /** The user keeps the blank half `page` (`kept`), or leaves it out again. */
  keep(page: number, kept: boolean): void {
    if (kept) this.kept.add(page);
    else this.kept.delete(page);
    this.publish();
  }

  /** Resolves once every half is judged (or the judging stops); rejects with an AbortError when `signal` aborts first. */
  everyPage(signal: AbortSignal): Promise<void> {
    this.start();
    if (this.judged.size >= this.pageCount) return Promise.resolve();
    if (signal.aborted) return Promise.reject(abortError(signal));
    return new Promise((resolve, reject) => {
      const settle = () => {
        this.waiting.delete(settle);
        signal.removeEventListener("abort", abort);
        resolve();
      };
      const abort = () => {
        this.waiting.delete(settle);
        reject(abortError(signal));
      };
      this.waiting.add(settle);
      signal.addEventListener("abort", abort, { once: true });
    });
  }

  private judge(page: number, blank: boolean): void {
    this.judged.set(page, blank);
    this.publish();
    if (this.judged.size >= this.pageCount) for (const resolve of [...this.waiting]) resolve();
  }

  private publish(): void {
    this.statesNow = this.statesNow.map((_, page) => {
      const blank = this.judged.get(page);
      if (blank === undefined) return "judging";
      if (!blank) return "ink";
      return this.kept.has(page) ? "kept" : "left out";
    });
    this.changed();
  }
}
