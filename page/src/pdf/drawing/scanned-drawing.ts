// A scanned page drawn from its picture decoded outside the library: the
// small picture becomes a library image and is drawn as the page would draw
// it, with the same transformation, onto white, so that placement, rotation,
// crop box and user unit come out exactly as the library's own drawing.
import type { DctScale, DecodedJpeg, DecodedSamples, JpegDecoder } from "../../model/jpeg-picture";
import { mupdf } from "../library";
import type { Matrix } from "../content/page-frame";
import { withHandle } from "../file/pdf-document";
import type { ScannedPicture } from "../content/scanned-page";

/**
 * The smallest decoding of `picture` that still has a pixel for every device
 * pixel it covers when drawn with `ctm`, as the library picks its own.
 */
export function dctScaleFor(picture: ScannedPicture, ctm: Matrix): DctScale {
  const [a, b, c, d] = mupdf.Matrix.concat(picture.toPage, ctm);
  const across = Math.hypot(a, b);
  const down = Math.hypot(c, d);
  for (const scale of [8, 4, 2] as const) {
    if (Math.ceil(picture.width / scale) >= across && Math.ceil(picture.height / scale) >= down) return scale;
  }
  return 1;
}

/**
 * `picture` decoded for drawing with `ctm`, in grey when `grey` and the
 * picture's grey is its luminance (device grey or RGB, not inverted); null
 * when the decoder declines or gives back something other than the picture
 * the page describes.
 */
export async function decodeFor(picture: ScannedPicture, ctm: Matrix, decode: JpegDecoder, grey = false): Promise<DecodedJpeg | null> {
  const scale = dctScaleFor(picture, ctm);
  const samples: DecodedSamples = grey && "device" in picture.colorSpace && picture.components !== 4 ? "grey" : "own";
  const decoded = await decode(picture.jpeg, scale, samples);
  if (!decoded) return null;
  const fits =
    decoded.components === (samples === "grey" ? 1 : picture.components) &&
    decoded.width === Math.ceil(picture.width / scale) &&
    decoded.height === Math.ceil(picture.height / scale);
  return fits ? decoded : null;
}

/**
 * A `width` by `height` picture in `colorSpace` of the page `picture` is all
 * of, drawn with `ctm` (page space to the picture's pixels). The caller
 * destroys it.
 */
export function drawScanned(
  picture: ScannedPicture,
  decoded: DecodedJpeg,
  colorSpace: mupdf.ColorSpace,
  [width, height]: [number, number],
  ctm: Matrix,
): mupdf.Pixmap {
  const output = new mupdf.Pixmap(colorSpace, [0, 0, width, height], false);
  try {
    output.clear(255);
    withHandle(pictureImage(picture, decoded), (image) =>
      withHandle(new mupdf.DrawDevice(mupdf.Matrix.identity, output), (device) => {
        device.fillImage(image, mupdf.Matrix.concat(picture.toPage, ctm), 1);
        device.close();
      }),
    );
    return output;
  } catch (error) {
    output.destroy();
    throw error;
  }
}

function pictureImage(picture: ScannedPicture, decoded: DecodedJpeg): mupdf.Image {
  const space = decoded.components === picture.components ? pictureSpace(picture) : { colorSpace: mupdf.ColorSpace.DeviceGray, own: false };
  try {
    return withHandle(new mupdf.Pixmap(space.colorSpace, [0, 0, decoded.width, decoded.height], false), (pixels) => {
      const samples = pixels.getPixels();
      samples.set(decoded.samples);
      if (picture.inverted) for (let i = 0; i < samples.length; i++) samples[i] = 255 - samples[i]!;
      return new mupdf.Image(pixels);
    });
  } finally {
    if (space.own) space.colorSpace.destroy();
  }
}

const DEVICE_SPACES = () => ({ 1: mupdf.ColorSpace.DeviceGray, 3: mupdf.ColorSpace.DeviceRGB, 4: mupdf.ColorSpace.DeviceCMYK });

function pictureSpace(picture: ScannedPicture): { colorSpace: mupdf.ColorSpace; own: boolean } {
  if ("device" in picture.colorSpace) return { colorSpace: DEVICE_SPACES()[picture.colorSpace.device], own: false };
  return { colorSpace: new mupdf.ColorSpace(picture.colorSpace.profile, "ICCBased"), own: true };
}

/** The pixel size the library gives a page region `width` by `height` points drawn at `scale`. */
export function pixelSize(width: number, height: number, scale: number): [number, number] {
  return [Math.max(1, Math.ceil(width * scale - 0.001)), Math.max(1, Math.ceil(height * scale - 0.001))];
}
