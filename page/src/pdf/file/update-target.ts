import type { mupdf } from "../library";
import { withHandle, type PdfDocument } from "./pdf-document";

// Where the objects of a changed document go: appended to the file as an
// update (see appended-update) or into a document that is saved whole.

/** An object of the file: its number and generation. */
export interface ObjectRef {
  num: number;
  gen: number;
}

export interface SaveTarget {
  /** The document the objects are read from and made in. */
  readonly document: PdfDocument;
  /** The number of an object that is new in the result. */
  newObject(): number;
  /** Object `ref` of the result is `value`; the target takes what it needs of it at once. */
  write(ref: ObjectRef, value: mupdf.PDFObject): void;
  /** A new stream object of the result holding `text` (ASCII), unfiltered; its number. */
  newStream(text: string): number;
}

export function refOf(object: mupdf.PDFObject): ObjectRef {
  // The binding tells an object's number but not its generation; its own
  // text for a reference carries both.
  const [, gen] = /^\d+ (\d+) R$/.exec(object.toString()) ?? [];
  return { num: object.asIndirect(), gen: Number(gen ?? 0) };
}

// A new dictionary or array with the entries of `object`, whose values are
// shared rather than copied; changing an entry of the copy leaves the
// original as it is. The binding walks a dictionary only through forEach,
// which hands out a wrapper for every key that it never gives back; keys are
// names, which the library does not allocate, so that costs no library memory.
export function shallowCopy(document: PdfDocument, object: mupdf.PDFObject): mupdf.PDFObject {
  if (object.isArray()) {
    const copy = document.newArray();
    for (let i = 0; i < object.length; i++) withHandle(object.get(i), (item) => copy.push(item));
    return copy;
  }
  const copy = document.newDictionary();
  object.forEach((value, key) => {
    withHandle(value, () => copy.put(key, value));
  });
  return copy;
}
