// A split written whole as the engine writes it, with or without what each
// half hides.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { bytesJoined } from "../../model/bytes-joined";
import { bytesAccess } from "../file/byte-source";
import type { JpegCutter } from "../hidden/hidden-content";
import { saveWithoutHiddenContent } from "../hidden/hidden-content-save";
import { mupdf } from "../library";
import { openPdfDocument, releaseDocument, saveToBytes, withHandle, type PdfDocument } from "../file/pdf-document";
import { planSplit, type SplitPlan } from "../split/split";
import { writeSplit } from "../split/split-writer";
import { writeScratch } from "./read-back";
import { sheetsOfPages } from "./real-pages";

/** A document opened on `bytes` with its split written into it, as the engine writes it whole. */
export function splitDocument(bytes: Uint8Array): { document: PdfDocument; plan: SplitPlan } {
  const plan = withHandle(openPdfDocument(bytes), (source) => planSplit(source));
  const document = openPdfDocument(bytes);
  writeSplit(plan, {
    document,
    newObject: () => withHandle(document.createObject(), (object) => object.asIndirect()),
    write: ({ num }, value) => withHandle(document.newIndirect(num), (object) => object.writeObject(value)),
    newStream: (text) => withHandle(document.addStream(text, {}), (stream) => stream.asIndirect()),
  });
  return { document, plan };
}

/**
 * The whole split of `bytes`: with a cutter, each half left with only its own
 * content and written in pieces, as the engine saves it with the option on.
 */
export async function wholeSplitOf(bytes: Uint8Array, cutter?: JpegCutter): Promise<Uint8Array> {
  if (cutter) {
    const plan = withHandle(openPdfDocument(bytes), (source) => planSplit(source));
    const pieces: Uint8Array[] = [];
    await saveWithoutHiddenContent(bytesAccess(bytes), plan, cutter, { piece: (piece) => void pieces.push(piece) });
    return bytesJoined(pieces);
  }
  const { document } = splitDocument(bytes);
  try {
    // Only what the new page tree reaches, as the engine writes it.
    return saveToBytes(document, "garbage");
  } finally {
    releaseDocument(document);
  }
}


/**
 * A sheet scanned in black and white, as scanners and picture-to-PDF
 * converters store it: one CCITT group 4 picture over the page, about 72 dpi.
 */
export function bilevelScanPdf(): Uint8Array {
  const png = withHandle(openPdfDocument(sheetsOfPages("text", "short", [{ gapMm: 24, offsetMm: 9 }])), (document) =>
    withHandle(document.loadPage(0), (page) =>
      withHandle(page.toPixmap(mupdf.Matrix.identity, mupdf.ColorSpace.DeviceGray, false, true), (pixmap) => pixmap.asPNG().slice()),
    ),
  );
  const picture = writeScratch(png, "sheet.png");
  const tiff = `${picture}.tif`;
  const pdf = `${picture}.pdf`;
  execFileSync("/usr/bin/python3", ["-c", BILEVEL_TIFF, picture, tiff]);
  execFileSync("img2pdf", ["--pagesize", "A3^T", tiff, "-o", pdf]);
  return readFileSync(pdf);
}

const BILEVEL_TIFF = `
import sys
from PIL import Image
Image.open(sys.argv[1]).convert("L").point(lambda v: 255 if v > 160 else 0).convert("1").save(sys.argv[2], compression="group4")
`;

/**
 * Pages of the real manual (`manual-pages.pdf`, US Letter) two to a sheet
 * (1224 x 792 points), as a document typeset two-up: each page a form of
 * its own content and resources. The eleventh page is left out.
 */
export function twoUpManualPdf(): Uint8Array {
  const manual = new mupdf.PDFDocument(readFileSync(new URL("./manual-pages.pdf", import.meta.url)));
  const document = new mupdf.PDFDocument();
  try {
    const map = document.newGraftMap();
    const forms = Array.from({ length: 10 }, (_, index) =>
      withHandle(manual.findPage(index), (page) => {
        // Bytes, not text: strings in content streams hold glyph codes of any value.
        const bytes = (stream: mupdf.PDFObject) => withHandle(stream.readStream(), (buffer) => [...buffer.asUint8Array(), 0x0a]);
        const content = withHandle(page.get("Contents"), (contents) =>
          Uint8Array.from(contents.isArray() ? Array.from({ length: contents.length }, (_, i) => withHandle(contents.get(i), bytes)).flat() : bytes(contents)),
        );
        const resources = withHandle(page.getInheritable("Resources"), (value) => map.graftObject(value));
        return document.addStream(content, { Type: "XObject", Subtype: "Form", BBox: [0, 0, 612, 792], Resources: resources });
      }),
    );
    for (let sheet = 0; sheet < 5; sheet++) {
      const contents = `q /L Do Q q 1 0 0 1 612 0 cm /R Do Q`;
      const page = document.addPage([0, 0, 1224, 792], 0, { XObject: { L: forms[2 * sheet], R: forms[2 * sheet + 1] } }, contents);
      document.insertPage(-1, page);
      page.destroy();
    }
    map.destroy();
    return saveToBytes(document, "compress");
  } finally {
    document.destroy();
    manual.destroy();
  }
}
