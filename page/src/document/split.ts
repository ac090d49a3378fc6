import * as mupdf from "mupdf";
import { createPdfDocument, withHandle, type PdfDocument, type PdfPage } from "./pdf-document";

// An A4 portrait sheet in points, placed at the top-left corner of each half.
const A4_TRIM: mupdf.Rect = [0, 0, 595.28, 841.89];

// Builds a new document holding, for every source page, a page showing the
// left half of the page as displayed, then one showing the right half. The new
// pages draw the source's own content streams and resources; nothing is
// rendered again. The source is only read.
//
// One graft map serves the whole split, so every source object is copied once
// and shared by both halves and by every page that uses it: the result is about
// the size of the source rather than twice it, which is what lets a book-sized
// scan fit in the WebAssembly heap at all.
export function splitToA4(source: PdfDocument): PdfDocument {
  const target = createPdfDocument();
  try {
    withHandle(target.newGraftMap(), (graftMap) => {
      const count = source.countPages();
      for (let index = 0; index < count; index++) {
        withHandle(source.loadPage(index), (page) => {
          appendPageCopy(target, page, graftMap);
          appendPageCopy(target, page, graftMap);
        });
        cropToHalf(target, 2 * index, "left");
        cropToHalf(target, 2 * index + 1, "right");
      }
    });
    return target;
  } catch (error) {
    target.destroy();
    throw error;
  }
}

// Appends to `target` a page that shows exactly what `page` (of another
// document) shows: the same visible region, the same rotation and scale, the
// same content and resources. Annotations, links and other page entries are
// not carried over. Pass the graft map of a larger job to share copied
// objects between pages; without one, this call copies everything afresh.
export function appendPageCopy(target: PdfDocument, page: PdfPage, graftMap?: mupdf.PDFGraftMap): void {
  if (!graftMap) {
    withHandle(target.newGraftMap(), (map) => appendPageCopy(target, page, map));
    return;
  }
  withHandle(page.getObject(), (source) => {
    // Resources are inheritable: a page may take them from the page tree.
    // Without any, the library gives the copy an empty dictionary.
    const copy = withHandle(copyOrNull(graftMap, source.getInheritable("Resources")), (resources) =>
      withHandle(new mupdf.Buffer(), (noContent) =>
        target.addPage(visibleBoxInPdfSpace(page), pageRotation(source), resources, noContent),
      ),
    );
    withHandle(copy, () => {
      // Contents is not inheritable: the page's own entry or nothing.
      withHandle(copyOrNull(graftMap, source.get("Contents")), (contents) => {
        if (!contents.isNull()) copy.put("Contents", contents);
      });
      // The copy's page space has to match the source's, and that includes
      // the size of its unit.
      withHandle(source.get("UserUnit"), (userUnit) => {
        if (userUnit.isNumber()) withHandle(target.newReal(userUnit.asNumber()), (value) => copy.put("UserUnit", value));
      });
      target.insertPage(-1, copy);
    });
  });
}

// Copies `object` into the map's document; the null object (an entry that is
// not there) stays the null object.
function copyOrNull(map: mupdf.PDFGraftMap, object: mupdf.PDFObject): mupdf.PDFObject {
  if (object.isNull()) return object;
  return withHandle(object, (original) => map.graftObject(original));
}

// The region the page shows (its crop box within its media box, after the
// library's own fallbacks for missing or broken boxes), in the PDF's own
// coordinates. The library gives it in page space, where it always starts at
// 0, 0; taking it back through the page transform undoes rotation, user unit
// and the box's offset from the user-space origin.
function visibleBoxInPdfSpace(page: PdfPage): mupdf.Rect {
  const box = mupdf.Rect.transform(page.getBounds("CropBox"), mupdf.Matrix.invert(page.getTransform()));
  // Adding 0 turns the -0 that the inversion can produce into 0.
  return [box[0] + 0, box[1] + 0, box[2] + 0, box[3] + 0];
}

// Rotate is inheritable and, in files in the wild, not always a multiple of 90;
// snap it the way the library does when it displays the page.
function pageRotation(page: mupdf.PDFObject): mupdf.Rotate {
  return withHandle(page.getInheritable("Rotate"), (value) => {
    const degrees = ((Math.trunc(value.isNumber() ? value.asNumber() : 0) % 360) + 360) % 360;
    return ((90 * Math.floor((degrees + 45) / 90)) % 360) as mupdf.Rotate;
  });
}

// Both boxes are given in the page's page space, which follows its rotation:
// the halves are those of the page as displayed. The crop box comes first; the
// page space then starts at the top-left corner of the half, which is where the
// trim box belongs.
function cropToHalf(document: PdfDocument, index: number, half: "left" | "right"): void {
  withHandle(document.loadPage(index), (page) => {
    const [x0, y0, x1, y1] = page.getBounds("CropBox");
    const middle = x0 + (x1 - x0) / 2;
    page.setPageBox("CropBox", half === "left" ? [x0, y0, middle, y1] : [middle, y0, x1, y1]);
    page.setPageBox("TrimBox", A4_TRIM);
  });
}
