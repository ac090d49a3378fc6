import { straighteningTurn, TURN_CLOSING, turnedBounds, turnedPoint, turnOpening, type TurnMatrix } from "../../model/half-turn";
import type { mupdf } from "../library";
import { boxInFile, type PageFrame } from "../content/page-frame";
import { withHandle, type PdfDocument } from "../file/pdf-document";
import { shallowCopy, type SaveTarget } from "../file/update-target";
import type { PlannedPage } from "./split";

// Halves drawn turned back by the angle they were scanned at: the page's
// content streams are wrapped in one that saves the state and sets the
// turn, and one that restores it, both new and a few bytes long; nothing
// the sheet holds is written again. The crop box stays where it was, and
// the links on the half are turned with it.

export class HalfTurns {
  private closing: number | null = null;

  constructor(private readonly target: SaveTarget) {}

  /** The turn that straightens `planned`, in the file's space of its sheet; null for none. */
  turnOf(frame: PageFrame, planned: PlannedPage): TurnMatrix | null {
    const degrees = planned.turnDegrees ?? 0;
    if (degrees === 0 || planned.part === "whole") return null;
    const [x0, y0, x1, y1] = boxInFile(frame, planned.box) as [number, number, number, number];
    return straighteningTurn(degrees, (x0 + x1) / 2, (y0 + y1) / 2);
  }

  /** The page's Contents wrapped in the turn; a page without contents draws nothing to turn. */
  wrapContents(page: mupdf.PDFObject, turn: TurnMatrix): void {
    const { document } = this.target;
    withHandle(page.get("Contents"), (contents) => {
      if (contents.isNull()) return;
      const opening = this.target.newStream(turnOpening(turn));
      this.closing ??= this.target.newStream(TURN_CLOSING);
      withHandle(document.newArray(), (array) => {
        withHandle(document.newIndirect(opening), (ref) => array.push(ref));
        // An array of streams is the streams in turn; a single stream is itself.
        const streams = withHandle(contents.resolve(), (value) => value.isArray());
        if (streams) withHandle(contents.resolve(), (value) => {
          for (let i = 0; i < value.length; i++) withHandle(value.get(i), (item) => array.push(item));
        });
        else array.push(contents);
        withHandle(document.newIndirect(this.closing!), (ref) => array.push(ref));
        page.put("Contents", array);
      });
    });
  }

  /**
   * The link `annot` (a reference or a direct dictionary, which this takes)
   * with its rectangle and quadrilaterals turned as the half is: a new
   * object of its own when it was a reference.
   */
  turnedLink(annot: mupdf.PDFObject, turn: TurnMatrix): mupdf.PDFObject {
    const { document } = this.target;
    const copy = withHandle(annot.resolve(), (value) => shallowCopy(document, value));
    const indirect = annot.isIndirect();
    annot.destroy();
    withHandle(copy.get("Rect"), (rect) => {
      const numbers = numbersOf(rect);
      if (numbers.length !== 4) return;
      putNumbers(document, copy, "Rect", turnedBounds(turn, numbers));
    });
    withHandle(copy.get("QuadPoints"), (quads) => {
      const numbers = numbersOf(quads);
      if (numbers.length === 0 || numbers.length % 2 !== 0) return;
      const turned: number[] = [];
      for (let i = 0; i < numbers.length; i += 2) turned.push(...turnedPoint(turn, numbers[i]!, numbers[i + 1]!));
      putNumbers(document, copy, "QuadPoints", turned);
    });
    if (!indirect) return copy;
    const num = this.target.newObject();
    this.target.write({ num, gen: 0 }, copy);
    copy.destroy();
    return document.newIndirect(num);
  }
}

function numbersOf(array: mupdf.PDFObject): number[] {
  if (!array.isArray()) return [];
  const numbers: number[] = [];
  for (let i = 0; i < array.length; i++) {
    const value = withHandle(array.get(i), (item) => (item.isNumber() ? item.asNumber() : null));
    if (value === null) return [];
    numbers.push(value);
  }
  return numbers;
}

function putNumbers(document: PdfDocument, dictionary: mupdf.PDFObject, key: string, numbers: readonly number[]): void {
  withHandle(document.newArray(), (array) => {
    for (const value of numbers) withHandle(document.newReal(Math.fround(value) + 0), (item) => array.push(item));
    dictionary.put(key, array);
  });
}
