import { abortError, failureReason, isAbortError, type DocumentPages, type SavedFile } from "../engine/engine-protocol";
import type { ChosenFile } from "../model/handed-file";
import { messages } from "../model/messages";
import { sameSplitOptions, type SplitOptions } from "../model/split-options";
import type { DocumentService, EngineDocument, PageFacilities } from "./dependencies";
import type { PreviewSet } from "./preview-set";
import { ShownView } from "./shown-view";
import { RowState, type CropSettings, type Progress, type FileRow, type SaveRequest } from "./file-row";
import { FileDocument } from "./file-document";
import { FileSplit, MAX_SAVE_BYTES } from "./file-split";
import { withKeptWhole } from "./kept-whole";
import { RowThumbnail } from "./row-thumbnail";
import { NO_SHEET_CUTS, splitOptionsOf, withFoundCut, withMovedCut, type SheetCuts } from "./sheet-cuts";

// One file of what the user chose, from its row to its save: the file, its
// sheets' cuts, how far it has come, its document in the engine and its
// split. A file is opened once and stays open until it is saved (or the
// stack goes): showing it, drawing its row's picture, finding its cuts and
// Crop all use that one document. Only while it is shown does it have
// previews. Each step takes the signal of the run it belongs to; the entry
// also ends its own steps: a Crop whose options moved, the shown file's
// previews when it is hidden, everything when it is disposed. Each part of
// its state stands in its own module (the row, the document and its
// readings, the split, the shown view); the entry ties them to the cuts and
// the settings.

export interface FileEntryDependencies {
  engine: DocumentService;
  page: Pick<PageFacilities, "createObjectURL" | "revokeObjectURL" | "heldFileId">;
  /** The settings in force now. */
  settings(): CropSettings;
  /** Page `page` (counted from 0) of the shown file or its halves could not be drawn. */
  previewFailed(page: number, error: unknown): void;
  /** Anything the panel shows of the entry changed. */
  changed(): void;
}

type Opened = DocumentPages<EngineDocument>;

export class FileEntry {
  readonly file: ChosenFile;
  private readonly uses: FileEntryDependencies;
  // Aborted by dispose(): ends the opening and everything after it.
  private readonly life = new AbortController();

  private cutsNow: SheetCuts = NO_SHEET_CUTS;
  private readonly state: RowState;

  private readonly doc: FileDocument;
  private readonly thumbnail: RowThumbnail;
  /** The split Crop made, while it stands. */
  private split: FileSplit | null = null;
  /** Crop in hand: aborted when the cuts it splits with move; `options` once the split is asked for. */
  private cropping: { stop: AbortController; options: SplitOptions | null } | null = null;

  // What the file has only while it is shown; null while another file is.
  private view: ShownView | null = null;

  constructor(file: ChosenFile, uses: FileEntryDependencies) {
    this.file = file;
    this.uses = uses;
    this.state = new RowState(() => uses.changed());
    this.thumbnail = new RowThumbnail(uses.page);
    this.doc = new FileDocument(file, uses.engine, this.life.signal, {
      // Opened again for a Crop after its save, the row keeps saying that.
      opening: () => {
        if (this.state.progress === "waiting") this.state.set("opening");
      },
      failed: (error) => this.state.fail(messages.loadFailed(failureReason(error))),
      opened: (opened) => this.opened(opened),
      knownGaps: () => Object.keys(this.cutsNow.found).map(Number),
      foundGap: (sheet, offsetMm) => this.changeCuts(withFoundCut(this.cutsNow, sheet, offsetMm)),
      inkRead: () => this.uses.changed(),
    });
  }

  get row(): FileRow {
    return this.state.row(this.file.name, this.thumbnail.address);
  }

  private get shown(): boolean {
    return this.view !== null;
  }

  get progress(): Progress {
    return this.state.progress;
  }

  /** The sheets' cuts, moved by hand or found; kept while another file is shown. */
  get cuts(): SheetCuts {
    return this.cutsNow;
  }

  /**
   * Resolves once every sheet's cut is known (found, where looking is on)
   * and its ink read; rejects with an AbortError when `signal` aborts first.
   */
  async cutsChecked(signal: AbortSignal): Promise<void> {
    await this.open(signal);
    try {
      if (this.uses.settings().findCuts) await this.doc.finder?.everySheet(signal);
      await this.doc.inkReader?.everySheet(signal);
    } finally {
      // A file not shown reads only for Crop, which goes on to crop it or stops.
      if (!this.shown && this.cropping === null) this.doc.inkReader?.stop();
    }
  }

  /** The sheets, in order, whose cut crosses their text or drawings, as far as their ink is read. */
  get throughText(): number[] {
    return this.doc.inkReader?.crossed(this.optionsNow(), this.view?.sheetPreviews?.pages) ?? [];
  }

  /** Opened, with at least one sheet: a file that Crop can split. */
  get hasSheets(): boolean {
    return this.state.sheets !== null && this.state.sheets > 0;
  }

  /** Holds halves that Download would save. */
  get hasSplit(): boolean {
    return this.split !== null;
  }

  /** Whether Crop has work here: sheets, and no split or save of them yet. */
  get wantsCrop(): boolean {
    return this.hasSheets && this.split === null && this.state.progress !== "saved" && this.state.progress !== "cropping";
  }

  /** The previews of the shown file's sheets, once opened. */
  get sheetPreviews(): PreviewSet | null {
    return this.view?.sheetPreviews ?? null;
  }

  /** The previews of the shown file's halves, once cropped. */
  get halfPreviews(): PreviewSet | null {
    return this.view?.halfPreviews ?? null;
  }

  /** The split's options as they stand for this file. */
  optionsNow(): SplitOptions {
    const { common, findCuts } = this.uses.settings();
    return splitOptionsOf(common, this.cutsNow, findCuts);
  }

  // ---- opening ----

  /**
   * The file's document, opened on the first call and kept. Rejects with
   * why the file cannot be opened (marked on its row), or with an AbortError
   * once `signal` aborts; the opening itself goes on for whoever else waits.
   */
  open(signal?: AbortSignal): Promise<Opened> {
    return this.doc.open(signal);
  }

  // The file is open: its row says how many sheets, and the shown file its previews.
  private opened(opened: Opened): void {
    this.state.sheets = opened.pages.length;
    // A file the library opens with nothing in it (an empty document, or a
    // truncated one repaired into nothing) has nothing to crop.
    if (opened.pages.length === 0) this.state.fail(messages.noPages);
    else if (this.state.progress === "opening") this.state.set("opened");
    if (this.shown) this.showDocument(opened);
    this.uses.changed();
  }

  /** Draws the row's small picture of the first sheet, once; a sheet that cannot be drawn leaves none. */
  async drawThumbnail(signal: AbortSignal): Promise<void> {
    const opened = this.doc.opened;
    if (opened === null || !this.hasSheets) return;
    if (await this.thumbnail.draw(opened, signal, () => this.life.signal.aborted)) this.uses.changed();
  }

  // ---- shown ----

  /** The file is shown: its sheets' previews once it is open, its halves' once cropped. */
  show(): void {
    if (this.shown) return;
    this.view = new ShownView(this.uses);
    const opened = this.doc.opened;
    if (opened !== null) this.showDocument(opened);
    else void this.open().catch(() => {});
  }

  /** Another file is shown: the previews go, the document stays open (a saved file's goes too). */
  hide(): void {
    const view = this.view;
    if (view === null) return;
    this.view = null;
    view.dispose();
    if (this.cropping === null) this.doc.finder?.stop();
    this.doc.inkReader?.stop();
    if (this.state.progress === "saved") this.letDocumentsGo();
    this.uses.changed();
  }

  private showDocument(opened: Opened): void {
    this.view?.showSheets(opened);
    if (this.split !== null) this.view?.showHalves(this.split.made);
    if (this.uses.settings().findCuts) this.doc.finder?.start();
    this.doc.inkReader?.start();
    this.view?.completeSizes(opened);
  }

  // ---- cuts and settings ----

  /** The user moved sheet `sheet`'s line to `offsetMm`, or back to the common cut (null). */
  moveCut(sheet: number, offsetMm: number | null): void {
    this.changeCuts(withMovedCut(this.cutsNow, sheet, offsetMm));
  }

  keepWhole(sheets: readonly number[], on: boolean): void {
    this.changeCuts(withKeptWhole(this.cutsNow, sheets, on));
  }

  /** Looking for the gaps was switched: only the shown file looks while nobody crops. */
  findCutsChanged(on: boolean): void {
    if (on && this.shown) this.doc.finder?.start();
    if (!on) this.doc.finder?.stop();
  }

  // A split made with other options than those in force goes, and a Crop
  // whose split is being made with other ones stops.
  private changeCuts(cuts: SheetCuts): void {
    this.cutsNow = cuts;
    const options = this.optionsNow();
    const cropOptions = this.cropping?.options;
    if (cropOptions && !sameSplitOptions(cropOptions, options)) this.cropping?.stop.abort();
    if (this.split !== null && !this.split.madeWith(options)) this.backToCrop();
    this.uses.changed();
  }

  /**
   * The common options or the find flag changed: a split made with others
   * goes, and a file that was saved is to be cropped anew.
   */
  settingsChanged(): void {
    const cropping = this.cropping;
    if (cropping !== null) {
      this.cropping = null;
      cropping.stop.abort();
      this.state.set("opened");
    }
    const { findCuts } = this.uses.settings();
    const split = this.split;
    const stale = split !== null && !split.madeWith(this.optionsNow(), findCuts);
    const failedWithSheets = this.state.progress === "failed" && this.hasSheets;
    if (stale || failedWithSheets || this.state.progress === "saved") this.backToCrop();
    this.uses.changed();
  }

  // The file waits for the next Crop: its split and its halves' previews go.
  private backToCrop(): void {
    const split = this.split;
    this.split = null;
    this.view?.dropHalves();
    split?.release();
    if (!this.hasSheets) return;
    this.state.savedAs = this.state.failure = null;
    if (this.state.progress !== "cropping") this.state.set("opened");
  }

  // ---- Crop and save ----

  /**
   * Crops the file with the settings in force, looking first for the gaps
   * not yet known where looking is on. Resolves true with the split kept,
   * false when the cuts moved meanwhile (the file waits for the next Crop);
   * rejects with why it failed (marked on its row), or with an AbortError
   * when `signal` aborts.
   */
  async crop(signal: AbortSignal): Promise<boolean> {
    const stop = new AbortController();
    const cropping: { stop: AbortController; options: SplitOptions | null } = { stop, options: null };
    this.cropping = cropping;
    const step = AbortSignal.any([signal, stop.signal, this.life.signal]);
    this.state.set("cropping");
    try {
      const opened = await this.open(step);
      if (opened.saving === "whole" && this.file.size > MAX_SAVE_BYTES) {
        throw new Error(messages.tooLargeToSave(this.file.size, MAX_SAVE_BYTES));
      }
      const { findCuts } = this.uses.settings();
      if (findCuts) await this.doc.finder?.everySheet(step);
      const options = this.optionsNow();
      cropping.options = options;
      const made = await opened.document.split(options, step);
      if (step.aborted) {
        made.document.release();
        throw abortError(step);
      }
      const { leaveOutBlankPages = false, removeHiddenContent } = this.uses.settings();
      const ahead = leaveOutBlankPages || removeHiddenContent ? null : { file: this.file, page: this.uses.page };
      this.split = new FileSplit(made, options, findCuts, leaveOutBlankPages, ahead, () => this.uses.changed());
      this.state.failure = null;
      this.state.set("cropped");
      this.view?.showHalves(made);
      this.uses.changed();
      return true;
    } catch (error) {
      // Overtaken (a change of the settings, or the entry disposed): the
      // entry is no longer this Crop's to mark.
      if (this.cropping !== cropping) throw error;
      if (isAbortError(error) || step.aborted) {
        this.state.set("opened");
        if (stop.signal.aborted && !signal.aborted) return false;
        throw error;
      }
      this.state.fail(messages.cropFailed(failureReason(error)));
      throw error;
    } finally {
      if (this.cropping === cropping) this.cropping = null;
      if (!this.shown) this.doc.finder?.stop();
    }
  }

  /**
   * Saves the split (as `request` asks, when given) and gives it to
   * `deliver`, which starts its download (see FileSplit.afreshFor); resolves once it has started.
   * The file is saved once the download's `onDisk` resolves, with the name
   * it was saved under where that is known (null where the browser names
   * it: the file is then said to be saved as `name`), or failed once it
   * rejects; the next file need not wait for that. A file not shown then
   * lets its documents go. Rejects with why it failed (marked on its row; the
   * split stays for another Download), or with an AbortError when `signal`
   * aborts.
   */
  async save(
    name: string,
    deliver: (saved: SavedFile, afresh?: () => Promise<SavedFile>) => Promise<{ onDisk: Promise<string | null> }>,
    signal: AbortSignal,
    request?: SaveRequest,
  ): Promise<void> {
    const split = this.split;
    if (split === null) throw new Error("the file is not cropped");
    const step = AbortSignal.any([signal, this.life.signal]);
    this.state.set("saving");
    let onDisk: Promise<string | null>;
    try {
      const saved = await split.save(step, this.uses.settings().leaveOutBlankPages, request);
      if (step.aborted) throw abortError(step);
      ({ onDisk } = await deliver(saved, split.afreshFor(saved, step)));
      if (step.aborted) throw abortError(step);
    } catch (error) {
      if (this.life.signal.aborted) throw error;
      if (isAbortError(error) || step.aborted) {
        if (this.state.progress === "saving") this.state.set(this.split !== null ? "cropped" : "opened");
      } else {
        this.state.fail(messages.saveFailed(failureReason(error)));
      }
      throw error;
    }
    void onDisk.then(
      (known) => this.savedUnder(known ?? name, known !== null),
      (error: unknown) => this.saveEnded(() => this.state.fail(messages.saveFailed(failureReason(error)))),
    );
  }

  // The download's end, heard: unless the entry moved on meanwhile (other
  // settings sent it back to Crop, or it went).
  private saveEnded(mark: () => void): void {
    if (this.state.progress === "saving" && !this.life.signal.aborted) mark();
  }

  private savedUnder(name: string, known: boolean): void {
    this.saveEnded(() => {
      this.state.saved(name, known);
      if (!this.shown) this.letDocumentsGo();
    });
  }

  /** The split Crop made, while it stands: its halves, which of them are blank, their angles. */
  get madeSplit(): FileSplit | null {
    return this.split;
  }

  // ---- letting go ----

  // The split and the file's document go; the row and the cuts stay, and a
  // later Crop opens the file again.
  private letDocumentsGo(): void {
    const split = this.split;
    this.split = null;
    split?.release();
    this.doc.letGo();
  }

  /** Ends every step, and lets the documents, the previews and the row's picture go. */
  dispose(): void {
    if (this.life.signal.aborted) return;
    this.life.abort();
    this.hide();
    this.cropping?.stop.abort();
    this.cropping = null;
    this.letDocumentsGo();
    this.thumbnail.revoke();
  }
}

