import type { JpegDecoder } from "../model/jpeg-picture";
import type { ObjectOffsets } from "../pdf/file/cross-reference";
import { renderPart, renderScannedPart } from "../pdf/drawing/preview";
import type { OpenSplit } from "./open-file";
import type { SplitPlan } from "../pdf/split/split";

// A split's pages drawn as parts of their sheets: a split is a plan over the
// file it was made from, and its page `index` is one box of one sheet.

// `turn`: the degrees the page is drawn turned back by (see half-angles).
export function renderPlanned({ file, plan }: OpenSplit, index: number, scale: number, turn = 0): Uint8Array {
  const planned = plan.pages[index];
  if (!planned) throw new Error(`the split has no page ${index + 1}`);
  return renderPart(file.document, planned.sheet, planned.box, scale, "jpeg", turn);
}

export function renderScannedPlanned(
  { file, plan }: OpenSplit,
  index: number,
  scale: number,
  offsets: ObjectOffsets,
  decode: JpegDecoder,
  turn = 0,
): Promise<Uint8Array | null> | null {
  const planned = plan.pages[index];
  if (!planned) return null;
  return renderScannedPart(file.document, planned.sheet, planned.box, scale, "jpeg", offsets, decode, turn);
}

/** `plan` with each page's part turned back by `turnOf` its index (see turned-halves). */
export function withTurns(plan: SplitPlan, turnOf: (index: number) => number): SplitPlan {
  if (!plan.straighten) return plan;
  return { ...plan, pages: plan.pages.map((page, index) => ({ ...page, turnDegrees: turnOf(index) })) };
}
