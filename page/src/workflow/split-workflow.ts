import { failureReason, isAbortError, type OpenedDocument, type SavedFile } from "../engine/engine-protocol";
import { isHandedFile, type HandedFile, type SourceFile } from "../model/handed-file";
import { messages } from "../model/messages";
import type { PageSize } from "../model/page-size";
import { DEFAULT_SPLIT_OPTIONS, sameSplitOptions, type SplitOptions } from "../model/split-options";
import { waitingRow, type Batch, type BatchRow } from "./batch-rows";
import { blobInPieces, savedBlob } from "./blob-in-pieces";
import { CutFinder } from "./cut-finder";
import { outputFileName } from "./output-name";
import { PreviewSet } from "./preview-set";
import { NO_SHEET_CUTS, sheetCutOffsets, withFoundCut, withMovedCut, type SheetCuts } from "./sheet-cuts";

// The steps behind the split panel's controls (choosing a file, the options,
// each sheet's cut, Crop and Download) and the state of the chosen file. They
// live here, apart from the view, so that every guard, refusal and failure
// can be exercised without React and without the PDF library. The page makes
// one workflow with the document engine, the notifications and the browser
// facilities, and gives it to the panel, which renders its state and reports
// the user's moves.
//
// Every document step runs in the engine, off the page's thread, so every
// step here is asynchronous. While one runs, the user may choose another file
// (or close the panel): the latest choice wins, and whatever the earlier work
// produces is let go and never shown. Each step in hand has its own
// AbortController, whose signal goes with every engine call of the step; a
// step that is overtaken is aborted, and that is all it takes to end it.
//
// Several files chosen at once make a list (a batch). One file of it is shown
// as a single file is, sheets and halves; every file of it is opened in turn
// behind the shown one, for its number of sheets and a small picture, and let
// go again. Crop and Download go through the list file by file: a file that
// fails is marked and the others go on. A file not shown holds nothing in the
// engine but its split, between Crop and Download.

/**
 * An open document in the engine, as the workflow holds it: the engine
 * client's DocumentProxy in the page, a stand-in in tests. A call whose
 * signal aborts rejects at once with an AbortError, and a document it makes
 * all the same is released.
 */
export interface EngineDocument {
  /** Works out the halves of an open file's pages, as the options ask. */
  split(options: SplitOptions, signal: AbortSignal): Promise<OpenedDocument<EngineDocument>>;
  render(index: number, scale: number, visible: boolean, signal: AbortSignal): Promise<Blob>;
  /** The saved split; the workflow puts it after the chosen file where it is an appended update. */
  save(signal: AbortSignal): Promise<SavedFile>;
  /** Lets the document go; never waited on. */
  release(): void;
  /**
   * Where the blank band between the two pages of page `index` lies, in
   * millimetres from its middle; null when there is none. Asked behind
   * commands and visible previews.
   */
  findGap(index: number, signal: AbortSignal): Promise<number | null>;
  /** The sizes of `count` pages from page `from`, asked behind commands and visible previews. */
  pageSizes(from: number, count: number, signal: AbortSignal): Promise<PageSize[]>;
}

/** What the workflow needs from the document engine: its client in the page, a stand-in in tests. */
export interface DocumentService {
  /** Starts the library; rejects with its message when it cannot. */
  start(): Promise<void>;
  open(file: SourceFile, signal: AbortSignal): Promise<OpenedDocument<EngineDocument>>;
  /** Whether the engine has work of ours in hand, aborted work it has not yet let go included. */
  readonly busy: boolean;
  /** Ends all work in hand at once; its calls reject with an AbortError, its documents are gone. */
  abandon(): void;
}

export interface Notifications {
  /** Shows a loading notification, or changes the one with `id`; gives its id. */
  loading(message: string, id?: string): string;
  /** A message that is neither success nor failure. */
  info(message: string): unknown;
  success(message: string): unknown;
  error(message: string): unknown;
  dismiss(id: string): unknown;
}

export interface PageFacilities {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /** Activates a link that is not in the page, carrying a download name. */
  startDownload(url: string, fileName: string): void;
  /**
   * Gives the desktop shell the update to append to a file it handed over;
   * resolves with the address of the download of the file followed by the
   * update, saved under `fileName`.
   */
  keepUpdate(file: HandedFile, update: ArrayBuffer, fileName: string): Promise<string>;
  /** Resolves when the browser will take one more download: a batch starts each at its turn. */
  downloadTurn(): Promise<void>;
  /** Runs `callback` once, `ms` milliseconds from now. */
  later(callback: () => void, ms: number): void;
}

export interface WorkflowDependencies {
  engine: DocumentService;
  notify: Notifications;
  page: PageFacilities;
}

/** The split's options as the row sets them: everything but each sheet's own cut. */
export type CommonOptions = Omit<SplitOptions, "sheetCutOffsetsMm">;

/** What the panel shows, as the workflow has it; a new record whenever anything in it changes. */
export interface WorkflowState {
  readonly sourcePreviews: PreviewSet | null;
  readonly splitPreviews: PreviewSet | null;
  readonly downloadBusy: boolean;
  /** The options as the split takes them: the common ones, with each sheet's own cut. */
  readonly options: SplitOptions;
  /** Whether the cut of each sheet is put in the gap found between its pages. */
  readonly findCuts: boolean;
  /** The cuts of the chosen file's sheets, moved by hand or found; a new file starts without any. */
  readonly cuts: SheetCuts;
  /** The list of files chosen together; null when one file was chosen. */
  readonly batch: Batch | null;
}

// A file of a batch as the workflow holds it.
interface BatchEntry {
  readonly file: SourceFile;
  /** Its sheets' cuts; the shown file's are in the state while it is shown. */
  cuts: SheetCuts;
  /** Its split, from Crop until saved (kept while shown) or until the options change. */
  split: OpenedDocument<EngineDocument> | null;
}

// How long a download's object address outlives the click. Engines take hold of
// the blob at different moments after the link is activated (some only once the
// download request has gone out), so revoking in the same task can cancel the
// download; a generous delay costs nothing but the blob's memory meanwhile.
export const DOWNLOAD_ADDRESS_LIFETIME_MS = 40_000;

// The largest file whose split can be written whole (a file that needed
// repair, an encrypted one; any other is saved as an update after its own
// bytes, whatever its size). The split refers to the file's own objects, so
// the saved file is about the size of the source; the library writes it into
// its heap (capped at 2 GB), growing the buffer by reallocation, which for a
// moment needs the old and the new buffer at once. Measured with the
// large-scan benchmark: see the README's limits.
export const MAX_SAVE_BYTES = 900_000_000;

// Sizes asked at a time once a file is open: each takes the engine a few
// milliseconds, and a batch lets anything more urgent go first between them.
const SIZE_BATCH = 32;

// The small picture of a batch's file: pixels per point of its first sheet.
const THUMBNAIL_SCALE = 0.12;

export class SplitWorkflow {
  // What the steps hold apart from the state: nothing here is shown.
  private sourceFile: SourceFile | null = null;
  private sourceDocument: EngineDocument | null = null;
  private sourceSaving: OpenedDocument["saving"] = "appended";
  private splitDocument: EngineDocument | null = null;
  private cutFinder: CutFinder | null = null;
  private commonOptions: CommonOptions = DEFAULT_SPLIT_OPTIONS;
  // The steps in hand, one controller each: opening the chosen file, reading
  // the sizes that opening left provisional, Crop and Download. A step is in
  // hand while its controller is here.
  private openStep: AbortController | null = null;
  private sizeStep: AbortController | null = null;
  private cropStep: AbortController | null = null;
  private saveStep: AbortController | null = null;
  // A batch: its files, the opening of each in turn, and its Crop or Download.
  private entries: BatchEntry[] = [];
  private rowsStep: AbortController | null = null;
  private rowsLoaded: Promise<void> = Promise.resolve();
  private batchStep: AbortController | null = null;
  // Counts the engine's ends: a document from before the last one is gone, not to be released.
  private engineLife = 0;

  private current: WorkflowState = {
    sourcePreviews: null,
    splitPreviews: null,
    downloadBusy: false,
    options: DEFAULT_SPLIT_OPTIONS,
    findCuts: false,
    cuts: NO_SHEET_CUTS,
    batch: null,
  };
  private readonly listeners = new Set<() => void>();
  private readonly uses: WorkflowDependencies;

  constructor(uses: WorkflowDependencies) {
    this.uses = uses;
  }

  /** What the panel shows; the same record until something in it changes. */
  get state(): WorkflowState {
    return this.current;
  }

  /** Calls `listener` whenever the state changes; returns what stops it. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Starts the document library in the background; a failure to start is reported once. */
  async start(): Promise<void> {
    try {
      await this.uses.engine.start();
    } catch (error) {
      // Ended on purpose (a file replaced while the library was starting):
      // the next call starts it again.
      if (!isAbortError(error)) this.uses.notify.error(messages.startFailed(failureReason(error)));
    }
  }

  /**
   * The file input's selection changed (or files were dropped or handed
   * over): one file is shown, several make a batch. Returns when the chosen
   * file, or every file of the batch, has been opened (or refused), which
   * only tests wait for.
   */
  async chooseFiles(files: ArrayLike<SourceFile> | null | undefined): Promise<void> {
    const { notify } = this.uses;
    const chosen = Array.from(files ?? []);
    if (chosen.length === 0) {
      notify.dismiss(notify.loading(messages.loading));
      notify.error(messages.noFile);
      return;
    }
    this.clear();
    if (chosen.length === 1) {
      await this.show(chosen[0]!, NO_SHEET_CUTS);
      return;
    }
    this.entries = chosen.map((file) => ({ file, cuts: NO_SHEET_CUTS, split: null }));
    this.update({ batch: { rows: chosen.map((file) => waitingRow(file.name)), shown: 0 } });
    const step = new AbortController();
    this.rowsStep = step;
    this.rowsLoaded = this.loadRows(step);
    await Promise.all([this.show(chosen[0]!, NO_SHEET_CUTS), this.rowsLoaded]);
  }

  /** Shows file `index` of the batch; the file shown until now keeps its cuts and its split. */
  showFile(index: number): void {
    const batch = this.current.batch;
    const entry = this.entries[index];
    if (batch === null || entry === undefined || index === batch.shown) return;
    const leaving = this.entries[batch.shown]!;
    leaving.cuts = this.current.cuts;
    this.hideShown()?.release();
    this.update({ batch: { ...batch, shown: index } });
    void this.show(entry.file, entry.cuts, entry.split);
  }

  // Opens `file` with its previews, the cuts it had and the split it has.
  // A single file tells how that went in notifications; a file of a batch
  // only while it opens, its row telling the rest.
  private async show(file: SourceFile, cuts: SheetCuts, split: OpenedDocument<EngineDocument> | null = null): Promise<void> {
    const { notify, engine } = this.uses;
    const single = this.current.batch === null;
    const loadingId = notify.loading(messages.loading);
    this.sourceFile = file;
    this.update({ cuts, options: this.optionsWith(cuts) });
    if (split !== null) {
      this.splitDocument = split.document;
      this.update({ splitPreviews: this.previewsOf(split) });
    }

    // Overtaken by a newer choice (or the panel going away), the step is
    // aborted: the latest choice wins and this one ends quietly.
    const step = new AbortController();
    this.openStep = step;
    const opened = await this.documentStep(
      step,
      loadingId,
      (signal) => engine.open(file, signal),
      single ? messages.loadFailed : null,
    );
    if (this.openStep === step) this.openStep = null;
    if (opened === null) return;
    const document = opened.document;
    this.sourceDocument = document;
    this.sourceSaving = opened.saving;
    const sourcePreviews = this.previewsOf(opened);
    this.cutFinder = new CutFinder(opened.pages.length, {
      findGap: (sheet, signal) => document.findGap(sheet, signal),
      found: (sheet, offsetMm) => this.changeCuts(withFoundCut(this.current.cuts, sheet, offsetMm)),
    }, Object.keys(cuts.found).map(Number));
    this.update({ sourcePreviews });
    notify.dismiss(loadingId);
    // A file the library opens with nothing in it (an empty document, or a
    // truncated one repaired into nothing) is no success to report.
    if (single) {
      if (opened.pages.length === 0) notify.info(messages.noPages);
      else notify.success(messages.loaded);
    }
    if (this.current.findCuts) this.cutFinder.start();
    void this.completeSizes(opened, sourcePreviews);
  }

  // Opens each file of the batch in turn, for its row: its number of sheets
  // and a small picture of its first sheet; then lets it go.
  private async loadRows(step: AbortController): Promise<void> {
    const { engine, notify, page } = this.uses;
    const { signal } = step;
    for (const [index, entry] of this.entries.entries()) {
      if (signal.aborted) return;
      this.changeRow(index, { step: "loading" });
      let opened: OpenedDocument<EngineDocument>;
      try {
        opened = await engine.open(entry.file, signal);
      } catch (error) {
        if (signal.aborted) return;
        const reason = failureReason(error);
        this.changeRow(index, { step: "failed", detail: messages.loadFailed(reason) });
        notify.error(messages.loadFailed(`${entry.file.name}: ${reason}`));
        continue;
      }
      const life = this.engineLife;
      try {
        if (opened.pages.length === 0) {
          this.changeRow(index, { step: "failed", detail: messages.noPages });
          continue;
        }
        this.changeRow(index, { step: "loaded", sheets: opened.pages.length });
        // A file whose first sheet cannot be drawn is listed without a picture.
        const picture = await opened.document.render(0, THUMBNAIL_SCALE, false, signal).catch(() => null);
        if (picture !== null && !signal.aborted) this.changeRow(index, { thumbnail: page.createObjectURL(picture) });
      } finally {
        if (life === this.engineLife) opened.document.release();
      }
    }
    if (this.rowsStep === step) this.rowsStep = null;
    if (this.current.batch?.rows.some((row) => row.sheets !== null)) notify.success(messages.loaded);
  }

  private changeRow(index: number, changes: Partial<BatchRow>): void {
    const batch = this.current.batch;
    if (batch === null) return;
    const rows = batch.rows.map((row, at) => (at === index ? { ...row, ...changes } : row));
    this.update({ batch: { ...batch, rows } });
  }

  // The sizes that opening left provisional, a batch at a time, behind
  // everything the user asks for; the grid corrects only the pages that
  // differ from the guess. They stop with the previews they belong to.
  private async completeSizes(opened: OpenedDocument<EngineDocument>, previews: PreviewSet): Promise<void> {
    const step = new AbortController();
    this.sizeStep = step;
    try {
      for (let from = opened.provisionalFrom ?? opened.pages.length; from < opened.pages.length; from += SIZE_BATCH) {
        let sizes: PageSize[];
        try {
          sizes = await opened.document.pageSizes(from, SIZE_BATCH, step.signal);
        } catch {
          // Aborted with its previews, or a page the library cannot size
          // (its preview says so); the guess stands.
          return;
        }
        if (step.signal.aborted) return;
        previews.correctSizes(from, sizes);
      }
    } finally {
      if (this.sizeStep === step) this.sizeStep = null;
    }
  }

  /**
   * Looks for the gap between the pages on every sheet of the chosen file
   * (and of every file chosen later), or stops looking. Each sheet's answer
   * comes into the state as it comes, and is asked only once per file; found
   * cuts count for the split only while looking is on.
   */
  setFindCuts(on: boolean): void {
    if (on === this.current.findCuts) return;
    this.update({ findCuts: on });
    if (on) this.cutFinder?.start();
    else this.cutFinder?.stop();
    this.changeCuts(this.current.cuts);
    this.letRowSplitsGo();
  }

  /** The user moved sheet `sheet`'s line to `offsetMm`, or back to the common cut (null). */
  moveCut(sheet: number, offsetMm: number | null): void {
    this.changeCuts(withMovedCut(this.current.cuts, sheet, offsetMm));
  }

  /** The options of the row changed; each sheet's own cut stays. */
  setOptions(options: CommonOptions): void {
    const before = this.commonOptions;
    this.commonOptions = options;
    this.changeCuts(this.current.cuts);
    if (!sameSplitOptions({ ...before, sheetCutOffsetsMm: {} }, { ...options, sheetCutOffsetsMm: {} })) this.letRowSplitsGo();
  }

  // The split options of a file whose sheets have these cuts.
  private optionsWith(cuts: SheetCuts): SplitOptions {
    return { ...this.commonOptions, sheetCutOffsetsMm: sheetCutOffsets(cuts, this.current.findCuts) };
  }

  // The split options follow the common ones and the sheets' cuts. A change
  // lets a split made with the old ones go, with its previews and Download,
  // so that Crop builds it anew; a split still being built is aborted, and
  // let go when it completes.
  private changeCuts(cuts: SheetCuts): void {
    const options = this.optionsWith(cuts);
    if (sameSplitOptions(options, this.current.options)) {
      if (cuts !== this.current.cuts) this.update({ cuts });
      return;
    }
    this.update({ cuts, options });
    this.cropStep?.abort();
    this.cropStep = null;
    const split = this.splitDocument;
    this.splitDocument = null;
    this.current.splitPreviews?.dispose();
    this.update({ splitPreviews: null });
    // A save in hand was queued before the release, so it still completes.
    split?.release();
    const batch = this.current.batch;
    if (batch === null) return;
    const entry = this.entries[batch.shown];
    if (entry) entry.split = null;
    const row = batch.rows[batch.shown];
    if (row?.sheets != null && ["cropped", "saved", "failed"].includes(row.step)) {
      this.changeRow(batch.shown, { step: "loaded", detail: null });
    }
  }

  // The common options changed: every file of a batch is to be cropped
  // anew. Its Crop or Download in hand stops (a save in hand completes
  // unheard), and the splits go; the shown file's went with its cuts.
  private letRowSplitsGo(): void {
    const batch = this.current.batch;
    if (batch === null) return;
    this.batchStep?.abort();
    this.batchStep = null;
    for (const [index, entry] of this.entries.entries()) {
      if (index !== batch.shown) entry.split?.document.release();
      entry.split = null;
    }
    const rows = batch.rows.map((row) => (row.sheets !== null ? { ...row, step: "loaded" as const, detail: null } : row));
    this.update({ batch: { ...batch, rows }, downloadBusy: false });
  }

  async crop(): Promise<void> {
    if (this.current.batch !== null) return this.cropBatch();
    const { notify } = this.uses;
    const file = this.sourceFile;
    const source = this.sourceDocument;
    if (source === null || file === null) {
      notify.error(messages.noSource);
      return;
    }
    if (this.splitDocument !== null) {
      notify.error(messages.alreadyCropped);
      return;
    }
    // A second press while the first is at work changes nothing.
    if (this.cropStep !== null) return;
    if (isTooLargeToSave(file, this.sourceSaving)) {
      notify.error(messages.cropFailed(messages.tooLargeToSave(file.size, MAX_SAVE_BYTES)));
      return;
    }

    const step = new AbortController();
    this.cropStep = step;
    const loadingId = notify.loading(messages.cropping);
    const options = this.current.options;
    const built = await this.documentStep(step, loadingId, (signal) => source.split(options, signal), messages.cropFailed);
    if (this.cropStep === step) this.cropStep = null;
    if (built === null) return;
    this.splitDocument = built.document;
    this.update({ splitPreviews: this.previewsOf(built) });
    notify.dismiss(loadingId);
    notify.success(messages.cropped);
  }

  async download(): Promise<void> {
    if (this.current.batch !== null) return this.downloadBatch();
    const { notify } = this.uses;
    const split = this.splitDocument;
    const file = this.sourceFile;
    if (split === null || file === null) {
      notify.error(messages.notCropped);
      return;
    }
    // The button shows it is busy; a second press makes no second file.
    if (this.saveStep !== null) return;

    const step = new AbortController();
    this.saveStep = step;
    this.update({ downloadBusy: true });
    const name = outputFileName(file.name);
    let download: { blob: Blob } | { address: string };
    try {
      const saved: SavedFile = await split.save(step.signal);
      if (step.signal.aborted) return;
      download = await this.downloadOf(file, saved, name);
    } catch (error) {
      if (!step.signal.aborted) notify.error(messages.saveFailed(failureReason(error)));
      return;
    } finally {
      if (this.saveStep === step) {
        this.saveStep = null;
        this.update({ downloadBusy: false });
      }
    }
    if (step.signal.aborted) return;
    this.startDownload(download, name);
  }

  private startDownload(download: { blob: Blob } | { address: string }, name: string): void {
    const { page } = this.uses;
    if ("address" in download) {
      page.startDownload(download.address, name);
      return;
    }
    const url = page.createObjectURL(download.blob);
    try {
      page.startDownload(url, name);
    } finally {
      page.later(() => page.revokeObjectURL(url), DOWNLOAD_ADDRESS_LIFETIME_MS);
    }
  }

  // Crop on a batch: every file opened and not yet cropped, one after
  // another, once every file has been opened for its row. A file that fails
  // is marked with the reason and the others go on.
  private async cropBatch(): Promise<void> {
    const { notify } = this.uses;
    if (this.batchStep !== null) return;
    const step = new AbortController();
    this.batchStep = step;
    const loadingId = notify.loading(messages.cropping);
    try {
      await this.rowsLoaded;
      const rows = this.current.batch?.rows ?? [];
      const todo = rows.flatMap((row, index) => (row.step === "loaded" ? [index] : []));
      if (step.signal.aborted) return;
      if (todo.length === 0) {
        const anyCropped = rows.some((row) => row.step === "cropped" || row.step === "saved");
        notify.error(anyCropped ? messages.alreadyCropped : messages.noSource);
        return;
      }
      let cropped = 0;
      for (const [done, index] of todo.entries()) {
        notify.loading(messages.croppingFile(done + 1, todo.length), loadingId);
        this.changeRow(index, { step: "cropping" });
        let built: OpenedDocument<EngineDocument>;
        let options: SplitOptions;
        try {
          ({ built, options } = await this.cropFile(index, step.signal));
        } catch (error) {
          if (step.signal.aborted) return;
          this.changeRow(index, { step: "failed", detail: messages.cropFailed(failureReason(error)) });
          continue;
        }
        if (step.signal.aborted) {
          built.document.release();
          return;
        }
        // The shown file's cuts moved while it was being cropped: it waits for the next Crop.
        if (!sameSplitOptions(options, this.optionsOf(index))) {
          built.document.release();
          this.changeRow(index, { step: "loaded" });
          continue;
        }
        cropped++;
        this.entries[index]!.split = built;
        this.changeRow(index, { step: "cropped" });
        if (index === this.current.batch?.shown) {
          this.splitDocument = built.document;
          this.update({ splitPreviews: this.previewsOf(built) });
        }
      }
      if (cropped > 0) notify.success(messages.cropped);
    } finally {
      notify.dismiss(loadingId);
      if (this.batchStep === step) this.batchStep = null;
      // Stopped on the way: what was being cropped is as it was.
      if (step.signal.aborted && this.current.batch !== null) {
        const batch = this.current.batch;
        const rows = batch.rows.map((row) => (row.step === "cropping" ? { ...row, step: "loaded" as const } : row));
        this.update({ batch: { ...batch, rows } });
      }
    }
  }

  // The split of file `index` of the batch, with its own cuts (found first
  // where looking is on) and the common options. The file is opened for it
  // and let go again: the split keeps what it needs.
  private async cropFile(index: number, signal: AbortSignal): Promise<{ built: OpenedDocument<EngineDocument>; options: SplitOptions }> {
    const entry = this.entries[index]!;
    const opened = await this.uses.engine.open(entry.file, signal);
    const life = this.engineLife;
    try {
      if (isTooLargeToSave(entry.file, opened.saving)) throw new Error(messages.tooLargeToSave(entry.file.size, MAX_SAVE_BYTES));
      const shown = () => index === this.current.batch?.shown;
      if (this.current.findCuts) {
        for (let sheet = 0; sheet < opened.pages.length; sheet++) {
          const cuts = shown() ? this.current.cuts : entry.cuts;
          if (sheet in cuts.found) continue;
          const offsetMm = await opened.document.findGap(sheet, signal).catch((error: unknown) => {
            if (signal.aborted) throw error;
            return null;
          });
          if (shown()) this.changeCuts(withFoundCut(this.current.cuts, sheet, offsetMm));
          else entry.cuts = withFoundCut(entry.cuts, sheet, offsetMm);
        }
      }
      const options = this.optionsOf(index);
      return { built: await opened.document.split(options, signal), options };
    } finally {
      if (life === this.engineLife) opened.document.release();
    }
  }

  // The split options of file `index` of the batch as they stand.
  private optionsOf(index: number): SplitOptions {
    if (index === this.current.batch?.shown) return this.current.options;
    return this.optionsWith(this.entries[index]?.cuts ?? NO_SHEET_CUTS);
  }

  // Download on a batch: every cropped file saved and downloaded in turn, as
  // a single file is. A file that fails is marked with the reason and the
  // others go on; a saved file's split is let go unless it is shown.
  private async downloadBatch(): Promise<void> {
    const { notify } = this.uses;
    if (this.batchStep !== null) return;
    const todo = (this.current.batch?.rows ?? []).flatMap((row, index) => (row.step === "cropped" ? [index] : []));
    if (todo.length === 0) {
      notify.error(messages.notCropped);
      return;
    }
    const step = new AbortController();
    this.batchStep = step;
    this.update({ downloadBusy: true });
    const loadingId = notify.loading(messages.savingFile(1, todo.length));
    try {
      for (const [done, index] of todo.entries()) {
        if (step.signal.aborted) return;
        if (done > 0) notify.loading(messages.savingFile(done + 1, todo.length), loadingId);
        const entry = this.entries[index]!;
        const split = entry.split;
        if (split === null) continue;
        const name = outputFileName(entry.file.name);
        this.changeRow(index, { step: "saving" });
        let download: { blob: Blob } | { address: string };
        try {
          download = await this.downloadOf(entry.file, await split.document.save(step.signal), name);
        } catch (error) {
          if (step.signal.aborted) return;
          this.changeRow(index, { step: "failed", detail: messages.saveFailed(failureReason(error)) });
          continue;
        }
        await this.uses.page.downloadTurn();
        if (step.signal.aborted) return;
        this.startDownload(download, name);
        this.changeRow(index, { step: "saved", detail: name });
        if (index !== this.current.batch?.shown) {
          split.document.release();
          entry.split = null;
        }
      }
    } finally {
      notify.dismiss(loadingId);
      if (this.batchStep === step) {
        this.batchStep = null;
        this.update({ downloadBusy: false });
      }
    }
  }

  // A handed file's update goes to the shell, which holds the file: the
  // download then takes the window's own road with the file streamed from
  // disk, and the page never holds the file's bytes.
  private async downloadOf(file: SourceFile, saved: SavedFile, name: string): Promise<{ blob: Blob } | { address: string }> {
    if (!isHandedFile(file)) return { blob: await savedBlob(file, saved) };
    if ("whole" in saved) return { blob: await blobInPieces(saved.whole, "application/pdf") };
    return { address: await this.uses.page.keepUpdate(file, saved.appended, name) };
  }

  // A step that makes a document (opening, Crop): a failure is told, unless
  // the step was aborted; a document that comes after the step was aborted
  // (the engine answered before the step saw it) is let go. Either way the
  // step's loading notification goes, and the answer is null.
  private async documentStep(
    step: AbortController,
    loadingId: string,
    make: (signal: AbortSignal) => Promise<OpenedDocument<EngineDocument>>,
    failed: ((reason: string) => string) | null,
  ): Promise<OpenedDocument<EngineDocument> | null> {
    const { notify } = this.uses;
    let made: OpenedDocument<EngineDocument>;
    try {
      made = await make(step.signal);
    } catch (error) {
      notify.dismiss(loadingId);
      if (!step.signal.aborted && failed !== null) notify.error(failed(failureReason(error)));
      return null;
    }
    if (step.signal.aborted) {
      made.document.release();
      notify.dismiss(loadingId);
      return null;
    }
    return made;
  }

  /** The panel is going away: work in hand ends quietly, and everything held is let go. */
  dispose(): void {
    this.clear();
  }

  private previewsOf(opened: OpenedDocument<EngineDocument>): PreviewSet {
    const { page, notify } = this.uses;
    return new PreviewSet(opened.pages, {
      render: (index, scale, visible, signal) => opened.document.render(index, scale, visible, signal),
      createObjectURL: page.createObjectURL,
      revokeObjectURL: page.revokeObjectURL,
      failed: (index, error) => notify.error(messages.previewFailed(index + 1, failureReason(error))),
    });
  }

  private update(changes: Partial<WorkflowState>): void {
    this.current = { ...this.current, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  // Aborts every step in hand and drops the documents, their previews, the
  // sheets' cuts and the batch. Work the engine has started for them may
  // never end (the library cannot be interrupted, and some files take it
  // minutes), so then the engine is ended and starts afresh, which lets the
  // documents go with it.
  private clear(): void {
    const { engine, page } = this.uses;
    this.rowsStep?.abort();
    this.batchStep?.abort();
    this.rowsStep = this.batchStep = null;
    this.rowsLoaded = Promise.resolve();
    const held = new Set([this.splitDocument, ...this.entries.map((entry) => entry.split?.document ?? null)]);
    held.add(this.hideShown());
    for (const row of this.current.batch?.rows ?? []) if (row.thumbnail !== null) page.revokeObjectURL(row.thumbnail);
    this.entries = [];
    this.update({ batch: null, downloadBusy: false });
    if (engine.busy) {
      this.engineLife++;
      engine.abandon();
      return;
    }
    for (const document of held) document?.release();
  }

  // Ends the shown file's steps and lets its previews and cuts go; gives
  // its document, for the caller to let go. Its split, if any, is its row's
  // (or, for a single file, the caller's to let go).
  private hideShown(): EngineDocument | null {
    this.openStep?.abort();
    this.sizeStep?.abort();
    this.cropStep?.abort();
    this.saveStep?.abort();
    this.openStep = this.sizeStep = this.cropStep = this.saveStep = null;
    this.cutFinder?.stop();
    this.cutFinder = null;
    this.current.sourcePreviews?.dispose();
    this.current.splitPreviews?.dispose();
    const source = this.sourceDocument;
    this.sourceDocument = null;
    this.splitDocument = null;
    this.update({
      sourcePreviews: null,
      splitPreviews: null,
      cuts: NO_SHEET_CUTS,
      options: this.optionsWith(NO_SHEET_CUTS),
      downloadBusy: this.batchStep !== null && this.current.downloadBusy,
    });
    return source;
  }
}

function isTooLargeToSave(file: SourceFile, saving: OpenedDocument["saving"]): boolean {
  return saving === "whole" && file.size > MAX_SAVE_BYTES;
}
