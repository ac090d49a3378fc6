// Every text the user reads about a file: the notifications of the steps, and
// the reasons that follow "Failed to ... PDF file: ". The worker's errors
// carry a reason across as their message, so both sides take it from here.

function megabytes(bytes: number): number {
  return Math.round(bytes / 1_000_000);
}

export const messages = {
  loading: "Loading PDF file...",
  noFile: "Please select a file!",
  loaded: "Loaded successfully!",
  noPages: "This PDF has no pages.",
  noSource: "Please upload a PDF file first!",
  alreadyCropped: "Already cropped!",
  cropping: "Cropping PDF file...",
  cropped: "Cropped successfully!",
  notCropped: "Please crop the PDF file first!",
  /** Crop and Download of several files, file by file. */
  croppingFile: (file: number, count: number) => `Cropping ${file} of ${count}`,
  savingFile: (file: number, count: number) => `Saving ${file} of ${count}`,
  /** A save with "Remove hidden content" on, in pages of the result. */
  removingHiddenContent: (done: number, total: number) => `Removing hidden content: ${done} of ${total} pages`,
  /** The files of a drop that are left out; named, not read. */
  notPdfFiles: (names: readonly string[]) =>
    `${names.length === 1 ? "This file is" : "These files are"} not PDF and ${names.length === 1 ? "was" : "were"} left out: ${names.join(", ")}`,
  loadFailed: (reason: string) => `Failed to load PDF file: ${reason}`,
  cropFailed: (reason: string) => `Failed to crop PDF file: ${reason}`,
  saveFailed: (reason: string) => `Failed to save PDF file: ${reason}`,
  /**
   * A file that could not be saved, in the words the desktop window's bar
   * uses for a download that failed (src/lib/app/download_message.cpp), so
   * that every road to the Downloads folder fails in one voice.
   */
  couldNotSave: (name: string, reason: string) => `Could not save ${name}: ${reason}`,
  startFailed: (reason: string) => `Failed to start the document library: ${reason}`,
  previewFailed: (page: number, reason: string) => `Failed to render page ${page}: ${reason}`,

  /** Why a file could not be opened, by what it is (the library's words say nothing to a person). */
  notPdf: "not a PDF document",
  emptyFile: "the file is empty",
  damagedFile: "the file is damaged or incomplete",
  fileGone: "the file is no longer there",
  passwordProtected: "This PDF is protected by a password.",
  tooLargeToOpen: (size: number, limit: number) =>
    `the file is ${megabytes(size)} MB, and the document library cannot read files of ${Math.floor(limit / 1_000_000)} MB (2 GiB) or more`,
  tooLargeToSave: (size: number, limit: number) =>
    `the file is ${megabytes(size)} MB, and files larger than ${megabytes(limit)} MB cannot be saved`,
  fileChanged: "the file has changed on disk since it was opened",
  writtenIncomplete: (taken: number, written: number) => `${taken} of the ${written} bytes written reached the download`,
  bookletNeedsMultipleOfFour: "a booklet needs a multiple of 4 pages",
  bookletSingleInTheMiddle: "a booklet can keep single pages only at its start or end",
  everyPageBlank: "every page is blank: keep one by clicking its mark, or untick \"Leave out blank pages\"",
  /** Sheets are counted from 0 here, from 1 by the user. */
  narrowHalf: (sheet: number) => `the cut of sheet ${sheet + 1} leaves a half narrower than a quarter of the sheet`,

  /** A file's state in the list of several files. */
  waiting: "Waiting",
  rowOpening: "Loading",
  rowOpened: "Loaded",
  rowCropping: "Cropping",
  rowCropped: "Cropped",
  rowSaving: "Saving",
  savedAs: (name: string) => `Saved as ${name}`,
  /** Where the browser names the file: it may number or rename it, and the page cannot see which. */
  downloadedAs: (name: string) => `Downloaded as ${name} (your browser may have renamed it)`,
  sheets: (count: number) => (count === 1 ? "1 sheet" : `${count} sheets`),
  /** Read out when another row is chosen. */
  showing: (name: string) => `Showing ${name}`,
  /** How far finding the cuts has come. */
  findingCuts: (answered: number, count: number) => `finding: ${answered} of ${count}`,

  /** Beside a sheet's line when looking for its gap found none. */
  noGapFound: "no gap found",
  /** Beside a sheet's line when its cut crosses text or a drawing. */
  throughText: "through text",
  /** Above the sheets: the sheets whose cut crosses text, and those where no gap was found (numbers follow). */
  sheetsThroughText: (count: number) => (count === 1 ? "1 sheet is cut through text:" : `${count} sheets are cut through text:`),
  sheetsWithoutGap: (count: number) => (count === 1 ? "No gap found on 1 sheet:" : `No gap found on ${count} sheets:`),
  /** Crop asks once before cutting through text. */
  checkingCuts: "Checking the cuts...",
  cropThroughTextTitle: "Cut through text?",
  cropThroughText: (sheets: readonly number[], file: string | null) =>
    `${sheets.length === 1 ? "The cut of sheet" : "The cuts of sheets"} ${sheets.join(", ")}${file === null ? "" : ` of ${file}`} ${sheets.length === 1 ? "runs" : "run"} through text or a drawing, which Crop would split between two pages.`,
  cropAnyway: "Crop anyway",
  cancel: "Cancel",
} as const;
