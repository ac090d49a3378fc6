import { messages } from "./messages";
import type { SplitOptions } from "./split-options";

// Which part of which source sheet each page of the result shows, in the
// result's order. Pure: the split asks it before copying anything, so a
// refusal leaves nothing half-built.

export type SheetPart = "left" | "right" | "whole";

export interface OutputPage {
  /** The source page, counted from 0. */
  sheet: number;
  part: SheetPart;
}

export type OrderOptions = Pick<SplitOptions, "readingOrder" | "keepSinglePages" | "booklet"> &
  Partial<Pick<SplitOptions, "sheetsKeptWhole">>;

/**
 * The result's pages for `sheetCount` source pages. `singles[i]` says that
 * sheet i shows one page rather than two side by side; it counts only when
 * single pages are kept, and a missing entry means a two-page sheet. A sheet
 * the user keeps whole counts as a single page kept, whatever its shape.
 *
 * Without the booklet, every sheet gives its halves in reading order where it
 * stands, or itself whole when it is a single page that is kept.
 *
 * A booklet is a folded stack scanned side after side: for N halves, side k
 * holds pages (N - k, k + 1) as left and right when k is even, (k + 1, N - k)
 * when k is odd, and the other way round when read from right to left. Kept
 * single pages (a cover scanned on its own) are left out of that count and
 * keep their place before or after it. A single page between two-page sheets
 * has no place in a folded stack, so such a scan is refused, as is one whose
 * halves do not fill whole folded sheets; a refusal throws an Error whose
 * message the user reads after "Failed to crop PDF file: ".
 */
export function pageOrder(sheetCount: number, options: OrderOptions, singles: readonly boolean[] = []): OutputPage[] {
  const keptWhole = new Set(options.sheetsKeptWhole ?? []);
  const isSingle = (sheet: number) => keptWhole.has(sheet) || (options.keepSinglePages && singles[sheet] === true);
  const halves = (sheet: number): OutputPage[] =>
    options.readingOrder === "right-to-left"
      ? [{ sheet, part: "right" }, { sheet, part: "left" }]
      : [{ sheet, part: "left" }, { sheet, part: "right" }];

  if (!options.booklet) {
    const order: OutputPage[] = [];
    for (let sheet = 0; sheet < sheetCount; sheet++) {
      if (isSingle(sheet)) order.push({ sheet, part: "whole" });
      else order.push(...halves(sheet));
    }
    return order;
  }

  // The folded stack runs from the first two-page sheet to the last one.
  let first = 0;
  while (first < sheetCount && isSingle(first)) first++;
  let end = sheetCount;
  while (end > first && isSingle(end - 1)) end--;
  for (let sheet = first; sheet < end; sheet++) {
    if (isSingle(sheet)) throw new Error(messages.bookletSingleInTheMiddle);
  }
  const halfCount = 2 * (end - first);
  if (halfCount % 4 !== 0) throw new Error(messages.bookletNeedsMultipleOfFour);

  // Booklet page p (from 1) goes to booklet[p - 1].
  const booklet: OutputPage[] = new Array<OutputPage>(halfCount);
  for (let side = 0; side < end - first; side++) {
    const outer = halfCount - side;
    const inner = side + 1;
    let [leftPage, rightPage] = side % 2 === 0 ? [outer, inner] : [inner, outer];
    if (options.readingOrder === "right-to-left") [leftPage, rightPage] = [rightPage, leftPage];
    booklet[leftPage - 1] = { sheet: first + side, part: "left" };
    booklet[rightPage - 1] = { sheet: first + side, part: "right" };
  }

  const whole = (from: number, to: number): OutputPage[] =>
    Array.from({ length: to - from }, (_, i) => ({ sheet: from + i, part: "whole" }));
  return [...whole(0, first), ...booklet, ...whole(end, sheetCount)];
}
