import type { Box } from "../../model/cut-geometry";
import { mupdf } from "../library";
import { withHandle, type PdfDocument } from "../file/pdf-document";

// Whether page `index` draws any text or path that shows, in colour other
// than white, inside `box` (in its displayed space, from its top-left
// corner). Text that does not show (the invisible layer under a scan) and
// pictures are not counted: pictures are judged by their pixels. This
// catches what the small grey picture is too coarse to see, such as a
// light, small footnote number on a typeset page.
export function drawsVisibleObjectsIn(document: PdfDocument, index: number, box: Box): boolean {
  return withHandle(document.loadPage(index), (page) => {
    const [bx, by] = page.getBounds("CropBox");
    const [x0, y0, x1, y1] = [box[0] + bx, box[1] + by, box[2] + bx, box[3] + by];
    let found = false;
    const within = (bounds: mupdf.Rect) => bounds[0] < x1 && bounds[2] > x0 && bounds[1] < y1 && bounds[3] > y0;
    const note = (colorspace: mupdf.ColorSpace, color: number[], alpha: number, bounds: () => mupdf.Rect) => {
      if (!found && alpha > 0 && inked(colorspace, color) && within(bounds())) found = true;
    };
    // The library takes no stroke state for the bounds of a fill, which its typings do not say.
    const fill = null as unknown as mupdf.StrokeState;
    const device = new mupdf.Device({
      fillPath: (path, _, ctm, colorspace, color, alpha) => note(colorspace, color, alpha, () => path.getBounds(fill, ctm)),
      strokePath: (path, stroke, ctm, colorspace, color, alpha) =>
        note(colorspace, color, alpha, () => path.getBounds(stroke, ctm)),
      fillText: (text, ctm, colorspace, color, alpha) => note(colorspace, color, alpha, () => text.getBounds(fill, ctm)),
      strokeText: (text, stroke, ctm, colorspace, color, alpha) =>
        note(colorspace, color, alpha, () => text.getBounds(stroke, ctm)),
    });
    try {
      page.run(device, mupdf.Matrix.identity);
      device.close();
    } finally {
      device.destroy();
    }
    return found;
  });
}

// Paint that is not the paper's white; a colour space other than grey, RGB
// or CMYK (a spot colour) counts as ink.
function inked(colorspace: mupdf.ColorSpace, color: number[]): boolean {
  if (colorspace.isCMYK()) return color.some((value) => value > 0.05);
  if (colorspace.isGray() || colorspace.isRGB()) return color.some((value) => value < 0.95);
  return true;
}
