import { messages } from "../model/messages";

// The list shown when several files are chosen at once: one row per file,
// in the order chosen, each with what the user needs to tell the files apart
// and how far each has come.

/** How far a file of the list has come. */
export type RowStep = "waiting" | "loading" | "loaded" | "cropping" | "cropped" | "saving" | "saved" | "failed";

export interface BatchRow {
  readonly name: string;
  /** Its number of sheets, once opened. */
  readonly sheets: number | null;
  /** The address of a small picture of its first sheet, once drawn. */
  readonly thumbnail: string | null;
  readonly step: RowStep;
  /** The saved file's name when saved; why it failed when failed. */
  readonly detail: string | null;
}

/** The list as the panel shows it, with the row whose sheets are shown. */
export interface Batch {
  readonly rows: readonly BatchRow[];
  readonly shown: number;
}

export const waitingRow = (name: string): BatchRow => ({ name, sheets: null, thumbnail: null, step: "waiting", detail: null });

const WORDS: Record<Exclude<RowStep, "saved" | "failed">, string> = {
  waiting: messages.waiting,
  loading: messages.rowLoading,
  loaded: messages.rowLoaded,
  cropping: messages.rowCropping,
  cropped: messages.rowCropped,
  saving: messages.rowSaving,
};

/** A row's state in words. */
export function rowWords(row: BatchRow): string {
  if (row.step === "saved") return messages.savedAs(row.detail ?? "");
  if (row.step === "failed") return row.detail ?? "";
  return WORDS[row.step];
}

/** Whether the row's file can be cropped (it opened and has sheets), whether or not it was. */
export const isOpenable = (row: BatchRow) => row.step !== "waiting" && row.step !== "loading" && row.step !== "failed";

/** Whether the row holds a split that Download would save. */
export const isCropped = (row: BatchRow) => row.step === "cropped";
