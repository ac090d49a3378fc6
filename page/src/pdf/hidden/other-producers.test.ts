import { beforeAll, describe, expect, test } from "vitest";
import { initDocumentLibrary } from "../library";
import { openPdfDocument, withHandle } from "../file/pdf-document";
import { pageJpegCutter } from "./hidden-content-save";
import { wholeSplitOf } from "../test-fixtures/hidden-split";
import { ghostscriptPages, ghostscriptSheet, throughCairo, twoUp } from "../test-fixtures/other-producers";
import { qpdfCheck } from "../test-fixtures/read-back";
import { pixelsOtherwise, popplerPictureCounts, popplerWords } from "../test-fixtures/split-compared";

beforeAll(async () => {
  await initDocumentLibrary();
});

// Sheets as programs other than ours write them. Each half keeps every word
// and picture the plain split shows in it, drawn where it was, and nothing
// else: its words are the plain half's words in view, its pictures those in
// view, and poppler draws it as the plain half away from the cut.
const ROWS: { name: string; make: () => Uint8Array; pictures: number[]; forms?: number[] }[] = [
  { name: "Ghostscript: lines set at a leading, pictures inline", make: ghostscriptSheet, pictures: [1, 1] },
  { name: "cairo", make: () => throughCairo(ghostscriptSheet()), pictures: [1, 1] },
  // The left page's form (595.28 pt wide) reaches 0.005 pt over the cut (595.275): it shows nothing there.
  { name: "pikepdf: two pages, each a form", make: () => twoUp(ghostscriptPages(), "pikepdf"), pictures: [1, 1], forms: [1, 1] },
  { name: "pypdf: two pages merged into the sheet's content", make: () => twoUp(ghostscriptPages(), "pypdf"), pictures: [1, 1] },
];

describe("documents of other producers lose nothing of a half and keep nothing of the other", () => {
  test.each(ROWS)("$name", async ({ make, pictures, forms }) => {
    const bytes = make();
    const plain = await wholeSplitOf(bytes);
    const kept = await wholeSplitOf(bytes, pageJpegCutter);
    const check = qpdfCheck(kept);
    expect(check.status, check.output).toBe(0);
    const pages = withHandle(openPdfDocument(kept), (document) => document.countPages());
    expect(pages).toBe(pictures.length);
    const pictureCounts = popplerPictureCounts(kept);
    for (let page = 1; page <= pages; page++) {
      expect(popplerWords(kept, page, false), `page ${page}`).toEqual(popplerWords(plain, page, true));
      expect(pictureCounts.get(page) ?? 0, `page ${page}`).toBe(pictures[page - 1]);
      expect(pixelsOtherwise(plain, kept, page), `page ${page}`).toBe(0);
      if (forms) expect(formsNamed(kept, page - 1), `page ${page}`).toBe(forms[page - 1]);
    }
  });
});

// The forms page `index` names in its resources.
function formsNamed(bytes: Uint8Array, index: number): number {
  return withHandle(openPdfDocument(bytes), (document) =>
    withHandle(document.findPage(index), (page) =>
      withHandle(page.get("Resources", "XObject"), (xobjects) => {
        let count = 0;
        if (xobjects.isDictionary()) {
          xobjects.forEach((value) => {
            if (withHandle(value, (form) => withHandle(form.get("Subtype"), (subtype) => subtype.isName() && subtype.asName() === "Form"))) count++;
          });
        }
        return count;
      }),
    ),
  );
}
