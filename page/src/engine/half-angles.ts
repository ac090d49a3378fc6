import { trimLibraryCache } from "../pdf/library";
import { renderGreyPicture, type SheetPicture } from "../pdf/drawing/sheet-picture";
import { angleOfPart } from "../pdf/drawing/half-angle-part";
import { drawsVisibleObjectsIn } from "../pdf/drawing/visible-objects";
import { inkOfObjects } from "../pdf/content/ink-boxes";
import { POINTS_PER_MM } from "../model/cut-geometry";
import { byLibrary as withLibrary, type OpenSplit } from "./open-file";

// A half whose cut lies this close to where its sheet's reading cut it has
// the reading's angle: the band along its edges that is not looked at is wider.
const SAME_CUT_MM = 3;

// The angle each half of a split was scanned at, read from its sheet's grey
// picture, and the angles the user set by hand. Only a scan is turned: a
// page that is one picture, with or without a text layer that does not
// show; a page kept whole and any other page are left as they are. The
// halves of a sheet are asked one after the other, so the picture of the
// sheet read last is kept for its other half; a sheet whose picture was
// read for its gap and its ink has its halves' angles read with them.
export class HalfAngles {
  private last: { open: OpenSplit; sheet: number; picture: SheetPicture } | null = null;
  private readonly found = new WeakMap<OpenSplit, Map<number, number | null>>();
  private readonly byHand = new WeakMap<OpenSplit, Map<number, number>>();

  /**
   * The angle page `index` of `open` was found at: null when it cannot be
   * told, 0 for a page that is not turned. `stillOpen` throws once the split
   * is released; `scanned` is the sheet's picture decoded outside the
   * library, null where it is not decoded so (a page that is not one
   * picture alone, among others).
   */
  find(
    open: OpenSplit,
    index: number,
    stillOpen: () => void,
    scanned: (sheet: number) => Promise<SheetPicture | null> | null,
  ): number | null | Promise<number | null> {
    const planned = open.plan.pages[index];
    if (!planned) throw new Error(`the split has no page ${index + 1}`);
    const known = this.foundOf(open);
    if (known.has(index)) return known.get(index)!;
    if (planned.part === "whole") return this.keep(open, index, 0);
    const { sheet, box } = planned;
    const { document } = open.file;
    const isScan = () => inkOfObjects(document, sheet).pictures && !drawsVisibleObjectsIn(document, sheet, box);
    // Read with the sheet's gap, where the split cuts it about there.
    const reading = open.file.pictureReadings.get(sheet);
    const cutMm = (planned.part === "left" ? box[2] : box[0]) / POINTS_PER_MM - open.plan.frames[sheet]!.width / POINTS_PER_MM / 2;
    const near = reading?.angles.find((angles) => Math.abs(cutMm - angles.cutMm) <= SAME_CUT_MM);
    if (reading && near) {
      const found = planned.part === "left" ? near.left : near.right;
      return withLibrary(() => this.keep(open, index, reading.whole || isScan() ? found : 0));
    }
    const read = (picture: SheetPicture) => {
      this.last = { open, sheet, picture };
      return this.keep(open, index, angleOfPart(picture, open.plan.frames[sheet]!.width, box));
    };
    const last = this.last;
    if (last?.open === open && last.sheet === sheet) return read(last.picture);
    const byLibrary = () => {
      try {
        // Looked up again: a document may go while its picture is being decoded.
        stillOpen();
        if (!isScan()) return this.keep(open, index, 0);
        return read(renderGreyPicture(document, sheet));
      } finally {
        trimLibraryCache();
      }
    };
    const decoded = scanned(sheet);
    if (!decoded) return byLibrary();
    return decoded.then((picture) => (picture ? read(picture) : byLibrary()));
  }

  /** Page `index` of `open` is turned by `degrees` set by hand, or by the angle found again when null. */
  set(open: OpenSplit, index: number, degrees: number | null): void {
    let map = this.byHand.get(open);
    if (!map) this.byHand.set(open, (map = new Map()));
    if (degrees === null) map.delete(index);
    else map.set(index, degrees);
  }

  /** What page `index` is drawn turned by: its angle set by hand, else the angle found; 0 while neither is known or unasked. */
  turnOf(open: OpenSplit, index: number): number {
    // A page kept whole is never turned, as its saved page is not (see turned-halves).
    if (!open.plan.straighten || open.plan.pages[index]?.part === "whole") return 0;
    return this.byHand.get(open)?.get(index) ?? this.foundOf(open).get(index) ?? 0;
  }

  private foundOf(open: OpenSplit): Map<number, number | null> {
    let map = this.found.get(open);
    if (!map) this.found.set(open, (map = new Map()));
    return map;
  }

  private keep(open: OpenSplit, index: number, degrees: number | null): number | null {
    this.foundOf(open).set(index, degrees);
    return degrees;
  }
}

/** Until `find` has answered, where it waits; never rejects: a page whose angle cannot be read is left as it is. */
export function settled(find: () => unknown): Promise<unknown> | null {
  try {
    const found = find();
    return found instanceof Promise ? found.catch(() => null) : null;
  } catch {
    return null;
  }
}

/** Until `find` has answered for every page, one after the other. */
export async function everyPage(count: number, find: (index: number) => unknown): Promise<void> {
  for (let index = 0; index < count; index++) await settled(() => find(index));
}
