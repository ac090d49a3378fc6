import { expect } from "vitest";

import { bytesAccess } from "../file/byte-source";
import { openPdfDocument, releaseDocument, withHandle } from "../file/pdf-document";
import { renderPage } from "../drawing/preview";
import { planSplit } from "../split/split";
import type { SplitOptions } from "../../model/split-options";
import { appendedSplit, wholeSplit, saveModeOf } from "../split/split-save";
import { qpdfCheck } from "./read-back";

/** Both ways of saving a split: the file followed by the update, and the whole file written anew. */
export function bothSaves(bytes: Uint8Array, options?: SplitOptions): { appended: Uint8Array | null; whole: Uint8Array } {
  return withHandle(openPdfDocument(bytes), (document) => {
    const plan = planSplit(document, options);
    const mode = saveModeOf(document, bytesAccess(bytes));
    const whole = wholeSplit(bytes, plan);
    if ("whole" in mode) return { appended: null, whole };
    const update = appendedSplit(document, bytes.byteLength, mode.appended, plan);
    const appended = new Uint8Array(bytes.byteLength + update.byteLength);
    appended.set(bytes);
    appended.set(update, bytes.byteLength);
    return { appended, whole };
  });
}

/**
 * Splits the file and hands back the saved result as the program saves it
 * (appended to the file where it can be), after checking both ways of saving
 * with qpdf and that they look the same, page for page.
 */
export function savedSplit(bytes: Uint8Array, options?: SplitOptions): Uint8Array {
  const { appended, whole } = bothSaves(bytes, options);
  for (const saved of [appended, whole]) {
    if (saved === null) continue;
    const check = qpdfCheck(saved);
    expect(check.status, check.output).toBe(0);
  }
  if (appended === null) return whole;
  expect(appended.subarray(0, bytes.byteLength)).toEqual(bytes);
  expect(renderedPages(appended)).toEqual(renderedPages(whole));
  return appended;
}

// Every page at a small scale, as the library draws it.
export function renderedPages(bytes: Uint8Array): Uint8Array[] {
  const document = openPdfDocument(bytes);
  try {
    return Array.from({ length: document.countPages() }, (_, index) => renderPage(document, index, 0.25, "png"));
  } finally {
    releaseDocument(document);
  }
}
