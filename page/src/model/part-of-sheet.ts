import type { SheetPart } from "./page-order";

/** A part of a sheet as the user names it (to leave it out, say). */
export interface PartOfSheet {
  /** The source page, counted from 0. */
  sheet: number;
  part: SheetPart;
}
