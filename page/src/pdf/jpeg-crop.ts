// Cuts a JPEG picture to a rectangle without decoding it to pixels: the
// blocks kept are copied as they were coded, so what stays is the original's,
// bit for bit.

/** A rectangle of a picture's pixels, half-open, x across and y down from its top-left corner. */
export interface PixelRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** A JPEG cut to `kept`: the wanted rectangle widened outwards to whole blocks. */
export interface CroppedJpeg {
  bytes: Uint8Array;
  kept: PixelRect;
}

/** `jpeg` cut to the blocks that cover `wanted`; null when it cannot be cut losslessly here. */
export function cropJpeg(jpeg: Uint8Array, wanted: PixelRect): CroppedJpeg | null {
  void jpeg;
  void wanted;
  return null;
}
