// The ink of each sheet of one file, read in the engine behind every preview
// so that every cut can be checked against it, whoever put the cut where it
// is. Each sheet is asked about once; stopped and started again, the reader
// asks only about the sheets it has no answer for. The check itself is
// plain geometry (model/cut-ink.ts), run whenever a cut moves.
import { abortError, isAbortError } from "../engine/engine-protocol";
import { isSinglePage } from "../model/cut-geometry";
import { cutThroughInk, type SheetInk } from "../model/cut-ink";
import type { PageSize } from "../model/page-size";
import { cutOffsetOfSheet, type SplitOptions } from "../model/split-options";

export interface InkReaderDependencies {
  inkOf(sheet: number, signal: AbortSignal): Promise<SheetInk>;
  /** Sheet `sheet`'s ink is known. */
  read(sheet: number): void;
}

export class InkReader {
  private readonly pages: readonly PageSize[];
  private readonly sheetCount: number;
  private readonly uses: InkReaderDependencies;
  private readonly known = new Map<number, SheetInk>();
  private readonly asked = new Set<number>();
  private asking: AbortController | null = null;
  private readonly waiting = new Set<() => void>();

  /** `pages`: the sheets' sizes as opened, which tell the sheets kept whole. */
  constructor(pages: readonly PageSize[], uses: InkReaderDependencies) {
    this.pages = pages;
    this.sheetCount = pages.length;
    this.uses = uses;
  }

  /**
   * The sheets, in order, whose cut, as `options` put it, crosses the ink
   * read so far; `pages`, the sizes as they stand now, where known.
   */
  crossed(options: SplitOptions, pages: readonly PageSize[] = this.pages): number[] {
    return sheetsCutThroughText(this.known, options, pages);
  }

  get done(): boolean {
    return this.known.size >= this.sheetCount;
  }

  /** Asks about every sheet not yet read nor being read. */
  start(): void {
    this.asking ??= new AbortController();
    const { signal } = this.asking;
    for (let sheet = 0; sheet < this.sheetCount; sheet++) {
      if (this.known.has(sheet) || this.asked.has(sheet)) continue;
      this.asked.add(sheet);
      const answer = (ink: SheetInk) => {
        if (signal.aborted) return;
        this.asked.delete(sheet);
        this.known.set(sheet, ink);
        this.uses.read(sheet);
        if (this.done) for (const resolve of [...this.waiting]) resolve();
      };
      // A sheet that cannot be read (its preview says why) has no ink to warn of.
      this.uses.inkOf(sheet, signal).then(answer, (error: unknown) => {
        if (!isAbortError(error)) answer([]);
      });
    }
  }

  /** Reads every sheet not yet read; resolves once all are, rejects with an AbortError when `signal` aborts first. */
  everySheet(signal: AbortSignal): Promise<void> {
    this.start();
    if (this.done) return Promise.resolve();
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

  /** Cancels the questions in hand. */
  stop(): void {
    this.asking?.abort();
    this.asking = null;
    this.asked.clear();
  }
}

/**
 * The sheets, in order, whose cut, as `options` put it, crosses their ink;
 * a sheet kept whole (by its size in `pages`) has no cut.
 */
export function sheetsCutThroughText(
  inks: ReadonlyMap<number, SheetInk>,
  options: SplitOptions,
  pages: readonly PageSize[],
): number[] {
  const crossed: number[] = [];
  for (const [sheet, ink] of inks) {
    const page = pages[sheet];
    if (page === undefined || (options.keepSinglePages && isSinglePage([0, 0, page.width, page.height]))) continue;
    if (cutThroughInk(ink, cutOffsetOfSheet(options, sheet))) crossed.push(sheet);
  }
  return crossed.sort((a, b) => a - b);
}
