// The five soft patches of colour behind the landing view. Their looks are drawn
// once per start of the page, so every start shows a new arrangement that then
// stays put.

export const BLOB_COUNT = 5;

export interface BlobStyle {
  backgroundColor: string;
  width: string;
  height: string;
  left: string;
  top: string;
  animationDelay: string;
}

/**
 * Draws every blob's look from `random` (uniform in [0, 1)): seven numbers per
 * blob, blob 0 first, in the order red, green, blue, width, height, left, top.
 * Colours are not rounded; sizes run from 5rem to 15rem, so the blobs are
 * ellipses, and positions from 0% to 100% of the layer.
 */
export function drawBlobStyles(random: () => number): BlobStyle[] {
  const styles: BlobStyle[] = [];
  for (let index = 0; index < BLOB_COUNT; index++) {
    const red = random() * 255;
    const green = random() * 255;
    const blue = random() * 255;
    const width = random() * 10 + 5;
    const height = random() * 10 + 5;
    const left = random() * 100;
    const top = random() * 100;
    styles.push({
      backgroundColor: `rgba(${red}, ${green}, ${blue}, 0.3)`,
      width: `${width}rem`,
      height: `${height}rem`,
      left: `${left}%`,
      top: `${top}%`,
      animationDelay: `${index * 0.5}s`,
    });
  }
  return styles;
}
