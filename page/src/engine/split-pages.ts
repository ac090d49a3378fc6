import type { JpegDecoder } from "../model/jpeg-picture";
import type { ObjectOffsets } from "../pdf/file/cross-reference";
import { renderPart, renderScannedPart } from "../pdf/drawing/preview";
import type { OpenSplit } from "./open-file";

// A split's pages drawn as parts of their sheets: a split is a plan over the
// file it was made from, and its page `index` is one box of one sheet.

export function renderPlanned({ file, plan }: OpenSplit, index: number, scale: number): Uint8Array {
  const planned = plan.pages[index];
  if (!planned) throw new Error(`the split has no page ${index + 1}`);
  return renderPart(file.document, planned.sheet, planned.box, scale, "jpeg");
}

export function renderScannedPlanned(
  { file, plan }: OpenSplit,
  index: number,
  scale: number,
  offsets: ObjectOffsets,
  decode: JpegDecoder,
): Promise<Uint8Array | null> | null {
  const planned = plan.pages[index];
  if (!planned) return null;
  return renderScannedPart(file.document, planned.sheet, planned.box, scale, "jpeg", offsets, decode);
}
