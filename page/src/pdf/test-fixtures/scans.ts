// Scanned sheets as scanners and picture-to-PDF converters write them: a page
// that draws one picture over itself. The picture is a sheet of two text
// pages, drawn by the library and stored as a JPEG (or, to show what is not
// a JPEG scan, deflated), so that it has a gap between its pages to find and
// no symmetry that would hide a page drawn turned or shifted.
import { execFileSync } from "node:child_process";
import { deflateSync } from "node:zlib";
import type { DctScale, DecodedJpeg, JpegDecoder, JpegReference } from "../../model/jpeg-picture";
import { mupdf } from "../library";
import { openPdfDocument, releaseDocument, withHandle } from "../file/pdf-document";
import { stream, writePdf, type PdfObjectSource } from "./pdf-writer";
import { sheetsOfPages } from "./real-pages";
import type { Box } from "./sheets";

export type ScanPicture = "rgb" | "grey" | "cmyk" | "inverted cmyk" | "deflated rgb";

/**
 * How a JPEG picture is coded: progressive, as the library writes it, or
 * baseline, as scanners write theirs (ImageMagick codes the same pixels; an
 * inverted CMYK one is coded with the Adobe segment as the library's is).
 */
export type JpegCoding = "progressive" | "baseline";

export interface ScanPage {
  picture?: ScanPicture;
  mediaBox?: Box;
  cropBox?: Box;
  rotate?: number;
  userUnit?: number;
  /** The content stream; the picture is /Im0, and a font /F1 is at hand. Default: the picture over the media box. */
  contents?: string;
  /** More entries for the picture's dictionary. */
  pictureExtra?: string;
  /** Default: progressive. */
  coding?: JpegCoding;
}

const SHEET: Box = [0, 0, 1190.55, 841.89];
// Pixels of the picture per point of the sheet it shows: about 100 dpi.
const PICTURE_SCALE = 1.4;

export const overMediaBox = ([x0, y0, x1, y1]: Box) => `q ${x1 - x0} 0 0 ${y1 - y0} ${x0} ${y0} cm /Im0 Do Q`;

/** A PDF of one scanned sheet per entry. */
export function scanPdf(pages: ScanPage[]): Uint8Array {
  const objects: PdfObjectSource[] = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${pages.map((_, i) => `${4 + 3 * i} 0 R`).join(" ")}] /Count ${pages.length} >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  pages.forEach((page, i) => {
    const media = page.mediaBox ?? SHEET;
    const boxes = [
      `/MediaBox [${media.join(" ")}]`,
      page.cropBox ? `/CropBox [${page.cropBox.join(" ")}]` : "",
      page.rotate !== undefined ? `/Rotate ${page.rotate}` : "",
      page.userUnit !== undefined ? `/UserUnit ${page.userUnit}` : "",
    ].join(" ");
    const own = 4 + 3 * i;
    objects.push(
      `<< /Type /Page /Parent 2 0 R ${boxes} /Resources << /XObject << /Im0 ${own + 2} 0 R >> /Font << /F1 3 0 R >> >> /Contents ${own + 1} 0 R >>`,
      stream("", page.contents ?? overMediaBox(media)),
      pictureObject(page.picture ?? "rgb", page.pictureExtra ?? "", page.coding ?? "progressive"),
    );
  });
  return writePdf(objects);
}

const pictures = new Map<string, { dict: string; data: Uint8Array }>();

function pictureObject(kind: ScanPicture, extra: string, coding: JpegCoding): PdfObjectSource {
  let picture = pictures.get(`${kind} ${coding}`);
  if (!picture) {
    picture = makePicture(kind, coding);
    pictures.set(`${kind} ${coding}`, picture);
  }
  return stream(`${picture.dict} ${extra}`, picture.data);
}

function makePicture(kind: ScanPicture, coding: JpegCoding): { dict: string; data: Uint8Array } {
  const space = kind === "grey" ? "DeviceGray" : kind.endsWith("cmyk") ? "DeviceCMYK" : "DeviceRGB";
  const document = openPdfDocument(sheetsOfPages("text", "short", [{ gapMm: 24, offsetMm: 9 }]));
  try {
    return withHandle(document.loadPage(0), (page) =>
      withHandle(
        page.toPixmap([PICTURE_SCALE, 0, 0, PICTURE_SCALE, 0, 0], mupdf.ColorSpace[space], false, true),
        (pixels) => {
          const size = `/Type /XObject /Subtype /Image /Width ${pixels.getWidth()} /Height ${pixels.getHeight()} /ColorSpace /${space} /BitsPerComponent 8`;
          if (kind === "deflated rgb") {
            return { dict: `${size} /Filter /FlateDecode`, data: deflateSync(pixels.getPixels().slice()) };
          }
          const inverted = kind === "inverted cmyk";
          if (coding === "baseline" && kind === "cmyk") throw new Error("a baseline CMYK picture is coded inverted");
          return {
            dict: `${size} /Filter /DCTDecode ${inverted ? "/Decode [1 0 1 0 1 0 1 0]" : ""}`,
            data: coding === "baseline" ? baselineJpeg(pixels, space) : pixels.asJPEG(90, inverted).slice(),
          };
        },
      ),
    );
  } finally {
    releaseDocument(document);
  }
}

function baselineJpeg(pixels: mupdf.Pixmap, space: "DeviceGray" | "DeviceRGB" | "DeviceCMYK"): Uint8Array {
  const [samples, type] = { DeviceGray: ["gray", "Grayscale"], DeviceRGB: ["rgb", "TrueColor"], DeviceCMYK: ["cmyk", "ColorSeparation"] }[space];
  const size = `${pixels.getWidth()}x${pixels.getHeight()}`;
  // The type is said, or a colour picture of grey pixels is coded grey.
  const args = ["-size", size, "-depth", "8", `${samples}:-`, "-type", type!, "-interlace", "none", "-quality", "90", "jpg:-"];
  return new Uint8Array(execFileSync("convert", args, { input: pixels.getPixels(), maxBuffer: 1 << 28 }));
}

/**
 * A decoder that stands in for the shell's one, for pictures in `file`: the
 * JPEG found where the reference says, as the shell finds it, decoded by the
 * library's own PDF filter at full size, then shrunk by averaging, as near as
 * matters to a DCT decoded at 1/scale, and made grey by its luminance.
 */
export function libraryJpegDecoder(file: Uint8Array): JpegDecoder {
  return async (reference, scale, samples) => {
    const jpeg = jpegAt(file, reference);
    if (!jpeg) return null;
    const { width, height, components } = jpegFrame(jpeg);
    const document = new mupdf.PDFDocument();
    try {
      const full = withHandle(document.addRawStream(jpeg, { Filter: document.newName("DCTDecode") }), (object) =>
        withHandle(object.readStream(), (buffer) => buffer.asUint8Array().slice()),
      );
      const shrunk = shrink({ width, height, components, samples: full }, scale);
      return samples === "grey" ? grey(shrunk) : shrunk;
    } finally {
      document.destroy();
    }
  };
}

function jpegAt(file: Uint8Array, { at, object, length }: JpegReference): Uint8Array | null {
  const head = String.fromCharCode(...file.subarray(at, at + 4096));
  const found = new RegExp(`^\\s*${object}\\s+\\d+\\s+obj[^]*?>>\\s*stream\\r?\\n`).exec(head);
  if (!found) return null;
  const jpeg = file.subarray(at + found[0].length, at + found[0].length + length);
  return jpeg[0] === 0xff && jpeg[1] === 0xd8 ? jpeg : null;
}

function grey(picture: DecodedJpeg): DecodedJpeg | null {
  if (picture.components === 1) return picture;
  if (picture.components !== 3) return null;
  const samples = new Uint8Array(picture.width * picture.height);
  for (let i = 0; i < samples.length; i++) {
    const [r, g, b] = [0, 1, 2].map((c) => picture.samples[3 * i + c]!);
    samples[i] = Math.round(0.299 * r! + 0.587 * g! + 0.114 * b!);
  }
  return { ...picture, components: 1, samples };
}

function shrink(full: DecodedJpeg, scale: DctScale): DecodedJpeg {
  const { width, height, components: n, samples } = full;
  const w = Math.ceil(width / scale);
  const h = Math.ceil(height / scale);
  const out = new Uint8Array(w * h * n);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      for (let c = 0; c < n; c++) {
        let sum = 0;
        let count = 0;
        for (let sy = y * scale; sy < Math.min(height, (y + 1) * scale); sy++) {
          for (let sx = x * scale; sx < Math.min(width, (x + 1) * scale); sx++, count++) sum += samples[(sy * width + sx) * n + c]!;
        }
        out[(y * w + x) * n + c] = Math.round(sum / count);
      }
    }
  }
  return { width: w, height: h, components: n, samples: out };
}

// The size and components in a JPEG's first start-of-frame segment.
function jpegFrame(bytes: Uint8Array): { width: number; height: number; components: 1 | 3 | 4 } {
  let at = 2;
  while (at < bytes.length) {
    const marker = bytes[at + 1]!;
    const length = (bytes[at + 2]! << 8) | bytes[at + 3]!;
    if (marker >= 0xc0 && marker <= 0xc3) {
      return {
        height: (bytes[at + 5]! << 8) | bytes[at + 6]!,
        width: (bytes[at + 7]! << 8) | bytes[at + 8]!,
        components: bytes[at + 9]! as 1 | 3 | 4,
      };
    }
    at += 2 + length;
  }
  throw new Error("no frame in the JPEG");
}
