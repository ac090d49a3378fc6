import { Tokens } from "../content/content-tokens";
import type { mupdf } from "../library";
import { withHandle, type PdfDocument } from "../file/pdf-document";

// An inline picture as a picture object of its own: its dictionary with
// every abbreviation written out, its data byte for byte. Drawn by name,
// it is drawn the same, and it is then removed or cut as the page's other
// pictures are; the redaction, which writes inline pictures anew (a JPEG
// without its end marker), is given none.

type PdfObject = mupdf.PDFObject;
type Value = number | boolean | string | null | Value[] | { [key: string]: Value } | Uint8Array;

const KEYS: Record<string, string> = {
  BPC: "BitsPerComponent",
  CS: "ColorSpace",
  D: "Decode",
  DP: "DecodeParms",
  F: "Filter",
  H: "Height",
  IM: "ImageMask",
  I: "Interpolate",
  W: "Width",
  L: "Length",
};
const COLOR_SPACES: Record<string, string> = { G: "DeviceGray", RGB: "DeviceRGB", CMYK: "DeviceCMYK", I: "Indexed" };
const FILTERS: Record<string, string> = {
  AHx: "ASCIIHexDecode",
  A85: "ASCII85Decode",
  LZW: "LZWDecode",
  Fl: "FlateDecode",
  RL: "RunLengthDecode",
  CCF: "CCITTFaxDecode",
  DCT: "DCTDecode",
};
const DEVICE_SPACES = new Set(["DeviceGray", "DeviceRGB", "DeviceCMYK", "Indexed", "Pattern"]);

/** The parts of an inline picture that stands between `start` (its BI) and `end` (after its EI) in `content`. */
export function inlinePictureParts(content: Uint8Array, start: number, end: number): { dictionary: Uint8Array; data: Uint8Array } | null {
  const region = content.subarray(start + 2, end);
  const tokens = new Tokens(region);
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    // The data starts after one white byte, and ends before the one that precedes EI.
    if (token.kind === "operator" && token.text === "ID") return { dictionary: region.subarray(0, token.start), data: region.subarray(token.end + 1, region.length - 3) };
  }
  return null;
}

/**
 * A picture object of `document` for the inline picture of `dictionary` and
 * `data`, colour spaces it names looked up in `resources` (the resources of
 * the content drawing it); null when its dictionary cannot be read.
 */
export function inlinePictureObject(document: PdfDocument, dictionary: Uint8Array, data: Uint8Array, resources: PdfObject): PdfObject | null {
  const entries = parsed(dictionary);
  if (entries === null || Array.isArray(entries) || entries instanceof Uint8Array || typeof entries !== "object") return null;
  const full: Record<string, Value> = {};
  for (const [key, value] of Object.entries(entries)) full[KEYS[key] ?? key] = value;
  delete full["Length"];
  const filters = full["Filter"];
  if (typeof filters === "string") full["Filter"] = FILTERS[filters] ?? filters;
  else if (Array.isArray(filters)) full["Filter"] = filters.map((filter) => (typeof filter === "string" ? (FILTERS[filter] ?? filter) : filter));
  const made = withHandle(document.newDictionary(), (object) => {
    for (const [key, value] of Object.entries(full)) {
      const item = key === "ColorSpace" ? colorSpace(document, value, resources) : toObject(document, value);
      if (item === null) return null;
      withHandle(item, () => object.put(key, item));
    }
    object.put("Type", "XObject").destroy();
    object.put("Subtype", "Image").destroy();
    return document.addRawStream(data, object);
  });
  return made;
}

// A colour space as a picture object needs it: a device space by name, one
// the resources name as the resources have it, an indexed one with its base looked up.
function colorSpace(document: PdfDocument, value: Value, resources: PdfObject): PdfObject | null {
  if (typeof value === "string") {
    const name = COLOR_SPACES[value] ?? value;
    if (DEVICE_SPACES.has(name) || name.startsWith("Device")) return document.newName(name);
    const named = resources.get("ColorSpace", name);
    if (!named.isNull()) return named;
    named.destroy();
    return null;
  }
  if (Array.isArray(value) && value.length === 4 && (value[0] === "I" || value[0] === "Indexed")) {
    const base = colorSpace(document, value[1]!, resources);
    if (base === null) return null;
    const array = document.newArray();
    withHandle(document.newName("Indexed"), (name) => array.push(name));
    withHandle(base, () => array.push(base));
    for (const item of value.slice(2)) withHandle(toObject(document, item), (object) => array.push(object));
    return array;
  }
  return toObject(document, value);
}

function toObject(document: PdfDocument, value: Value): PdfObject {
  if (value === null) return document.newNull();
  if (value instanceof Uint8Array) return document.newByteString(value);
  if (typeof value === "string") return document.newName(value);
  if (typeof value === "number") return Number.isInteger(value) ? document.newInteger(value) : document.newReal(value);
  if (typeof value === "boolean") return document.newBoolean(value);
  if (Array.isArray(value)) {
    const array = document.newArray();
    for (const item of value) withHandle(toObject(document, item), (object) => array.push(object));
    return array;
  }
  const dictionary = document.newDictionary();
  for (const [key, item] of Object.entries(value)) withHandle(toObject(document, item), (object) => dictionary.put(KEYS[key] ?? key, object));
  return dictionary;
}

// The entries of an inline picture's dictionary (the bytes between BI and
// ID) as one dictionary value; null where they are not plain PDF objects.
function parsed(bytes: Uint8Array): Value | null {
  const tokens = new Tokens(bytes);
  const stack: (Value[] | { entries: Value[] })[] = [{ entries: [] }];
  const push = (value: Value) => {
    const top = stack.at(-1)!;
    if (Array.isArray(top)) top.push(value);
    else top.entries.push(value);
  };
  const dictionaryOf = (items: Value[]): Value | null => {
    if (items.length % 2 !== 0) return null;
    const dictionary: Record<string, Value> = {};
    for (let i = 0; i < items.length; i += 2) {
      if (typeof items[i] !== "string") return null;
      dictionary[items[i] as string] = items[i + 1]!;
    }
    return dictionary;
  };
  for (let token = tokens.next(); token !== null; token = tokens.next()) {
    const first = bytes[token.start]!;
    if (token.kind === "name") push(token.text);
    else if (token.kind === "number") push(Number(token.text));
    else if (token.kind === "other" && token.text === "" && first === 0x5b /* [ */) stack.push([]);
    else if (token.kind === "other" && first === 0x5d /* ] */) {
      const array = stack.pop();
      if (!Array.isArray(array) || stack.length === 0) return null;
      push(array);
    } else if (token.kind === "other" && first === 0x3c /* < */ && bytes[token.start + 1] === 0x3c) stack.push({ entries: [] });
    else if (token.kind === "other" && first === 0x3e /* > */) {
      const dictionary = stack.pop();
      if (dictionary === undefined || Array.isArray(dictionary) || stack.length === 0) return null;
      const value = dictionaryOf(dictionary.entries);
      if (value === null) return null;
      push(value);
    } else if (token.kind === "other" && first === 0x3c) push(hexString(bytes.subarray(token.start + 1, token.end - 1)));
    else if (token.kind === "other" && first === 0x28 /* ( */) push(literalString(bytes.subarray(token.start + 1, token.end - 1)));
    else if (token.kind === "other" && (token.text === "true" || token.text === "false")) push(token.text === "true");
    else if (token.kind === "other" && token.text === "null") push(null);
    else return null;
  }
  const top = stack.pop();
  if (stack.length !== 0 || top === undefined || Array.isArray(top)) return null;
  return dictionaryOf(top.entries);
}

function hexString(bytes: Uint8Array): Uint8Array {
  const digits = String.fromCharCode(...bytes).replace(/[^0-9a-fA-F]/g, "");
  const padded = digits.length % 2 === 0 ? digits : `${digits}0`;
  return Uint8Array.from({ length: padded.length / 2 }, (_, i) => parseInt(padded.slice(2 * i, 2 * i + 2), 16));
}

const ESCAPES: Record<string, number> = { n: 0x0a, r: 0x0d, t: 0x09, b: 0x08, f: 0x0c };

function literalString(bytes: Uint8Array): Uint8Array {
  const out: number[] = [];
  for (let i = 0; i < bytes.length; i++) {
    const byte = bytes[i]!;
    if (byte !== 0x5c) {
      out.push(byte);
      continue;
    }
    const next = String.fromCharCode(bytes[++i] ?? 0);
    if (next in ESCAPES) out.push(ESCAPES[next]!);
    else if (/[0-7]/.test(next)) {
      let octal = next;
      while (octal.length < 3 && /[0-7]/.test(String.fromCharCode(bytes[i + 1] ?? 0))) octal += String.fromCharCode(bytes[++i]!);
      out.push(parseInt(octal, 8) & 0xff);
    } else if (next === "\r") {
      if (bytes[i + 1] === 0x0a) i++;
    } else if (next !== "\n") out.push(next.charCodeAt(0));
  }
  return Uint8Array.from(out);
}
