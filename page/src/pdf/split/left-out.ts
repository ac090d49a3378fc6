import { messages } from "../../model/messages";
import type { PartOfSheet } from "../../model/part-of-sheet";
import type { LeftOutPage, SplitPlan } from "./split";

// Pages of a split the user leaves out of the download (blank halves): they
// are taken out of the plan, and whatever pointed at one of them (a bookmark,
// a link, a page label range) points at the next page kept instead, or at
// the last page kept when none follows.

/**
 * `plan` without the parts `leftOut`; `plan` itself when none of them is in
 * it. Every page left out would leave a file of no pages, which no reader
 * takes: such a choice is refused.
 */
export function withPagesLeftOut(plan: SplitPlan, leftOut: readonly PartOfSheet[] | undefined): SplitPlan {
  if (!leftOut || leftOut.length === 0) return plan;
  const out = new Set(leftOut.map(({ sheet, part }) => `${sheet}:${part}`));
  const isOut = plan.pages.map(({ sheet, part }) => out.has(`${sheet}:${part}`));
  if (!isOut.includes(true)) return plan;
  const keptCount = isOut.filter((gone) => !gone).length;
  if (keptCount === 0) throw new Error(messages.everyPageBlank);

  const pages = plan.pages.filter((_, index) => !isOut[index]);
  const left: LeftOutPage[] = [];
  // Walked from the end, so that the next page kept is known at each page left out.
  let next = keptCount;
  for (let index = plan.pages.length - 1; index >= 0; index--) {
    if (!isOut[index]) next--;
    else left.push({ ...plan.pages[index]!, standIn: Math.min(next, keptCount - 1), lastKeptBefore: next === keptCount });
  }
  return { ...plan, pages, leftOut: [...(plan.leftOut ?? []), ...left.reverse()] };
}
