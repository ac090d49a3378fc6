import type { JpegCut, PixelRect } from "../../model/jpeg-picture";
import { mupdf } from "../library";
import { itemsOf, withHandle, type PdfDocument } from "../file/pdf-document";
import type { Matrix } from "../content/content-placements";
import { deflate } from "../file/deflate";
import { entries, holding } from "./own-dictionary";
import { intersection, type Rect } from "./rects";
import { cutSamples } from "./sample-crop";

// A picture across a half's crop box cut to the part in view, placed where
// that part was: a JPEG by the cutter given (losslessly, on its block
// boundaries), other pictures by their decoded samples, cut and deflated;
// masks cut alike, where their pixels allow.

/** A JPEG picture of the document, to be cut: its object number, and its coded bytes when asked. */
export interface JpegPicture {
  objectNumber: number;
  raw(): Uint8Array;
}

/** Cuts a JPEG picture losslessly; null when it cannot (the picture is then kept whole). */
export type JpegCutter = (picture: JpegPicture, wanted: PixelRect) => Promise<JpegCut | null>;

type PdfObject = mupdf.PDFObject;

// Below this, a picture's edge and the crop box are taken to meet on a pixel boundary.
const PIXEL_EPSILON = 1e-3;

const DECODABLE_FILTERS = new Set([
  "FlateDecode",
  "Fl",
  "LZWDecode",
  "LZW",
  "RunLengthDecode",
  "RL",
  "ASCIIHexDecode",
  "AHx",
  "ASCII85Decode",
  "A85",
  "CCITTFaxDecode",
  "CCF",
  "JBIG2Decode",
]);

interface CutPicture {
  object: PdfObject;
  /** Where the cut picture lies in the unit square of the whole one. */
  placement: Matrix;
}

interface SamplesCut {
  bytes: Uint8Array;
  kept: PixelRect;
  deflated: boolean;
}

export class PictureCutter {
  constructor(
    private readonly document: PdfDocument,
    private readonly cutter: JpegCutter,
  ) {}

  // The part of `picture` that shows in `visible` (page space), with
  // `toPage` the picture's unit square to page space; "unseen" when that
  // part is less than a thousandth of its pixels wide (as where the crop box,
  // in single precision, meets a picture placed in double precision).
  async cutPicture(picture: PdfObject, toPage: Matrix, visible: Rect, made: number[]): Promise<CutPicture | "unseen" | null> {
    const width = numberIn(picture, "Width");
    const height = numberIn(picture, "Height");
    if (!(width >= 1 && height >= 1)) return null;
    const determinant = toPage[0] * toPage[3] - toPage[1] * toPage[2];
    if (!(Math.abs(determinant) > 1e-12)) return null;
    const seen = intersection(mupdf.Rect.transform([...visible] as mupdf.Rect, mupdf.Matrix.invert(toPage)) as Rect, [0, 0, 1, 1]);
    if (seen === null) return null;
    const wanted = pixelRect(seen, width, height);
    if (wanted.x1 <= wanted.x0 || wanted.y1 <= wanted.y0) return "unseen";
    if (wanted.x0 === 0 && wanted.y0 === 0 && wanted.x1 === width && wanted.y1 === height) return null;

    const cut = await this.cutSamples(picture, width, height, wanted);
    if (cut === null) return null;
    const { kept } = cut;
    const masks = new Map<string, PdfObject>();
    try {
      for (const key of ["SMask", "Mask"]) {
        const mask = picture.get(key);
        if (!mask.isStream()) {
          mask.destroy();
          continue;
        }
        const maskCut = await holding(mask, (mask) => this.cutMask(mask, width, height, kept, made));
        if (maskCut === null) return null;
        masks.set(key, maskCut);
      }
      const object = this.addPicture(picture, cut, masks, made);
      const [w, h] = [kept.x1 - kept.x0, kept.y1 - kept.y0];
      return { object, placement: [w / width, 0, 0, h / height, kept.x0 / width, 1 - kept.y1 / height] };
    } finally {
      for (const mask of masks.values()) mask.destroy();
    }
  }

  // A soft mask or stencil mask of a cut picture, cut to the same part of the
  // unit square: only where that part falls on its own pixel boundaries.
  private async cutMask(mask: PdfObject, width: number, height: number, kept: PixelRect, made: number[]): Promise<PdfObject | null> {
    const maskWidth = numberIn(mask, "Width");
    const maskHeight = numberIn(mask, "Height");
    const scaled = {
      x0: (kept.x0 * maskWidth) / width,
      x1: (kept.x1 * maskWidth) / width,
      y0: (kept.y0 * maskHeight) / height,
      y1: (kept.y1 * maskHeight) / height,
    };
    if (!Object.values(scaled).every(Number.isInteger)) return null;
    const cut = await this.cutSamples(mask, maskWidth, maskHeight, scaled);
    if (cut === null || !samePixels(cut.kept, scaled)) return null;
    return this.addPicture(mask, cut, new Map(), made);
  }

  private async cutSamples(picture: PdfObject, width: number, height: number, wanted: PixelRect): Promise<SamplesCut | null> {
    const filters = filtersOf(picture);
    if (filters === null) return null;
    if (filters.length === 1 && filters[0] === "DCTDecode") {
      const objectNumber = picture.isIndirect() ? picture.asIndirect() : 0;
      const jpeg = await this.cutter({ objectNumber, raw: () => withHandle(picture.readRawStream(), (buffer) => buffer.asUint8Array().slice()) }, wanted);
      if (jpeg === null || !covers(jpeg.kept, wanted, width, height)) return null;
      return { bytes: jpeg.bytes, kept: jpeg.kept, deflated: false };
    }
    if (!filters.every((filter) => DECODABLE_FILTERS.has(filter))) return null;
    const layout = withHandle(this.document.loadImage(picture), (image) => ({
      components: image.getImageMask() ? 1 : image.getNumberOfComponents(),
      bits: image.getImageMask() ? 1 : image.getBitsPerComponent(),
    }));
    const data = withHandle(picture.readStream(), (buffer) => buffer.asUint8Array().slice());
    if (data.length < Math.ceil((width * layout.components * layout.bits) / 8) * height) return null;
    const samples = cutSamples({ data, width, height, ...layout }, wanted);
    return { bytes: await deflate(samples), kept: wanted, deflated: true };
  }

  // A new picture object: `picture`'s entries, its size and data as cut, its masks replaced.
  private addPicture(picture: PdfObject, cut: SamplesCut, masks: Map<string, PdfObject>, made: number[]): PdfObject {
    return withHandle(this.document.newDictionary(), (dictionary) => {
      entries(picture, (value, key) => {
        if (key === "Length" || (cut.deflated && (key === "Filter" || key === "DecodeParms"))) return;
        dictionary.put(key, value);
      });
      dictionary.put("Width", cut.kept.x1 - cut.kept.x0).destroy();
      dictionary.put("Height", cut.kept.y1 - cut.kept.y0).destroy();
      if (cut.deflated) dictionary.put("Filter", "FlateDecode").destroy();
      for (const [key, mask] of masks) dictionary.put(key, mask);
      const object = this.document.addRawStream(cut.bytes, dictionary);
      made.push(object.asIndirect());
      return object;
    });
  }
}

// The pixels of a width x height picture that the part `seen` of its unit
// square touches; the unit square's y runs up, the pixel rows down.
function pixelRect([u0, v0, u1, v1]: Rect, width: number, height: number): PixelRect {
  const clamp = (value: number, limit: number) => Math.min(limit, Math.max(0, value));
  return {
    x0: clamp(Math.floor(u0 * width + PIXEL_EPSILON), width),
    x1: clamp(Math.ceil(u1 * width - PIXEL_EPSILON), width),
    y0: clamp(Math.floor((1 - v1) * height + PIXEL_EPSILON), height),
    y1: clamp(Math.ceil((1 - v0) * height - PIXEL_EPSILON), height),
  };
}

// A cut that came back holds what was wanted and lies in the picture.
function covers(kept: PixelRect, wanted: PixelRect, width: number, height: number): boolean {
  return (
    [kept.x0, kept.y0, kept.x1, kept.y1].every(Number.isInteger) &&
    kept.x0 >= 0 &&
    kept.y0 >= 0 &&
    kept.x1 <= width &&
    kept.y1 <= height &&
    kept.x0 <= wanted.x0 &&
    kept.y0 <= wanted.y0 &&
    kept.x1 >= wanted.x1 &&
    kept.y1 >= wanted.y1
  );
}

const samePixels = (a: PixelRect, b: PixelRect) => a.x0 === b.x0 && a.y0 === b.y0 && a.x1 === b.x1 && a.y1 === b.y1;

function numberIn(object: PdfObject, key: string): number {
  return withHandle(object.get(key), (value) => (value.isNumber() ? value.asNumber() : NaN));
}

// The picture's filters in order; null where they are not plain names.
function filtersOf(picture: PdfObject): string[] | null {
  return withHandle(picture.get("Filter"), (filter) => {
    if (filter.isNull()) return [];
    if (filter.isName()) return [filter.asName()];
    return itemsOf(filter, (item) => (item.isName() ? item.asName() : null));
  });
}
