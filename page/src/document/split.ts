import type { PdfSource } from "./byte-source";
import { isSinglePage, sheetHalfBoxes } from "./cut-geometry";
import { mupdf } from "./library";
import { pageOrder, type SheetPart } from "./page-order";
import { boxOf, openPdfDocument, withHandle, type PdfDocument, type PdfPage } from "./pdf-document";
import { cutOffsetOfSheet, DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "./split-options";

// An A4 portrait sheet in points, placed at the top-left corner of each half.
const A4_TRIM: mupdf.Rect = [0, 0, 595.28, 841.89];

// Builds a document holding, for every source page, a page showing the left
// half of the page as displayed, then one showing the right half; the options
// change the order of the halves, keep single pages whole and move the cut
// (see pageOrder and halfBoxes). The new pages draw the source's own content
// streams and resources; nothing is rendered again. A refusal of the order
// (a booklet that does not fold) throws with the reason.
//
// The halves are built inside a document of their own opened on the same
// file, so they refer to the file's objects rather than to copies of them:
// nothing of the source is copied into the library's heap, and saving reads
// each stream from the file as it writes it. The source's own document (the
// one the previews come from) is not touched.
export function splitToA4(source: PdfSource, options: SplitOptions = DEFAULT_SPLIT_OPTIONS): PdfDocument {
  const document = openPdfDocument(source);
  try {
    splitInPlace(document, options);
    return document;
  } catch (error) {
    document.destroy();
    throw error;
  }
}

// Replaces the pages of `document` by their parts, in the order the options ask for.
function splitInPlace(document: PdfDocument, options: SplitOptions): void {
  const count = document.countPages();
  // The new page objects of every sheet, by part.
  const parts: Partial<Record<SheetPart, mupdf.PDFObject>>[] = [];
  try {
    const singles: boolean[] = [];
    for (let index = 0; index < count; index++) {
      withHandle(document.loadPage(index), (page) => {
        const single = isSinglePage(page.getBounds("CropBox"));
        singles.push(single);
        parts.push(
          options.keepSinglePages && single
            ? { whole: newWholePageLike(document, page) }
            : { left: newPageLike(document, page), right: newPageLike(document, page) },
        );
      });
    }
    const order = pageOrder(count, options, singles);
    // The parts go in after the sheets, and then the sheets go; the page
    // objects of the sheets stay in the file, unused.
    for (const { sheet, part } of order) document.insertPage(-1, parts[sheet]![part]!);
    for (let index = 0; index < count; index++) document.deletePage(0);
    order.forEach(({ sheet, part }, index) => {
      if (part !== "whole") cropToHalf(document, index, part, cutOffsetOfSheet(options, sheet), sheet);
    });
  } finally {
    for (const sheet of parts) for (const object of Object.values(sheet)) object.destroy();
  }
}

// A new page object that shows exactly what `page` shows: the same visible
// region, the same rotation and scale, the same content and resources, by
// reference. Annotations, links and other page entries are not carried over.
// Every inheritable entry is written on the page itself, since the page will
// sit elsewhere in the page tree than the page it copies.
function newPageLike(document: PdfDocument, page: PdfPage): mupdf.PDFObject {
  return withHandle(page.getObject(), (source) => {
    const copy = document.newDictionary();
    try {
      putValue(document, copy, "Type", "Page");
      putValue(document, copy, "MediaBox", visibleBoxInPdfSpace(page));
      putValue(document, copy, "Rotate", pageRotation(source));
      withHandle(source.getInheritable("Resources"), (resources) => {
        if (resources.isNull()) withHandle(document.newDictionary(), (empty) => copy.put("Resources", empty));
        else copy.put("Resources", resources);
      });
      // Contents is not inheritable: the page's own entry or nothing.
      withHandle(source.get("Contents"), (contents) => {
        if (!contents.isNull()) copy.put("Contents", contents);
      });
      // The copy's page space has to match the source's, and that includes
      // the size of its unit.
      withHandle(source.get("UserUnit"), (userUnit) => {
        if (userUnit.isNumber()) withHandle(document.newReal(userUnit.asNumber()), (value) => copy.put("UserUnit", value));
      });
      return withHandle(copy, () => document.addObject(copy));
    } catch (error) {
      copy.destroy();
      throw error;
    }
  });
}

// Puts a plain value. The binding makes a library object of it (and of each
// item of an array), which is ours to release.
function putValue(
  document: PdfDocument,
  dictionary: mupdf.PDFObject,
  key: string,
  value: string | number | number[],
): void {
  if (!Array.isArray(value)) {
    dictionary.put(key, value).destroy();
    return;
  }
  withHandle(document.newArray(value.length), (array) => {
    for (const item of value) array.push(item).destroy();
    dictionary.put(key, array);
  });
}

// The region the page shows (its crop box within its media box, after the
// library's own fallbacks for missing or broken boxes), in the PDF's own
// coordinates. The library gives it in page space, where it always starts at
// 0, 0; taking it back through the page transform undoes rotation, user unit
// and the box's offset from the user-space origin. Written as 32-bit values,
// as the library writes every box.
function visibleBoxInPdfSpace(page: PdfPage): number[] {
  const box = mupdf.Rect.transform(page.getBounds("CropBox"), mupdf.Matrix.invert(page.getTransform()));
  // Adding 0 turns the -0 that the inversion can produce into 0.
  return box.map((value) => Math.fround(value) + 0);
}

// Rotate is inheritable and, in files in the wild, not always a multiple of 90;
// snap it the way the library does when it displays the page.
function pageRotation(page: mupdf.PDFObject): mupdf.Rotate {
  return withHandle(page.getInheritable("Rotate"), (value) => {
    const degrees = ((Math.trunc(value.isNumber() ? value.asNumber() : 0) % 360) + 360) % 360;
    return ((90 * Math.floor((degrees + 45) / 90)) % 360) as mupdf.Rotate;
  });
}

// A page kept whole: as newPageLike, with the sheet's own boxes rather than
// its visible region alone, so that the page comes out as it went in.
function newWholePageLike(document: PdfDocument, page: PdfPage): mupdf.PDFObject {
  const copy = newPageLike(document, page);
  try {
    withHandle(page.getObject(), (source) => {
      const media = source.getInheritable("MediaBox");
      const crop = source.getInheritable("CropBox");
      withHandle(media, () =>
        withHandle(crop, () => {
          // A sheet without a usable media box keeps the region the library shows.
          if (boxOf(media) === null) return;
          copy.put("MediaBox", media);
          if (boxOf(crop) !== null) copy.put("CropBox", crop);
        }),
      );
      for (const name of ["TrimBox", "BleedBox", "ArtBox"]) {
        withHandle(source.get(name), (box) => {
          if (boxOf(box) !== null) copy.put(name, box);
        });
      }
    });
    return copy;
  } catch (error) {
    copy.destroy();
    throw error;
  }
}

// Both boxes are given in the page's page space, which follows its rotation
// and user unit: the halves are those of the page as displayed, and the cut
// moves in points as the user sees them. The crop box comes first; the page
// space then starts at the top-left corner of the half, which is where the
// trim box belongs.
function cropToHalf(document: PdfDocument, index: number, half: "left" | "right", cutOffsetMm: number, sheet: number): void {
  withHandle(document.loadPage(index), (page) => {
    const halves = sheetHalfBoxes(page.getBounds("CropBox"), cutOffsetMm, sheet);
    page.setPageBox("CropBox", [...halves[half]]);
    page.setPageBox("TrimBox", A4_TRIM);
  });
}
