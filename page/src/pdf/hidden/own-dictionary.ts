import type { mupdf } from "../library";
import { withHandle, type PdfDocument } from "../file/pdf-document";

type PdfObject = mupdf.PDFObject;

// The dictionary at `parent`/`path`, made the parent's own (a direct copy) so
// that changing it changes no other page; made empty where there is none.
export function ownDictionary(document: PdfDocument, parent: PdfObject, ...path: string[]): PdfObject {
  let holder = parent.resolve();
  for (const key of path) {
    const copy = withHandle(holder.get(key), (value) => {
      const own = document.newDictionary();
      if (value.isDictionary()) entries(value, (item, name) => own.put(name, item));
      return own;
    });
    holder.put(key, copy);
    copy.destroy();
    const next = holder.get(key);
    holder.destroy();
    holder = next;
  }
  return holder;
}

// Each entry of a dictionary, its value's handle destroyed after `visit`.
export function entries(dictionary: PdfObject, visit: (value: PdfObject, key: string) => void): void {
  dictionary.forEach((value, key) => {
    try {
      visit(value, String(key));
    } finally {
      value.destroy();
    }
  });
}

// withHandle for work that waits: the handle lives until the work is done.
export async function holding<Handle extends { destroy(): void }, Result>(handle: Handle, work: (handle: Handle) => Promise<Result>): Promise<Result> {
  try {
    return await work(handle);
  } finally {
    handle.destroy();
  }
}
