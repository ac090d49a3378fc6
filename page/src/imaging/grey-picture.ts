/** A picture of one byte per pixel, 0 black to 255 white, rows top to bottom. */
export interface GreyPicture {
  width: number;
  height: number;
  /** Bytes from one row to the next (at least `width`). */
  stride: number;
  pixels: Uint8Array;
}
