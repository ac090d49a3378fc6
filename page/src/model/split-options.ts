// What the user can change about a split, its defaults, limits and comparison.

/** A plain record, so that it crosses to the worker as it is. */
export interface SplitOptions {
  readingOrder: "left-to-right" | "right-to-left";
  keepSinglePages: boolean;
  booklet: boolean;
  cutOffsetMm: number;
  /**
   * The sheets cut somewhere of their own: sheet (counted from 0) to
   * millimetres from its middle. A sheet not named here is cut at
   * `cutOffsetMm`, so that moving the common cut moves it too.
   */
  sheetCutOffsetsMm: Readonly<Record<number, number>>;
  /**
   * The sheets (counted from 0, in rising order) the user keeps whole: each
   * passes through with its own boxes, as a single page kept does, whatever
   * its shape. Left out while there are none.
   */
  sheetsKeptWhole?: readonly number[];
  /**
   * Each half of a scanned sheet drawn turned back by the angle it was
   * scanned at. Left out while off.
   */
  straightenPages?: boolean;
}

/** The split's options as the options row sets them: everything but each sheet's own cut and whether it is cut. */
export type CommonOptions = Omit<SplitOptions, "sheetCutOffsetsMm" | "sheetsKeptWhole">;

// Every sheet cut in the middle, left half first.
export const DEFAULT_SPLIT_OPTIONS: SplitOptions = {
  readingOrder: "left-to-right",
  keepSinglePages: false,
  booklet: false,
  cutOffsetMm: 0,
  sheetCutOffsetsMm: {},
};

// The cut may move this far either way from the middle of a sheet.
export const CUT_OFFSET_LIMIT_MM = 30;
export const CUT_OFFSET_INCREMENT_MM = 0.5;
// A sheet's own cut may go further: a scan pushed against the platen's edge
// puts its gap well away from the middle, on that sheet alone.
export const SHEET_CUT_OFFSET_LIMIT_MM = 60;

/** Where sheet `sheet` (counted from 0) is cut, in millimetres from its middle. */
export function cutOffsetOfSheet(options: SplitOptions, sheet: number): number {
  return options.sheetCutOffsetsMm[sheet] ?? options.cutOffsetMm;
}

export function sameSplitOptions(a: SplitOptions, b: SplitOptions): boolean {
  return (
    a.readingOrder === b.readingOrder &&
    a.keepSinglePages === b.keepSinglePages &&
    a.booklet === b.booklet &&
    a.cutOffsetMm === b.cutOffsetMm &&
    (a.straightenPages ?? false) === (b.straightenPages ?? false) &&
    sameSheetCuts(a.sheetCutOffsetsMm, b.sheetCutOffsetsMm) &&
    sameSheets(a.sheetsKeptWhole ?? [], b.sheetsKeptWhole ?? [])
  );
}

function sameSheetCuts(a: Readonly<Record<number, number>>, b: Readonly<Record<number, number>>): boolean {
  if (a === b) return true;
  const sheets = Object.keys(a);
  if (sheets.length !== Object.keys(b).length) return false;
  return sheets.every((sheet) => a[Number(sheet)] === b[Number(sheet)]);
}

function sameSheets(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((sheet, i) => b[i] === sheet);
}

/** Whether sheet `sheet` is kept whole by the user's choice. */
export function isKeptWhole(options: SplitOptions, sheet: number): boolean {
  return options.sheetsKeptWhole?.includes(sheet) ?? false;
}
