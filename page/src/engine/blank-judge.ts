import { trimLibraryCache } from "../pdf/library";
import { renderGreyPicture, type SheetPicture } from "../pdf/drawing/sheet-picture";
import { innerPart, isBlankPart } from "../pdf/drawing/blank-part";
import { drawsVisibleObjectsIn } from "../pdf/drawing/visible-objects";
import type { OpenSplit } from "./open-file";

// Whether a half of a split holds no ink, judged on its sheet's grey picture.
// The halves of a sheet are asked one after the other, so the picture of the
// sheet judged last is kept for its other half.
export class BlankJudge {
  private last: { open: OpenSplit; sheet: number; picture: SheetPicture; drawn: boolean } | null = null;

  /**
   * Judges page `index` of `open`. `stillOpen` throws once the split is
   * released; `scanned` is the sheet's picture decoded outside the library,
   * null where it is not decoded so.
   */
  judge(
    open: OpenSplit,
    index: number,
    stillOpen: () => void,
    scanned: (sheet: number) => Promise<SheetPicture | null> | null,
  ): boolean | Promise<boolean> {
    const planned = open.plan.pages[index];
    if (!planned) throw new Error(`the split has no page ${index + 1}`);
    const { sheet, box } = planned;
    // `drawn`: by the library, for a page that may carry text or drawings too small for the picture to show.
    const judge = (picture: SheetPicture, drawn: boolean) => {
      this.last = { open, sheet, picture, drawn };
      if (!isBlankPart(picture, open.plan.frames[sheet]!.width, box)) return false;
      return !drawn || !drawsVisibleObjectsIn(open.file.document, sheet, innerPart(box));
    };
    const last = this.last;
    if (last?.open === open && last.sheet === sheet) return judge(last.picture, last.drawn);
    const byLibrary = () => {
      try {
        // Looked up again: a document may go while its picture is being decoded.
        stillOpen();
        return judge(renderGreyPicture(open.file.document, sheet), true);
      } finally {
        trimLibraryCache();
      }
    };
    const decoded = scanned(sheet);
    if (!decoded) return byLibrary();
    return decoded.then((picture) => (picture ? judge(picture, false) : byLibrary()));
  }
}
