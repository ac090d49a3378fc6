import { AppendedUpdate } from "../file/appended-update";
import { readXrefTail, type XrefTail } from "../file/cross-reference";
import type { RandomAccessBytes } from "../../model/random-access-bytes";
import type { ByteSource } from "../file/byte-source";
import type { mupdf } from "../library";
import { isEncrypted, openPdfDocument, releaseDocument, saveToBytes, usePageTable, withHandle, type PdfDocument } from "../file/pdf-document";
import type { SplitPlan } from "./split";
import { writeSplit } from "./split-writer";

// How a split is saved. Where it can be, the result is the chosen file itself
// followed by an update that holds the new pages (see appended-update): the
// page puts the two together, and nothing of the file passes through the
// library or this worker. Where an update cannot be trusted to mean what it
// says, the whole document is written anew inside the library, whose heap
// bounds the size of such a file.

export type SaveMode = { appended: XrefTail } | { whole: string };

/** Whether a split of `document` (opened from `bytes`) can be saved as an update, and why not. */
export function saveModeOf(document: PdfDocument, bytes: RandomAccessBytes): SaveMode {
  // Objects were found where the file's cross-reference did not say: an
  // update pointing back at it would send readers to the broken one. The
  // library finds that out when it first reads the page tree.
  document.countPages();
  if (document.wasRepaired()) return { whole: "the file needed repair" };
  // New objects would have to be encrypted as the file's are.
  if (isEncrypted(document)) return { whole: "the file is encrypted" };
  if (!document.canBeSavedIncrementally()) return { whole: "the library cannot add to this file" };
  const tail = readXrefTail(bytes);
  if (tail === null) return { whole: "the file's last cross-reference section was not found" };
  return { appended: tail };
}

/** The update to append to the file for the split `plan` of `document`. */
export function appendedSplit(document: PdfDocument, fileSize: number, tail: XrefTail, plan: SplitPlan): Uint8Array {
  const update = new AppendedUpdate(document, fileSize, tail);
  writeSplit(plan, update);
  return update.finish();
}

/** The whole split file, written anew in a document of its own opened on `source` (the file's reader, in the engine). */
export function wholeSplit(source: ByteSource, plan: SplitPlan): Uint8Array {
  const { document, laterGeneration } = openWithSplit(source, plan);
  try {
    // The library writes an object it was given anew at generation 0, while
    // the references to it keep their generation, which other readers then
    // cannot follow (the catalog of such a file is not found). Numbering the
    // objects afresh writes every reference to match.
    return saveToBytes(document, laterGeneration ? "garbage=compact" : "");
  } finally {
    releaseDocument(document);
  }
}

/**
 * A document of its own opened on `source` with the split `plan` written
 * into it, whose pages are the result's; the caller releases it.
 * `laterGeneration`: an object it was written into has a generation above 0.
 */
export function splitDocument(source: ByteSource, plan: SplitPlan): { document: PdfDocument; laterGeneration: boolean } {
  const opened = openWithSplit(source, plan);
  try {
    // The library's table of pages was made of the sheets while the split
    // was written; made anew, it holds the result's pages.
    usePageTable(opened.document, false);
    usePageTable(opened.document, true);
    return opened;
  } catch (error) {
    releaseDocument(opened.document);
    throw error;
  }
}

function openWithSplit(source: ByteSource, plan: SplitPlan): { document: PdfDocument; laterGeneration: boolean } {
  const document = openPdfDocument(source);
  try {
    let laterGeneration = false;
    writeSplit(plan, {
      document,
      newObject: () => withHandle(document.createObject(), (object) => object.asIndirect()),
      newStream: (text) => withHandle(document.addStream(text, {}), (stream) => stream.asIndirect()),
      write: ({ num, gen }, value) => {
        laterGeneration ||= gen > 0;
        // A half shares what its sheet writes in the page itself (resources,
        // a contents array, boxes). Renumbering walks every object and would
        // renumber such a shared dictionary once for each page holding it,
        // which sends the halves to the wrong fonts and pictures; each page
        // gets a copy of its own, which is written the same.
        withHandle(copyOfDirect(document, value), (copy) =>
          withHandle(document.newIndirect(num), (object) => object.writeObject(copy)),
        );
      },
    });
    return { document, laterGeneration };
  } catch (error) {
    releaseDocument(document);
    throw error;
  }
}

// A copy of the dictionary or array `value` in which every dictionary and
// array written inside it is copied too; indirect references and plain values
// are kept.
function copyOfDirect(document: PdfDocument, value: mupdf.PDFObject): mupdf.PDFObject {
  const copy = value.isArray() ? document.newArray() : document.newDictionary();
  value.forEach((item, key) => {
    const container = !item.isIndirect() && (item.isDictionary() || item.isArray());
    const kept = container ? withHandle(item, (inner) => copyOfDirect(document, inner)) : item;
    withHandle(kept, (entry) => {
      if (typeof key === "number") copy.push(entry);
      else copy.put(key, entry);
    });
  });
  return copy;
}
