// Sheets of two pages of text, as documents set two-up lay them out, for
// the content each half keeps.
import { pageContent } from "./real-pages";
import { stream, writePdf } from "./pdf-writer";
import { A3_LANDSCAPE } from "./sheets";

const HALF = A3_LANDSCAPE[2] / 2;

// Two pages of text under a grey watermark whose letters cross the cut,
// set in a TJ array with kerning: the words of each page lie under it.
// Without the watermark, in a font without widths that is not one of the
// standard ones, whose glyphs are not placed here: the page goes by the
// library's redaction.
export function watermarked(baseFont = "Helvetica", watermark = true): Uint8Array {
  const content = [
    `q ${pageContent("text", 3)} Q`,
    `q 1 0 0 1 ${HALF} 0 cm ${pageContent("text", 4)} Q`,
    watermark ? `q 0.85 g BT /F1 260 Tf 1 0 0 1 ${HALF - 430} 330 Tm [(DR) 40 (AFT)] TJ ET Q` : "",
  ].join("\n");
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
    `<< /Type /Font /Subtype /Type1 /BaseFont /${baseFont} /Encoding /WinAnsiEncoding >>`,
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>`,
    stream("", content),
  ]);
}

// Each page a form of its own, as two-up tools place them; a line of the
// left page's listing runs on past its form's box, which hides the rest.
export const PAST_THE_BOX = "past_the_box";
export function formPagesOverflowing(): Uint8Array {
  const listing = `BT /F2 10 Tf 60 700 Td (a_listing_line) Tj 700 0 Td (${PAST_THE_BOX}) Tj ET`;
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /XObject << /L 7 0 R /R 8 0 R >> >> /Contents 6 0 R >>`,
    stream("", `q /L Do Q q 1 0 0 1 ${HALF} 0 cm /R Do Q`),
    stream(`/Type /XObject /Subtype /Form /BBox [0 0 ${HALF} 841.89] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >>`, `${pageContent("text", 5)} ${listing}`),
    stream(`/Type /XObject /Subtype /Form /BBox [0 0 ${HALF} 841.89] /Resources << /Font << /F1 3 0 R >> >>`, pageContent("text", 6)),
  ]);
}

// A sheet whose content is two streams: the left page's text set straight
// in, the right page a form drawn by the second.
export function contentInTwoStreams(): Uint8Array {
  return writePdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [${A3_LANDSCAPE.join(" ")}] /Resources << /Font << /F1 3 0 R >> /XObject << /R 7 0 R >> >> /Contents [5 0 R 6 0 R] >>`,
    stream("", `q ${pageContent("text", 7)} Q`),
    stream("", `q 1 0 0 1 ${HALF} 0 cm /R Do Q`),
    stream(`/Type /XObject /Subtype /Form /BBox [0 0 ${HALF} 841.89] /Resources << /Font << /F1 3 0 R >> >>`, pageContent("text", 8)),
  ]);
}
