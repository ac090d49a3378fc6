import { mupdf } from "../library";
import { withHandle } from "../file/pdf-document";

// The advances of a standard Latin font named without widths of its own
// (Times-Roman, Helvetica, Courier and their styles, as Ghostscript and
// many small writers leave them): a reader draws such a font with its own
// copy and places its glyphs by that copy's advances, rounded to whole
// thousandths of an em, each code taken to its glyph through the font's
// encoding. An encoding with differences, and the symbol fonts, are not
// read here.

const LATIN = /^(Times-(Roman|Bold|Italic|BoldItalic)|Helvetica(-Bold|-Oblique|-BoldOblique)?|Courier(-Bold|-Oblique|-BoldOblique)?)$/;

// StandardEncoding where it is not ASCII.
const STANDARD: Record<number, number> = {
  0x27: 0x2019, 0x60: 0x2018, 0xa1: 0xa1, 0xa2: 0xa2, 0xa3: 0xa3, 0xa4: 0x2044, 0xa5: 0xa5, 0xa6: 0x192, 0xa7: 0xa7,
  0xa8: 0xa4, 0xa9: 0x27, 0xaa: 0x201c, 0xab: 0xab, 0xac: 0x2039, 0xad: 0x203a, 0xae: 0xfb01, 0xaf: 0xfb02,
  0xb1: 0x2013, 0xb2: 0x2020, 0xb3: 0x2021, 0xb4: 0xb7, 0xb6: 0xb6, 0xb7: 0x2022, 0xb8: 0x201a, 0xb9: 0x201e,
  0xba: 0x201d, 0xbb: 0xbb, 0xbc: 0x2026, 0xbd: 0x2030, 0xbf: 0xbf, 0xc1: 0x60, 0xc2: 0xb4, 0xc3: 0x2c6, 0xc4: 0x2dc,
  0xc5: 0xaf, 0xc6: 0x2d8, 0xc7: 0x2d9, 0xc8: 0xa8, 0xca: 0x2da, 0xcb: 0xb8, 0xcd: 0x2dd, 0xce: 0x2db, 0xcf: 0x2c7,
  0xd0: 0x2014, 0xe1: 0xc6, 0xe3: 0xaa, 0xe8: 0x141, 0xe9: 0xd8, 0xea: 0x152, 0xeb: 0xba, 0xf1: 0xe6, 0xf5: 0x131,
  0xf8: 0x142, 0xf9: 0xf8, 0xfa: 0x153, 0xfb: 0xdf,
};

/** Each code's advance (per unit of font size) for a standard Latin font; null for any other. */
export function standardWidths(baseFont: string, encoding: string | null): Float64Array | null {
  if (!LATIN.test(baseFont)) return null;
  const unicode = unicodeOf(encoding);
  if (unicode === null) return null;
  return withHandle(new mupdf.Font(baseFont), (font) => {
    const widths = new Float64Array(256);
    for (let code = 0; code < 256; code++) {
      const character = unicode(code);
      if (character === null) continue;
      const glyph = font.encodeCharacter(character);
      if (glyph > 0) widths[code] = Math.round(font.advanceGlyph(glyph) * 1000) / 1000;
    }
    return widths;
  });
}

function unicodeOf(encoding: string | null): ((code: number) => number | null) | null {
  if (encoding === null || encoding === "StandardEncoding") {
    return (code) => (code in STANDARD ? STANDARD[code]! : code >= 0x20 && code < 0x7f ? code : null);
  }
  if (encoding === "WinAnsiEncoding") {
    const decoder = new TextDecoder("windows-1252");
    return (code) => {
      // PDF's WinAnsiEncoding: a non-breaking space is a space, a soft hyphen a hyphen, the unused codes bullets.
      if (code === 0xa0) return 0x20;
      if (code === 0xad) return 0x2d;
      if ([0x7f, 0x81, 0x8d, 0x8f, 0x90, 0x9d].includes(code)) return 0x2022;
      return code < 0x20 ? null : decoder.decode(Uint8Array.of(code)).codePointAt(0)!;
    };
  }
  if (encoding === "MacRomanEncoding") {
    const decoder = new TextDecoder("macintosh");
    return (code) => (code < 0x20 || code === 0x7f ? null : decoder.decode(Uint8Array.of(code)).codePointAt(0)!);
  }
  return null;
}
