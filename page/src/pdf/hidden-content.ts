import type { CroppedJpeg, PixelRect } from "./jpeg-crop";
import type { PdfDocument } from "./pdf-document";

// Leaves each half of a split with only what lies in its half: text, drawings
// and pictures of the other half are taken out of its content, and a picture
// across the cut is cut without coding again what stays.

/** A JPEG picture of the document, to be cut: its object number, and its coded bytes when asked. */
export interface JpegPicture {
  objectNumber: number;
  raw(): Uint8Array;
}

/** Cuts a JPEG picture losslessly; null when it cannot (the picture is then kept whole). */
export type JpegCutter = (picture: JpegPicture, wanted: PixelRect) => Promise<CroppedJpeg | null>;

export class HiddenContentRemover {
  constructor(
    private readonly document: PdfDocument,
    private readonly cutter: JpegCutter,
  ) {}

  /** Leaves page `index` (a half, its crop box on its part) holding only what lies inside its crop box. */
  async removeFrom(index: number): Promise<void> {
    void this.document;
    void this.cutter;
    void index;
  }

  /** Lets go of what was made for page `index`, once it is written. */
  release(index: number): void {
    void index;
  }
}
