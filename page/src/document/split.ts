import * as mupdf from "mupdf";
import { createPdfDocument, type PdfDocument, type PdfPage } from "./pdf-document";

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
    const graftMap = target.newGraftMap();
    try {
      const count = source.countPages();
      for (let index = 0; index < count; index++) {
        const page = source.loadPage(index);
        try {
          appendPageCopy(target, page, graftMap);
          appendPageCopy(target, page, graftMap);
        } finally {
          page.destroy();
        }
        cropToHalf(target, 2 * index, "left");
        cropToHalf(target, 2 * index + 1, "right");
      }
    } finally {
      graftMap.destroy();
    }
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
  const ownMap = graftMap ? undefined : target.newGraftMap();
  const map = graftMap ?? ownMap!;
  const source = page.getObject();
  try {
    const resources = withCopy(map, source.getInheritable("Resources"));
    try {
      const emptyContent = new mupdf.Buffer();
      let copy: mupdf.PDFObject;
      try {
        // A missing or non-dictionary entry gets the library's empty dictionary.
        copy = target.addPage(visibleBoxInPdfSpace(page), pageRotation(source), resources, emptyContent);
      } finally {
        emptyContent.destroy();
      }
      try {
        // Contents is not inheritable: the page's own entry or nothing.
        const contents = withCopy(map, source.get("Contents"));
        try {
          if (!contents.isNull()) copy.put("Contents", contents);
        } finally {
          contents.destroy();
        }
        // The page space of the copy has to match the source's, and that
        // includes the size of its unit.
        const userUnit = source.get("UserUnit");
        try {
          if (userUnit.isNumber()) {
            const value = target.newReal(userUnit.asNumber());
            try {
              copy.put("UserUnit", value);
            } finally {
              value.destroy();
            }
          }
        } finally {
          userUnit.destroy();
        }
        target.insertPage(-1, copy);
      } finally {
        copy.destroy();
      }
    } finally {
      resources.destroy();
    }
  } finally {
    source.destroy();
    ownMap?.destroy();
  }
}

// Copies `object` into the map's document, or gives back the null object.
function withCopy(map: mupdf.PDFGraftMap, object: mupdf.PDFObject): mupdf.PDFObject {
  try {
    return object.isNull() ? object : map.graftObject(object);
  } finally {
    if (!object.isNull()) object.destroy();
  }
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
  const value = page.getInheritable("Rotate");
  try {
    let degrees = value.isNumber() ? Math.trunc(value.asNumber()) : 0;
    degrees = ((degrees % 360) + 360) % 360;
    return ((90 * Math.floor((degrees + 45) / 90)) % 360) as mupdf.Rotate;
  } finally {
    value.destroy();
  }
}

// Both boxes are given in the page's page space, which follows its rotation:
// the halves are those of the page as displayed. The crop box comes first; the
// page space then starts at the top-left corner of the half, which is where the
// trim box belongs.
function cropToHalf(document: PdfDocument, index: number, half: "left" | "right"): void {
  const page = document.loadPage(index);
  try {
    const [x0, y0, x1, y1] = page.getBounds("CropBox");
    const middle = x0 + (x1 - x0) / 2;
    page.setPageBox("CropBox", half === "left" ? [x0, y0, middle, y1] : [middle, y0, x1, y1]);
    page.setPageBox("TrimBox", A4_TRIM);
  } finally {
    page.destroy();
  }
}
