import { failureReason, isAbortError, type OpenedDocument } from "../engine/engine-protocol";
import type { PageSize } from "../model/page-size";
import { DEFAULT_SPLIT_OPTIONS, sameSplitOptions, type SplitOptions } from "../model/split-options";
import { messages } from "../model/messages";
import { outputFileName } from "./output-name";
import { PreviewSet } from "./preview-set";

// The steps behind the split panel's three controls: choosing a file, Crop and
// Download. They live here, apart from the view, so that every guard, refusal
// and failure can be exercised without React and without the PDF library. The
// panel builds one workflow and hands it the document engine, the
// notifications, the browser facilities and the setters of its render state.
//
// Every document step runs in the engine, off the page's thread, so every
// step here is asynchronous. While one runs, the user may choose another file
// (or close the panel): the latest choice wins, and whatever the earlier work
// produces is let go and never shown. Each step in hand has its own
// AbortController, whose signal goes with every engine call of the step; a
// step that is overtaken is aborted, and that is all it takes to end it.

/**
 * What the workflow needs from the document engine: the engine's client in
 * the page, a stand-in in tests. `Doc` names an open document. A call whose
 * signal aborts rejects at once with an AbortError, and a document it makes
 * all the same is released.
 */
export interface DocumentService<Doc> {
  /** Starts the library; rejects with its message when it cannot. */
  start(): Promise<void>;
  open(file: File, signal: AbortSignal): Promise<OpenedDocument<Doc>>;
  /** Works out the halves of an open file's pages, as the options ask. */
  split(source: Doc, options: SplitOptions, signal: AbortSignal): Promise<OpenedDocument<Doc>>;
  render(document: Doc, index: number, scale: number, visible: boolean, signal: AbortSignal): Promise<Blob>;
  /** The split of `file` as a PDF blob. */
  save(document: Doc, file: File, signal: AbortSignal): Promise<Blob>;
  /** Lets the document go; never waited on. */
  release(document: Doc): void;
  /**
   * Where the blank band between the two pages of page `index` lies, in
   * millimetres from its middle; null when there is none. Asked behind
   * commands and visible previews.
   */
  findGap(document: Doc, index: number, signal: AbortSignal): Promise<number | null>;
  /** The sizes of `count` pages from page `from`, asked behind commands and visible previews. */
  pageSizes(document: Doc, from: number, count: number, signal: AbortSignal): Promise<PageSize[]>;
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
  /** Runs `callback` once, `ms` milliseconds from now. */
  later(callback: () => void, ms: number): void;
}

/** The panel's render state, set by the workflow. */
export interface ViewState {
  setSourcePreviews(previews: PreviewSet | null): void;
  setSplitPreviews(previews: PreviewSet | null): void;
  setDownloadBusy(busy: boolean): void;
  /** Where the gap between the pages of sheet `sheet` of the chosen file was found; null for none. */
  setFoundCut(sheet: number, offsetMm: number | null): void;
}

export interface WorkflowDependencies<Doc> {
  engine: DocumentService<Doc>;
  notify: Notifications;
  page: PageFacilities;
  view: ViewState;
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

export class SplitWorkflow<Doc> {
  // Plain values: the handlers read and write them, and changing them renders nothing.
  private sourceFile: File | null = null;
  private sourceDocument: Doc | null = null;
  private sourceSaving: OpenedDocument<Doc>["saving"] = "appended";
  private splitDocument: Doc | null = null;
  private sourcePreviews: PreviewSet | null = null;
  private splitPreviews: PreviewSet | null = null;
  private options: SplitOptions = DEFAULT_SPLIT_OPTIONS;
  // The steps in hand, one controller each: opening the chosen file, reading
  // the sizes that opening left to guess, finding its sheets' cuts, Crop and
  // Download. A step is in hand while its controller is here.
  private openStep: AbortController | null = null;
  private sizeStep: AbortController | null = null;
  private cutStep: AbortController | null = null;
  private cropStep: AbortController | null = null;
  private saveStep: AbortController | null = null;
  // Whether the gap between the pages is looked for on every sheet of the
  // chosen file, which sheets have their answer, and which are asked.
  private findingCuts = false;
  private cutsFound = new Set<number>();
  private cutsAsked = new Set<number>();

  private readonly uses: WorkflowDependencies<Doc>;

  constructor(uses: WorkflowDependencies<Doc>) {
    this.uses = uses;
  }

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
  async chooseFiles(files: ArrayLike<File> | null | undefined): Promise<void> {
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
    this.sourceDocument = opened.document;
    this.sourceSaving = opened.saving;
    this.sourcePreviews = this.previewsOf(opened);
    this.uses.view.setSourcePreviews(this.sourcePreviews);
    notify.dismiss(loadingId);
    // A file the library opens with nothing in it (an empty document, or a
    // truncated one repaired into nothing) is no success to report.
    if (opened.pages.length === 0) notify.info(messages.noPages);
    else notify.success(messages.loaded);
    if (this.findingCuts) this.findCuts();
    void this.completeSizes(opened, this.sourcePreviews);
  }

  // The sizes that opening left to guess, a batch at a time, behind
  // everything the user asks for; the grid corrects only the pages that
  // differ from the guess. They stop with the previews they belong to.
  private async completeSizes(opened: OpenedDocument<Doc>, previews: PreviewSet): Promise<void> {
    const step = new AbortController();
    this.sizeStep = step;
    try {
      for (let from = opened.provisionalFrom ?? opened.pages.length; from < opened.pages.length; from += SIZE_BATCH) {
        let sizes: PageSize[];
        try {
          sizes = await this.uses.engine.pageSizes(opened.document, from, SIZE_BATCH, step.signal);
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
   * reaches the view as it comes, and is asked only once per file.
   */
  setFindCuts(on: boolean): void {
    this.findingCuts = on;
    if (on) this.findCuts();
    else this.stopFindingCuts();
  }

  private findCuts(): void {
    const document = this.sourceDocument;
    const previews = this.sourcePreviews;
    if (document === null || previews === null) return;
    const { engine, view } = this.uses;
    this.cutStep ??= new AbortController();
    const { signal } = this.cutStep;
    for (let sheet = 0; sheet < previews.pages.length; sheet++) {
      if (this.cutsFound.has(sheet) || this.cutsAsked.has(sheet)) continue;
      this.cutsAsked.add(sheet);
      const answer = (offsetMm: number | null) => {
        // Stopped, or asked about another file: not ours to tell any more.
        if (signal.aborted) return;
        this.cutsAsked.delete(sheet);
        this.cutsFound.add(sheet);
        view.setFoundCut(sheet, offsetMm);
      };
      // A sheet that cannot be looked at (its preview says why) has no gap to show.
      engine.findGap(document, sheet, signal).then(answer, (error) => {
        if (!isAbortError(error)) answer(null);
      });
    }
  }

  private stopFindingCuts(): void {
    this.cutStep?.abort();
    this.cutStep = null;
    this.cutsAsked.clear();
  }

  /**
   * The split options changed. A split made with the old ones is let go,
   * with its previews and Download, so that Crop builds it anew; a split
   * still being built is aborted, and let go when it completes.
   */
  setOptions(options: SplitOptions): void {
    if (sameSplitOptions(options, this.options)) return;
    this.options = options;
    this.cropStep?.abort();
    this.cropStep = null;
    const split = this.splitDocument;
    this.splitDocument = null;
    this.splitPreviews?.dispose();
    this.splitPreviews = null;
    this.uses.view.setSplitPreviews(null);
    // A save in hand was queued before the release, so it still completes.
    if (split !== null) this.uses.engine.release(split);
  }

  async crop(): Promise<void> {
    const { notify, engine } = this.uses;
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
    const options = this.options;
    const built = await this.documentStep(step, loadingId, (signal) => engine.split(source, options, signal), messages.cropFailed);
    if (this.cropStep === step) this.cropStep = null;
    if (built === null) return;
    this.splitDocument = built.document;
    this.splitPreviews = this.previewsOf(built);
    this.uses.view.setSplitPreviews(this.splitPreviews);
    notify.dismiss(loadingId);
    notify.success(messages.cropped);
  }

  async download(): Promise<void> {
    const { notify, page, engine, view } = this.uses;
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
    view.setDownloadBusy(true);
    let blob: Blob;
    try {
      blob = await engine.save(split, file, step.signal);
    } catch (error) {
      if (!step.signal.aborted) notify.error(messages.saveFailed(failureReason(error)));
      return;
    } finally {
      if (this.saveStep === step) {
        this.saveStep = null;
        view.setDownloadBusy(false);
      }
    }
    if (step.signal.aborted) return;
    const url = page.createObjectURL(blob);
    try {
      page.startDownload(url, outputFileName(file.name));
    } finally {
      page.later(() => page.revokeObjectURL(url), DOWNLOAD_ADDRESS_LIFETIME_MS);
    }
  }

  // A step that makes a document (opening, Crop): a failure is told, unless
  // the step was aborted; a document that comes after the step was aborted
  // (the engine answered before the step saw it) is let go. Either way the
  // step's loading notification goes, and the answer is null.
  private async documentStep(
    step: AbortController,
    loadingId: string,
    make: (signal: AbortSignal) => Promise<OpenedDocument<Doc>>,
    failed: (reason: string) => string,
  ): Promise<OpenedDocument<Doc> | null> {
    const { engine, notify } = this.uses;
    let made: OpenedDocument<Doc>;
    try {
      made = await make(step.signal);
    } catch (error) {
      notify.dismiss(loadingId);
      if (!step.signal.aborted) notify.error(failed(failureReason(error)));
      return null;
    }
    if (step.signal.aborted) {
      engine.release(made.document);
      notify.dismiss(loadingId);
      return null;
    }
    return made;
  }

  /** The panel is going away: work in hand ends quietly, and everything held is let go. */
  dispose(): void {
    this.clear();
  }

  private previewsOf(opened: OpenedDocument<Doc>): PreviewSet {
    const { engine, page, notify } = this.uses;
    return new PreviewSet(opened.pages, {
      render: (index, scale, visible, signal) => engine.render(opened.document, index, scale, visible, signal),
      createObjectURL: page.createObjectURL,
      revokeObjectURL: page.revokeObjectURL,
      failed: (index, error) => notify.error(messages.previewFailed(index + 1, failureReason(error))),
    });
  }

  // Aborts every step in hand and drops both documents and their previews.
  // Work the engine has started for them may never end (the library cannot
  // be interrupted, and some files take it minutes), so then the engine is
  // ended and starts afresh, which lets the documents go with it.
  private clear(): void {
    const { engine, view } = this.uses;
    this.openStep?.abort();
    this.sizeStep?.abort();
    this.cropStep?.abort();
    if (this.saveStep !== null) {
      this.saveStep.abort();
      view.setDownloadBusy(false);
    }
    this.openStep = this.sizeStep = this.cropStep = this.saveStep = null;
    this.stopFindingCuts();
    this.cutsFound.clear();
    this.sourcePreviews?.dispose();
    this.splitPreviews?.dispose();
    this.sourcePreviews = null;
    this.splitPreviews = null;
    view.setSourcePreviews(null);
    view.setSplitPreviews(null);

    const held = [this.splitDocument, this.sourceDocument];
    this.sourceDocument = null;
    this.splitDocument = null;
    if (engine.busy) {
      engine.abandon();
      return;
    }
    for (const document of held) if (document !== null) engine.release(document);
  }
}
