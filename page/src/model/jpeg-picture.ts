// A scanned page's JPEG as the page asks for it outside the library, and the
// samples that come back: the shapes the library layer and the shell's
// protocol share.

/** Grey, RGB or CMYK. */
export type JpegComponents = 1 | 3 | 4;

/** 1/scale of the picture's size, which the DCT can decode to directly. */
export type DctScale = 1 | 2 | 4 | 8;

/** Where a picture's JPEG lies in the file: its object's offset and number, and its stream's /Length. */
export interface JpegReference {
  at: number;
  object: number;
  length: number;
}

/** The picture's own components, or one grey component. */
export type DecodedSamples = "own" | "grey";

export interface DecodedJpeg {
  width: number;
  height: number;
  components: JpegComponents;
  /** Rows top to bottom, no padding, in the JPEG's own components (CMYK as stored) or grey. */
  samples: Uint8Array;
}

/** Decodes a JPEG at 1/scale of its size; null when it cannot, and the library is to decode it instead. */
export type JpegDecoder = (jpeg: JpegReference, scale: DctScale, samples: DecodedSamples) => Promise<DecodedJpeg | null>;

/** A rectangle of a picture's pixels, half-open, x across and y down from its top-left corner. */
export interface PixelRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** A JPEG cut to `kept`: the wanted rectangle widened outwards to whole blocks. */
export interface JpegCut {
  bytes: Uint8Array;
  kept: PixelRect;
}

/**
 * Cuts a picture's JPEG, found by reference, losslessly to the blocks over a
 * rectangle: null where it cannot be cut so (the picture stays whole),
 * undefined where the cutter did not answer and the page is to cut the bytes itself.
 */
export type JpegCutterByReference = (jpeg: JpegReference, wanted: PixelRect) => Promise<JpegCut | null | undefined>;
