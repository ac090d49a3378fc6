import { isSinglePage, sheetHalfBoxes, type Box } from "../../model/cut-geometry";
import { pageFrame, type PageFrame } from "../content/page-frame";
import { pageOrder, type SheetPart } from "../../model/page-order";
import type { PdfDocument } from "../file/pdf-document";
import type { PageSize } from "../../model/page-size";
import { cutOffsetOfSheet, DEFAULT_SPLIT_OPTIONS, type SplitOptions } from "../../model/split-options";

// A3 sheets into A4 pages: for every sheet a page showing the left half of the
// sheet as displayed, then one showing the right half; the options change the
// order of the halves, keep single pages whole and move the cut (see pageOrder
// and sheetHalfBoxes). Nothing is rendered again and nothing is copied: each new
// page draws its sheet's own content streams and resources, and differs from
// it only in its boxes.
//
// The split is worked out here as a plan, from the sheets' page objects, and
// written only when it is saved (see split-writer and split-save): the source
// document is not touched, so its previews stay as they are, and building the
// plan reads no page's resources.

/** One page of the result: which part of which sheet it shows. */
export interface PlannedPage {
  /** The source page, counted from 0. */
  sheet: number;
  part: SheetPart;
  /** The part of the sheet it shows, in the sheet's page space. */
  box: Box;
  /** Degrees its part was scanned turned clockwise by, to be drawn turned back (see turned-halves); none when absent. */
  turnDegrees?: number;
}

export interface SplitPlan {
  /** How each sheet is displayed, by source page. */
  frames: PageFrame[];
  /** The result's pages in order. */
  pages: PlannedPage[];
  /**
   * Parts the user leaves out of the result (see left-out), each with the
   * index in `pages` of the page that what pointed at it now points at.
   */
  leftOut?: LeftOutPage[];
  /** Each half of a scan is drawn and saved turned back by the angle it was scanned at. */
  straighten?: boolean;
}

export interface LeftOutPage extends PlannedPage {
  /** The page of the result that stands in for it. */
  standIn: number;
  /** No page kept follows it: the last one kept stands in. */
  lastKeptBefore: boolean;
}

/**
 * Works out the split of every page of `document`. A refusal throws with the
 * reason: an order that does not fold (a booklet), a sheet whose cut leaves a
 * half too narrow.
 */
export function planSplit(document: PdfDocument, options: SplitOptions = DEFAULT_SPLIT_OPTIONS): SplitPlan {
  const count = document.countPages();
  const frames = Array.from({ length: count }, (_, index) => pageFrame(document, index));
  const displayed = (frame: PageFrame): Box => [0, 0, frame.width, frame.height];
  const order = pageOrder(
    count,
    options,
    frames.map((frame) => isSinglePage(displayed(frame))),
  );
  const pages = order.map(({ sheet, part }): PlannedPage => {
    const whole = displayed(frames[sheet]!);
    return { sheet, part, box: part === "whole" ? whole : sheetHalfBoxes(whole, cutOffsetOfSheet(options, sheet), sheet)[part] };
  });
  return { frames, pages, ...(options.straightenPages && { straighten: true }) };
}

/** The displayed sizes of the result's pages. */
export function plannedSizes(plan: SplitPlan): PageSize[] {
  return plan.pages.map(({ box: [x0, y0, x1, y1] }) => ({ width: x1 - x0, height: y1 - y0 }));
}
