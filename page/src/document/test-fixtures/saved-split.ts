import { expect } from "vitest";

import { releaseDocument, saveToBytes } from "../pdf-document";
import { splitToA4 } from "../split";
import type { SplitOptions } from "../split-options";
import { qpdfCheck } from "./read-back";

/** Splits the file, saves the result and hands back its bytes, checked by qpdf. */
export function savedSplit(bytes: Uint8Array, options?: SplitOptions): Uint8Array {
  const result = splitToA4(bytes, options);
  try {
    const saved = saveToBytes(result);
    const check = qpdfCheck(saved);
    expect(check.status, check.output).toBe(0);
    return saved;
  } finally {
    releaseDocument(result);
  }
}
