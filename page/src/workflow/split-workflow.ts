import { failureReason, isAbortError, type OpenedDocument, type SavedFile } from "../engine/engine-protocol";
import { isHandedFile, type HandedFile, type SourceFile } from "../model/handed-file";
import { messages } from "../model/messages";
import type { PageSize } from "../model/page-size";
import { DEFAULT_SPLIT_OPTIONS, sameSplitOptions, type SplitOptions } from "../model/split-options";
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
  loading(message: string): string;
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

  private current: WorkflowState = {
    sourcePreviews: null,
    splitPreviews: null,
    downloadBusy: false,
    options: DEFAULT_SPLIT_OPTIONS,
    findCuts: false,
    cuts: NO_SHEET_CUTS,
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
   * The file input's selection changed. Returns when the chosen file has been
   * opened (or refused), which only tests wait for.
   */
  async chooseFiles(files: ArrayLike<SourceFile> | null | undefined): Promise<void> {
    const { notify, engine } = this.uses;
    const loadingId = notify.loading(messages.loading);
    if (!files || files.length === 0) {
      notify.dismiss(loadingId);
      notify.error(messages.noFile);
      return;
    }

    const file = files[0]!;
    this.sourceFile = file;
    this.clear();

    // Overtaken by a newer choice (or the panel going away), the step is
    // aborted: the latest choice wins and this one ends quietly.
    const step = new AbortController();
    this.openStep = step;
    const opened = await this.documentStep(step, loadingId, (signal) => engine.open(file, signal), messages.loadFailed);
    if (this.openStep === step) this.openStep = null;
    if (opened === null) return;
    const document = opened.document;
    this.sourceDocument = document;
    this.sourceSaving = opened.saving;
    const sourcePreviews = this.previewsOf(opened);
    this.cutFinder = new CutFinder(opened.pages.length, {
      findGap: (sheet, signal) => document.findGap(sheet, signal),
      found: (sheet, offsetMm) => this.changeCuts(withFoundCut(this.current.cuts, sheet, offsetMm)),
    });
    this.update({ sourcePreviews });
    notify.dismiss(loadingId);
    // A file the library opens with nothing in it (an empty document, or a
    // truncated one repaired into nothing) is no success to report.
    if (opened.pages.length === 0) notify.info(messages.noPages);
    else notify.success(messages.loaded);
    if (this.current.findCuts) this.cutFinder.start();
    void this.completeSizes(opened, sourcePreviews);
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
  }

  /** The user moved sheet `sheet`'s line to `offsetMm`, or back to the common cut (null). */
  moveCut(sheet: number, offsetMm: number | null): void {
    this.changeCuts(withMovedCut(this.current.cuts, sheet, offsetMm));
  }

  /** The options of the row changed; each sheet's own cut stays. */
  setOptions(options: CommonOptions): void {
    this.commonOptions = options;
    this.changeCuts(this.current.cuts);
  }

  // The split options follow the common ones and the sheets' cuts. A change
  // lets a split made with the old ones go, with its previews and Download,
  // so that Crop builds it anew; a split still being built is aborted, and
  // let go when it completes.
  private changeCuts(cuts: SheetCuts): void {
    const options: SplitOptions = {
      ...this.commonOptions,
      sheetCutOffsetsMm: sheetCutOffsets(cuts, this.current.findCuts),
    };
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
  }

  async crop(): Promise<void> {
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
    if (this.sourceSaving === "whole" && file.size > MAX_SAVE_BYTES) {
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
    const { notify, page } = this.uses;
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
    failed: (reason: string) => string,
  ): Promise<OpenedDocument<EngineDocument> | null> {
    const { notify } = this.uses;
    let made: OpenedDocument<EngineDocument>;
    try {
      made = await make(step.signal);
    } catch (error) {
      notify.dismiss(loadingId);
      if (!step.signal.aborted) notify.error(failed(failureReason(error)));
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

  // Aborts every step in hand and drops both documents, their previews and
  // the sheets' cuts. Work the engine has started for them may never end (the
  // library cannot be interrupted, and some files take it minutes), so then
  // the engine is ended and starts afresh, which lets the documents go with it.
  private clear(): void {
    const { engine } = this.uses;
    this.openStep?.abort();
    this.sizeStep?.abort();
    this.cropStep?.abort();
    this.saveStep?.abort();
    this.openStep = this.sizeStep = this.cropStep = this.saveStep = null;
    this.cutFinder?.stop();
    this.cutFinder = null;
    this.current.sourcePreviews?.dispose();
    this.current.splitPreviews?.dispose();
    this.update({ sourcePreviews: null, splitPreviews: null, downloadBusy: false });
    const held = [this.splitDocument, this.sourceDocument];
    this.sourceDocument = null;
    this.splitDocument = null;
    this.changeCuts(NO_SHEET_CUTS);
    if (engine.busy) {
      engine.abandon();
      return;
    }
    for (const document of held) document?.release();
  }
}
