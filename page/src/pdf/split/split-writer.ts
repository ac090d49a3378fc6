import type { Box } from "../../model/cut-geometry";
import type { mupdf } from "../library";
import { Retargeting, type Destinations } from "./retargeting";
import { boxInFile, displayedX } from "../content/page-frame";
import { boxOf, withHandle, type PdfDocument } from "../file/pdf-document";
import type { SplitPlan } from "./split";
import { refOf, type SaveTarget } from "../file/update-target";
import { HalfTurns } from "./turned-halves";

// Writes a split plan as PDF objects: a page object for every page of the
// result, a page tree holding them in order, the catalog pointing at it, and
// every bookmark, named destination, link and page label that named a sheet
// moved to the page that now shows what it named. Where the objects go is the
// target's business: appended to the file as an update, or into a document
// that is saved whole (see split-save).
//
// The sheets' page objects stay in the file, unused; their content streams,
// resources and pictures are shared by the new pages, not copied.

// An A4 portrait sheet in points, placed at the top-left corner of each half;
// 32-bit values, as the library takes every box.
const A4_WIDTH = Math.fround(595.28);
const A4_HEIGHT = Math.fround(841.89);

export function writeSplit(plan: SplitPlan, target: SaveTarget): void {
  const { document } = target;
  const sheets = plan.frames.map((_, index) => withHandle(document.findPage(index), refOf));
  const pageNumbers = plan.pages.map(() => target.newObject());
  const rootNumber = target.newObject();

  // Each sheet's parts by their place in the result, first placed first; a
  // part left out stands at the place of the page that stands in for it.
  const partsOf: { box: Box; index: number }[][] = plan.frames.map(() => []);
  plan.pages.forEach(({ sheet, box }, index) => partsOf[sheet]!.push({ box, index }));
  for (const { sheet, box, standIn } of plan.leftOut ?? []) partsOf[sheet]!.push({ box, index: standIn });
  for (const parts of partsOf) parts.sort((a, b) => a.index - b.index);
  const destinations: Destinations = {
    sheetOf: new Map(sheets.map(({ num }, sheet) => [num, sheet])),
    pageAt(sheet, x, y) {
      const parts = partsOf[sheet]!.map(({ index }) => index);
      const across = displayedX(plan.frames[sheet]!, x, y);
      const index = across === null ? parts[0] : partHolding(partsOf[sheet]!.map(({ box }) => box), across, parts);
      return pageNumbers[index ?? parts[0]!]!;
    },
  };
  const retargeting = new Retargeting(target, destinations);

  const links = sheets.map((_, sheet) => retargeting.linksOf(sheet));
  const turns = new HalfTurns(target);
  plan.pages.forEach((planned, index) => {
    withHandle(document.findPage(planned.sheet), (sheet) =>
      withHandle(pageObject(document, sheet, plan, index, rootNumber), (page) => {
        const turn = turns.turnOf(plan.frames[planned.sheet]!, planned);
        if (turn) turns.wrapContents(page, turn);
        let own = links[planned.sheet]!.filter((link) => link.page === pageNumbers[index]);
        if (turn) own = own.map((link) => ({ ...link, annot: turns.turnedLink(link.annot, turn) }));
        if (own.length > 0) {
          withHandle(document.newArray(), (annots) => {
            for (const link of own) annots.push(link.annot);
            page.put("Annots", annots);
          });
        }
        target.write({ num: pageNumbers[index]!, gen: 0 }, page);
      }),
    );
  });
  for (const sheet of links) for (const link of sheet) link.annot.destroy();

  withHandle(document.newDictionary(), (root) => {
    root.put("Type", "Pages").destroy();
    withHandle(document.newArray(), (kids) => {
      for (const num of pageNumbers) withHandle(document.newIndirect(num), (ref) => kids.push(ref));
      root.put("Kids", kids);
    });
    root.put("Count", pageNumbers.length).destroy();
    target.write({ num: rootNumber, gen: 0 }, root);
  });

  // A label range of a sheet left out starts at the next page kept; after
  // the last one kept, there is nothing for it to label.
  const beyondLast = new Set((plan.leftOut ?? []).filter((page) => page.lastKeptBefore).map(({ sheet }) => sheet));
  const kept = new Set(plan.pages.map(({ sheet }) => sheet));
  const firstPartOf = (sheet: number) =>
    !kept.has(sheet) && beyondLast.has(sheet) ? null : partsOf[sheet]![0]!.index;
  retargeting.rewriteCatalog(rootNumber, firstPartOf, plan.frames.length);
}

// The index of the part whose box holds `x` across the sheet; beyond the
// sheet, the nearest part.
function partHolding(boxes: Box[], x: number, parts: number[]): number | undefined {
  const holding = boxes.findIndex(([x0, , x1]) => x >= x0 && x < x1);
  if (holding >= 0) return parts[holding];
  const nearest = boxes.reduce((best, box, i) => (Math.abs(box[0] - x) < Math.abs(boxes[best]![0] - x) ? i : best), 0);
  return parts[nearest];
}

// The page object of the result's page `index`: what its sheet shows, by
// reference, inside the part's boxes. Every inheritable entry is written on
// the page itself, since it sits in a page tree of its own.
function pageObject(
  document: PdfDocument,
  sheet: mupdf.PDFObject,
  plan: SplitPlan,
  index: number,
  rootNumber: number,
): mupdf.PDFObject {
  const planned = plan.pages[index]!;
  const frame = plan.frames[planned.sheet]!;
  const page = document.newDictionary();
  try {
    page.put("Type", "Page").destroy();
    withHandle(document.newIndirect(rootNumber), (parent) => page.put("Parent", parent));
    putBox(document, page, "MediaBox", [...frame.visible]);
    page.put("Rotate", frame.rotate).destroy();
    withHandle(sheet.getInheritable("Resources"), (resources) => {
      if (resources.isNull()) withHandle(document.newDictionary(), (empty) => page.put("Resources", empty));
      else page.put("Resources", resources);
    });
    // Contents is not inheritable: the page's own entry or nothing.
    withHandle(sheet.get("Contents"), (contents) => {
      if (!contents.isNull()) page.put("Contents", contents);
    });
    // The page's space has to match the sheet's, and that includes the size of its unit.
    if (frame.userUnit !== null) withHandle(document.newReal(frame.userUnit), (unit) => page.put("UserUnit", unit));

    if (planned.part === "whole") {
      keepOwnBoxes(sheet, page);
    } else {
      // The crop box is the part; the trim box is an A4 sheet at its top-left corner.
      const [x0, y0] = planned.box;
      putBox(document, page, "CropBox", boxInFile(frame, planned.box));
      putBox(document, page, "TrimBox", boxInFile(frame, [x0, y0, x0 + A4_WIDTH, y0 + A4_HEIGHT]));
    }
    return page;
  } catch (error) {
    page.destroy();
    throw error;
  }
}

// A page kept whole comes out as it went in: with the sheet's own boxes
// rather than its visible region alone, where they are usable.
function keepOwnBoxes(sheet: mupdf.PDFObject, page: mupdf.PDFObject): void {
  withHandle(sheet.getInheritable("MediaBox"), (media) =>
    withHandle(sheet.getInheritable("CropBox"), (crop) => {
      if (boxOf(media) === null) return;
      page.put("MediaBox", media);
      if (boxOf(crop) !== null) page.put("CropBox", crop);
    }),
  );
  for (const name of ["TrimBox", "BleedBox", "ArtBox"]) {
    withHandle(sheet.get(name), (box) => {
      if (boxOf(box) !== null) page.put(name, box);
    });
  }
}

// Boxes are written as the library writes them: 32-bit reals.
function putBox(document: PdfDocument, dictionary: mupdf.PDFObject, key: string, box: readonly number[]): void {
  withHandle(document.newArray(), (array) => {
    for (const value of box) withHandle(document.newReal(Math.fround(value) + 0), (item) => array.push(item));
    dictionary.put(key, array);
  });
}
