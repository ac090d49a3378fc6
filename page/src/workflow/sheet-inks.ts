// The ink of each sheet of one file, read in the engine behind every preview
// so that every cut can be checked against it, whoever put the cut where it
// is. Each sheet is asked about once; stopped and started again, the reader
// asks only about the sheets it has no answer for. The check itself is
// plain geometry (model/cut-ink.ts), run whenever a cut moves.
import { SheetQuestions } from "./sheet-questions";
import { isSinglePage } from "../model/cut-geometry";
import { cutThroughInk, type SheetInk } from "../model/cut-ink";
import type { PageSize } from "../model/page-size";
import { cutOffsetOfSheet, type SplitOptions } from "../model/split-options";

export interface InkReaderDependencies {
  inkOf(sheet: number, signal: AbortSignal): Promise<SheetInk>;
  /** Sheet `sheet`'s ink is known. */
  read(sheet: number): void;
}

export class InkReader extends SheetQuestions<SheetInk> {
  private readonly pages: readonly PageSize[];
  private readonly known: Map<number, SheetInk>;

  /** `pages`: the sheets' sizes as opened, which tell the sheets kept whole. */
  constructor(pages: readonly PageSize[], uses: InkReaderDependencies) {
    const known = new Map<number, SheetInk>();
    // A sheet that cannot be read has no ink to warn of.
    super(pages.length, {
      ask: (sheet, signal) => uses.inkOf(sheet, signal),
      failed: [],
      told: (sheet, ink) => {
        known.set(sheet, ink);
        uses.read(sheet);
      },
    });
    this.pages = pages;
    this.known = known;
  }

  /**
   * The sheets, in order, whose cut, as `options` put it, crosses the ink
   * read so far; `pages`, the sizes as they stand now, where known.
   */
  crossed(options: SplitOptions, pages: readonly PageSize[] = this.pages): number[] {
    return sheetsCutThroughText(this.known, options, pages);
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
