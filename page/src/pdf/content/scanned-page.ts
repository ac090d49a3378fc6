// Scanned pages: a page whose whole visible content is one JPEG picture, as
// scanners and picture-to-PDF converters write it. Such a page is recognised
// from its content stream and the picture's dictionary alone, both small, and
// the picture's compressed data is not read here at all: a decoder that can
// scale it down while it decodes is told where it lies in the file (see
// model/jpeg-picture.ts). Anything else on the page, or in the picture's
// dictionary, that could change what is drawn leaves the page to the library,
// as does a picture the file's cross-reference tables do not place.
import type { JpegComponents, JpegReference } from "../../model/jpeg-picture";
import { mupdf } from "../library";
import type { ObjectOffsets } from "../file/cross-reference";
import { pageFrame, type Matrix } from "./page-frame";
import { Tokens, type Token } from "./content-tokens";
import { bytesJoined } from "../../model/bytes-joined";
import { isEncrypted, withHandle, type PdfDocument } from "../file/pdf-document";

export interface ScannedPicture {
  /** Where the picture's JPEG data lies in the file. */
  jpeg: JpegReference;
  width: number;
  height: number;
  components: JpegComponents;
  /** The picture's colour space: a device space, or the ICC profile it names. */
  colorSpace: { device: JpegComponents } | { profile: Uint8Array };
  /** CMYK stored inverted, with a Decode array that turns it back. */
  inverted: boolean;
  /** The picture's pixels, scaled to a unit square with its first row at the top, to page space (see page-frame.ts). */
  toPage: Matrix;
  /** The page's displayed size in points. */
  pageWidth: number;
  pageHeight: number;
}

/** The picture that is all page `index` shows; null when the page is anything else, or the picture is not in `offsets`. */
export function scannedPicture(document: PdfDocument, index: number, offsets: ObjectOffsets): ScannedPicture | null {
  if (isEncrypted(document)) return null;
  const frame = pageFrame(document, index);
  return withHandle(document.findPage(index), (page) => {
    if (!drawsNoAnnotations(page) || withHandle(page.get("Group"), (group) => !group.isNull())) return null;
    const drawing = soleDrawing(pageContents(page));
    if (!drawing) return null;
    return withHandle(page.getInheritable("Resources"), (resources) => {
      if (!drawing.states.every((name) => withHandle(resources.get("ExtGState", name), isHarmlessState))) return null;
      return withHandle(resources.get("XObject", drawing.name), (picture) => {
        const found = jpegPicture(picture);
        const jpeg = found && referenceTo(picture, offsets);
        if (!found || !jpeg) return null;
        // A picture's first row is at the top of its unit square, where y is 1.
        const toPage = mupdf.Matrix.concat(mupdf.Matrix.concat([1, 0, 0, -1, 0, 1], drawing.ctm), frame.toPage);
        return { ...found, jpeg, toPage, pageWidth: frame.width, pageHeight: frame.height };
      });
    });
  });
}

// Links and pop-ups are not drawn with the page; any other annotation may be.
function drawsNoAnnotations(page: mupdf.PDFObject): boolean {
  return withHandle(page.get("Annots"), (annots) => {
    if (annots.isNull()) return true;
    if (!annots.isArray()) return false;
    for (let i = 0; i < annots.length; i++) {
      const silent = withHandle(annots.get(i, "Subtype"), (type) => type.isName() && ["Link", "Popup"].includes(type.asName()));
      if (!silent) return false;
    }
    return true;
  });
}

// The page's content streams joined, as the library reads them; null when
// they are not streams.
function pageContents(page: mupdf.PDFObject): Uint8Array | null {
  return withHandle(page.get("Contents"), (contents) => {
    const read = (part: mupdf.PDFObject) => withHandle(part.readStream(), (buffer) => buffer.asUint8Array().slice());
    if (contents.isStream()) return read(contents);
    if (!contents.isArray()) return null;
    const parts: Uint8Array[] = [];
    for (let i = 0; i < contents.length; i++) {
      const part = withHandle(contents.get(i), (stream) => (stream.isStream() ? read(stream) : null));
      if (part === null) return null;
      // The library reads the streams as one, a line between each.
      parts.push(...(i > 0 ? [LINE] : []), part);
    }
    return bytesJoined(parts);
  });
}

const LINE = Uint8Array.of(0x0a);

interface SoleDrawing {
  /** The XObject drawn. */
  name: string;
  /** The transformation it is drawn with, in the file's coordinates. */
  ctm: Matrix;
  /** The graphics states set on the way. */
  states: string[];
}

// A content stream is a list of operands followed by their operator; the
// only ones taken are saving and restoring the state, changing the
// transformation, setting a graphics state by name and drawing one XObject.
// Anything else (paths, text, clips, colours, inline images, a second
// drawing) leaves the page to the library.
export function soleDrawing(contents: Uint8Array | null): SoleDrawing | null {
  if (contents === null) return null;
  let ctm: Matrix = [1, 0, 0, 1, 0, 0];
  const saved: Matrix[] = [];
  let operands: Token[] = [];
  const states: string[] = [];
  let drawing: SoleDrawing | null = null;
  const tokens = new Tokens(contents);
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    if (token.kind === "other") return null;
    if (token.kind !== "operator") {
      operands.push(token);
      continue;
    }
    const args = operands;
    operands = [];
    const numbers = args.every((arg) => arg.kind === "number");
    const name = args.length === 1 && args[0]!.kind === "name" ? args[0]!.text : null;
    const operator = token.text;
    if (operator === "q" && args.length === 0) saved.push(ctm);
    else if (operator === "Q" && args.length === 0) ctm = saved.pop() ?? ctm;
    else if (operator === "cm" && args.length === 6 && numbers) ctm = mupdf.Matrix.concat(args.map((arg) => Number(arg.text)) as Matrix, ctm);
    else if (operator === "gs" && name !== null && !drawing) states.push(name);
    else if (operator === "Do" && name !== null && !drawing) drawing = { name, ctm, states };
    else return null;
  }
  return operands.length === 0 ? drawing : null;
}

// A graphics state that leaves an opaque picture as it is: no transparency,
// blending, soft mask, overprint or transfer function.
function isHarmlessState(state: mupdf.PDFObject): boolean {
  if (!state.isDictionary()) return false;
  let harmless = true;
  state.forEach((value, key) => {
    const ok =
      ["Type", "SA", "SM", "FL", "RI", "OPM"].includes(String(key)) ||
      ((key === "CA" || key === "ca") && value.isNumber() && value.asNumber() === 1) ||
      (key === "BM" && value.isName() && ["Normal", "Compatible"].includes(value.asName())) ||
      (key === "SMask" && value.isName() && value.asName() === "None") ||
      ((key === "OP" || key === "op") && value.isBoolean() && !value.asBoolean());
    if (!ok) harmless = false;
  });
  return harmless;
}

type PictureDictionary = Omit<ScannedPicture, "jpeg" | "toPage" | "pageWidth" | "pageHeight">;

// An opaque 8-bit JPEG picture in grey, RGB or CMYK, drawn as decoded.
function jpegPicture(picture: mupdf.PDFObject): PictureDictionary | null {
  if (!picture.isStream()) return null;
  const name = (key: string) => withHandle(picture.get(key), (value) => (value.isName() ? value.asName() : value.isNull() ? null : "?"));
  const number = (key: string) => withHandle(picture.get(key), (value) => (value.isNumber() ? value.asNumber() : null));
  const present = (key: string) => withHandle(picture.get(key), (value) => !value.isNull());
  if (name("Subtype") !== "Image" || number("BitsPerComponent") !== 8) return null;
  if (!isDctAlone(picture) || hasColourTransform(picture)) return null;
  if (["SMask", "Mask", "OC", "SMaskInData"].some(present)) return null;
  if (withHandle(picture.get("ImageMask"), (value) => value.isBoolean() && value.asBoolean())) return null;
  if (withHandle(picture.get("Interpolate"), (value) => value.isBoolean() && value.asBoolean())) return null;
  const width = number("Width");
  const height = number("Height");
  if (!width || !height || !Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1) return null;
  const colorSpace = withHandle(picture.get("ColorSpace"), colourSpaceOf);
  if (!colorSpace) return null;
  const components = "device" in colorSpace ? colorSpace.device : colorSpace.components;
  const inverted = withHandle(picture.get("Decode"), (decode) => decodeArray(decode, components));
  if (inverted === null) return null;
  const space = "device" in colorSpace ? { device: components } : { profile: colorSpace.profile };
  return { width, height, components, colorSpace: space, inverted };
}

function isDctAlone(picture: mupdf.PDFObject): boolean {
  return withHandle(picture.get("Filter"), (filter) => {
    if (filter.isName()) return filter.asName() === "DCTDecode";
    return filter.isArray() && filter.length === 1 && withHandle(filter.get(0), (only) => only.isName() && only.asName() === "DCTDecode");
  });
}

// Decoding parameters that say whether to convert YCbCr are the only ones a
// JPEG has; the decoder follows the picture's own markers instead.
function hasColourTransform(picture: mupdf.PDFObject): boolean {
  return withHandle(picture.get("DecodeParms"), (parms) => {
    const plain = (dict: mupdf.PDFObject) => dict.isNull() || (dict.isDictionary() && withHandle(dict.get("ColorTransform"), (v) => v.isNull()));
    if (!parms.isArray()) return !plain(parms);
    return parms.length !== 1 || !withHandle(parms.get(0), plain);
  });
}

const DEVICE_SPACES: Record<string, JpegComponents> = { DeviceGray: 1, DeviceRGB: 3, DeviceCMYK: 4 };

function colourSpaceOf(space: mupdf.PDFObject): { device: JpegComponents } | { profile: Uint8Array; components: JpegComponents } | null {
  if (space.isName()) {
    const device = DEVICE_SPACES[space.asName()];
    return device ? { device } : null;
  }
  if (!space.isArray() || space.length !== 2) return null;
  const family = withHandle(space.get(0), (value) => (value.isName() ? value.asName() : ""));
  if (family !== "ICCBased") return null;
  return withHandle(space.get(1), (profile) => {
    if (!profile.isStream()) return null;
    const n = withHandle(profile.get("N"), (value) => (value.isNumber() ? value.asNumber() : 0));
    if (n !== 1 && n !== 3 && n !== 4) return null;
    return { profile: withHandle(profile.readStream(), (buffer) => buffer.asUint8Array().slice()), components: n };
  });
}

// False for no Decode array or the default one, true for CMYK stored
// inverted ([1 0 1 0 1 0 1 0]), null for any other.
function decodeArray(decode: mupdf.PDFObject, components: number): boolean | null {
  if (decode.isNull()) return false;
  if (!decode.isArray() || decode.length !== 2 * components) return null;
  const values = Array.from({ length: decode.length }, (_, i) => withHandle(decode.get(i), (v) => (v.isNumber() ? v.asNumber() : NaN)));
  const is = (pair: [number, number]) => values.every((value, i) => value === pair[i % 2]);
  if (is([0, 1])) return false;
  return components === 4 && is([1, 0]) ? true : null;
}

/** The object the picture is, where the file's tables place it, and its stream's length; the shell checks that the object is there. */
export function referenceTo(picture: mupdf.PDFObject, offsets: ObjectOffsets): JpegReference | null {
  if (!picture.isIndirect()) return null;
  const object = picture.asIndirect();
  const at = offsets.get(object);
  const length = withHandle(picture.get("Length"), (value) => (value.isNumber() ? value.asNumber() : 0));
  if (at === undefined || !Number.isSafeInteger(length) || length <= 0) return null;
  return { at, object, length };
}
