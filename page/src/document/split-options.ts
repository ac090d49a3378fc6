// What the user can change about a split. A plain record, so that it can cross
// to the worker that runs the library as it is.
export interface SplitOptions {
  readingOrder: "left-to-right" | "right-to-left";
  keepSinglePages: boolean;
  booklet: boolean;
  cutOffsetMm: number;
}

// Every sheet cut in the middle, left half first: the split as it always was.
export const DEFAULT_SPLIT_OPTIONS: SplitOptions = {
  readingOrder: "left-to-right",
  keepSinglePages: false,
  booklet: false,
  cutOffsetMm: 0,
};

// The cut may move this far either way from the middle of a sheet.
export const CUT_OFFSET_LIMIT_MM = 30;
export const CUT_OFFSET_STEP_MM = 0.5;

export function sameSplitOptions(a: SplitOptions, b: SplitOptions): boolean {
  return (
    a.readingOrder === b.readingOrder &&
    a.keepSinglePages === b.keepSinglePages &&
    a.booklet === b.booklet &&
    a.cutOffsetMm === b.cutOffsetMm
  );
}
