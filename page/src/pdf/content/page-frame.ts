import type { Box } from "../../model/cut-geometry";
import { mupdf } from "../library";
import { boxOf, withHandle, type PdfDocument, type PdfPage } from "../file/pdf-document";

// How a page is displayed, read from its page object where its boxes are
// plain and from the loaded page otherwise. Loading a page also reads its
// resources (to learn whether it uses transparency); in a scan they lie far
// from the page object, between megabytes of pictures, and reading them for
// every page of a chosen file is most of the time it takes to open or split it.
//
// Page space is the frame the library gives page bounds in: points, origin at
// the top-left corner of the visible region, y down, rotation and user unit
// applied. The file's own coordinates are the PDF's default user space.

export type Matrix = mupdf.Matrix;

export interface PageFrame {
  /** The displayed size in points: crop box, rotation and user unit applied. */
  width: number;
  height: number;
  /** The region the page shows, in the file's own coordinates. */
  visible: Box;
  /** Rotation snapped to a multiple of 90, as the page is displayed. */
  rotate: mupdf.Rotate;
  /** The page's own user unit, when it has one. */
  userUnit: number | null;
  /** Page space to the file's coordinates. */
  toFile: Matrix;
  /** The file's coordinates to page space. */
  toPage: Matrix;
}

export function pageFrame(document: PdfDocument, index: number): PageFrame {
  const plain = withHandle(document.findPage(index), plainFrame);
  if (plain) return plain;
  return withHandle(document.loadPage(index), loadedFrame);
}

/**
 * A first look at page `index`'s frame, for laying out the previews before
 * the page tree has been read: where the page tree is flat (as scanners and
 * most writers make it: every kid a page), the kid itself. The library's own
 * lookup first reads the whole page tree, which in a scan is one read of the
 * file for every page. Null where the tree is not flat or the page not plain;
 * the frame is then left to pageFrame, as is every frame that matters.
 */
export function firstLookFrame(document: PdfDocument, index: number): PageFrame | null {
  return withHandle(document.getTrailer(), (trailer) =>
    withHandle(trailer.get("Root", "Pages"), (tree) =>
      withHandle(tree.get("Kids"), (kids) => {
        const count = withHandle(tree.get("Count"), (value) => (value.isNumber() ? value.asNumber() : -1));
        if (!kids.isArray() || kids.length !== count || index >= count) return null;
        return withHandle(kids.get(index), (kid) => {
          const isPage = withHandle(kid.get("Type"), (type) => type.isName() && type.asName() === "Page");
          return isPage ? plainFrame(kid) : null;
        });
      }),
    ),
  );
}

// The frame of a page whose media box is four numbers, whose crop box is
// absent or four numbers within it, whose rotation is a multiple of 90
// degrees and whose user unit is absent or positive; null for any other
// page, which the library frames by rules of its own (fallbacks for missing
// or broken boxes, rotations snapped from odd angles).
export function plainFrame(page: mupdf.PDFObject): PageFrame | null {
  const media = withHandle(page.getInheritable("MediaBox"), boxOf);
  const crop = withHandle(page.getInheritable("CropBox"), (box) => (box.isNull() ? media : boxOf(box)));
  const rotate = withHandle(page.getInheritable("Rotate"), (value) =>
    value.isNull() ? 0 : value.isNumber() ? value.asNumber() : NaN,
  );
  const ownUnit = withHandle(page.get("UserUnit"), (value) => (value.isNull() ? null : value.isNumber() ? value.asNumber() : NaN));
  const unit = ownUnit ?? 1;
  if (!media || !crop || !(unit > 0) || !Number.isInteger(rotate / 90)) return null;
  const [mx0, my0, mx1, my1] = media;
  const [cx0, cy0, cx1, cy1] = crop;
  if (cx0 < mx0 || cy0 < my0 || cx1 > mx1 || cy1 > my1) return null;
  if (!((cx1 - cx0) * unit >= 1 && (cy1 - cy0) * unit >= 1)) return null;
  const turn = ((((rotate % 360) + 360) % 360) as mupdf.Rotate);
  // As the library builds it: y flipped and scaled by the user unit, turned
  // clockwise by the rotation, then moved so the region starts at 0, 0.
  const turned = mupdf.Matrix.concat(rotation(-turn), [unit, 0, 0, -unit, 0, 0]);
  const [x0, y0, x1, y1] = transformBox(crop, turned);
  const toPage = mupdf.Matrix.concat(turned, [1, 0, 0, 1, -x0, -y0]);
  return {
    width: x1 - x0,
    height: y1 - y0,
    visible: crop,
    rotate: turn,
    userUnit: ownUnit,
    toFile: mupdf.Matrix.invert(toPage),
    toPage,
  };
}

function loadedFrame(page: PdfPage): PageFrame {
  const bounds = page.getBounds("CropBox");
  const toPage = page.getTransform();
  const toFile = mupdf.Matrix.invert(toPage);
  return withHandle(page.getObject(), (object) => ({
    width: bounds[2] - bounds[0],
    height: bounds[3] - bounds[1],
    // Written as 32-bit values, as the library writes every box; adding 0
    // turns the -0 that the inversion can produce into 0.
    visible: transformBox(bounds, toFile).map((value) => Math.fround(value) + 0) as unknown as Box,
    rotate: snappedRotation(object),
    userUnit: withHandle(object.get("UserUnit"), (value) => (value.isNumber() ? value.asNumber() : null)),
    toFile,
    toPage,
  }));
}

// Rotate is inheritable and, in files in the wild, not always a multiple of 90;
// snap it the way the library does when it displays the page.
function snappedRotation(page: mupdf.PDFObject): mupdf.Rotate {
  return withHandle(page.getInheritable("Rotate"), (value) => {
    const degrees = ((Math.trunc(value.isNumber() ? value.asNumber() : 0) % 360) + 360) % 360;
    return ((90 * Math.floor((degrees + 45) / 90)) % 360) as mupdf.Rotate;
  });
}

/** A box given in the page's page space, in the file's own coordinates, as 32-bit values. */
export function boxInFile(frame: PageFrame, box: Box): number[] {
  return transformBox(box, frame.toFile).map((value) => Math.fround(value) + 0);
}

/** Where a point of the file's coordinates lies across the page as displayed, if that is known. */
export function displayedX(frame: PageFrame, x: number | null, y: number | null): number | null {
  const [a, , c, , e] = frame.toPage;
  if ((x === null && a !== 0) || (y === null && c !== 0)) return null;
  return a * (x ?? 0) + c * (y ?? 0) + e;
}

// Exact for multiples of 90 degrees, which is all a page can be turned by; the
// binding's Matrix.rotate goes through sine and cosine and is not.
function rotation(degrees: number): Matrix {
  const turn = ((degrees % 360) + 360) % 360;
  const [cos, sin] = turn === 0 ? [1, 0] : turn === 90 ? [0, 1] : turn === 180 ? [-1, 0] : [0, -1];
  return [cos, sin, -sin, cos, 0, 0];
}

function transformBox(box: readonly number[], matrix: Matrix): Box {
  const [x0, y0, x1, y1] = mupdf.Rect.transform([...box] as mupdf.Rect, matrix);
  return [x0, y0, x1, y1];
}
