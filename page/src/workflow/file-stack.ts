import { failureReason } from "../engine/engine-protocol";
import type { ChosenFile } from "../model/handed-file";
import { messages } from "../model/messages";
import type { WorkflowDependencies } from "./dependencies";
import { fileDownload } from "./download";
import { FileEntry } from "./file-entry";
import type { CropSettings } from "./file-row";
import { outputFileName } from "./output-name";

// The files chosen together, one entry each, and which of them is shown. One
// file is a stack of one. Each run over the stack (opening every file for
// its row, Crop, Download) goes file by file and has its own cancellation: a
// file that fails is marked in its row and the others go on. A single file
// tells how its steps went in notifications; in a stack its row tells it.

export interface FileStackDependencies extends WorkflowDependencies {
  /** The settings in force now. */
  settings(): CropSettings;
  /** Anything the panel shows of the stack changed. */
  changed(): void;
}

export class FileStack {
  readonly entries: readonly FileEntry[];
  private readonly uses: FileStackDependencies;
  private shownAt = 0;
  // The runs in hand, one controller each.
  private loading: AbortController | null = null;
  private cropping: AbortController | null = null;
  private saving: AbortController | null = null;
  // Settles when the Crop in hand has gone through the stack.
  private cropEnded: Promise<void> = Promise.resolve();

  constructor(files: readonly ChosenFile[], uses: FileStackDependencies) {
    this.uses = uses;
    const { engine, page, notify, settings, changed } = uses;
    this.entries = files.map(
      (file) =>
        new FileEntry(file, {
          engine,
          page,
          settings,
          changed,
          previewFailed: (index, error) => notify.error(messages.previewFailed(index + 1, failureReason(error))),
        }),
    );
  }

  get single(): boolean {
    return this.entries.length === 1;
  }

  get shownIndex(): number {
    return this.shownAt;
  }

  get shown(): FileEntry {
    return this.entries[this.shownAt]!;
  }

  /** Whether Download is going through the stack. */
  get isSaving(): boolean {
    return this.saving !== null;
  }

  /** Shows file `index`; the file shown until now keeps its cuts, its document and its split. */
  show(index: number): void {
    const entry = this.entries[index];
    if (entry === undefined || index === this.shownAt) return;
    this.shown.hide();
    this.shownAt = index;
    entry.show();
    this.uses.changed();
  }

  /**
   * Shows the first file and opens every file in turn for its row; resolves
   * when each is open (or refused), which only tests wait for.
   */
  async load(): Promise<void> {
    const { notify } = this.uses;
    const run = new AbortController();
    this.loading = run;
    this.shown.show();
    const loadingId = notify.loading(messages.loading);
    try {
      for (const entry of this.entries) {
        try {
          await entry.open(run.signal);
        } catch (error) {
          if (run.signal.aborted) return;
          const reason = failureReason(error);
          notify.error(messages.loadFailed(this.single ? reason : `${entry.file.name}: ${reason}`));
          continue;
        }
        // A row's picture waits while Crop goes: the library draws one
        // thing at a time, and Crop is what the user asked for.
        if (!this.single && this.cropping === null) await entry.drawThumbnail(run.signal);
        if (run.signal.aborted) return;
      }
    } finally {
      notify.dismiss(loadingId);
    }
    const opened = this.entries.filter((entry) => entry.hasSheets).length;
    if (this.single && this.shown.row.sheets === 0) notify.info(messages.noPages);
    else if (opened > 0) notify.success(messages.loaded);
    try {
      if (this.single) return;
      await this.cropEnded;
      for (const entry of this.entries) {
        if (run.signal.aborted) return;
        await entry.drawThumbnail(run.signal);
      }
    } finally {
      if (this.loading === run) this.loading = null;
    }
  }

  /**
   * Crop: every file that opened and is not yet cropped, one after another,
   * each as soon as it is open. A second press while it goes changes nothing.
   * `accept`, when given, says of each file, once it is open and before it
   * is cropped, whether its cuts may be made as they stand; when it says
   * no, the stack stops there.
   */
  crop(accept?: (entry: FileEntry, signal: AbortSignal) => Promise<boolean>): Promise<void> {
    if (this.cropping !== null) return Promise.resolve();
    const run = this.cropAll(accept);
    this.cropEnded = run.catch(() => {});
    return run;
  }

  private async cropAll(accept?: (entry: FileEntry, signal: AbortSignal) => Promise<boolean>): Promise<void> {
    const { notify } = this.uses;
    const todo = this.entries.filter((entry) => entry.wantsCrop || entry.progress === "waiting" || entry.progress === "opening");
    if (todo.length === 0) {
      const anyCropped = this.entries.some((entry) => entry.hasSplit || entry.progress === "saved");
      notify.error(anyCropped ? messages.alreadyCropped : messages.noSource);
      return;
    }
    const run = new AbortController();
    this.cropping = run;
    const loadingId = notify.loading(messages.cropping);
    let cropped = 0;
    try {
      for (const [done, entry] of todo.entries()) {
        if (!this.single) notify.loading(messages.croppingFile(done + 1, todo.length), loadingId);
        // A file that cannot be opened was told of by the opening.
        const opened = await entry.open(run.signal).then(
          () => true,
          () => false,
        );
        if (run.signal.aborted) return;
        if (!opened || !entry.wantsCrop) continue;
        if (accept && !(await accept(entry, run.signal))) return;
        if (run.signal.aborted) return;
        try {
          if (await entry.crop(run.signal)) cropped++;
        } catch (error) {
          if (run.signal.aborted) return;
          if (this.single) notify.error(messages.cropFailed(failureReason(error)));
        }
      }
    } finally {
      notify.dismiss(loadingId);
      if (this.cropping === run) this.cropping = null;
      this.uses.changed();
    }
    if (cropped > 0) notify.success(messages.cropped);
  }

  /**
   * Download: every cropped file not yet saved (all of them again once each
   * is saved: a saved file that let its documents go is cropped again
   * first), saved and downloaded one after another as `<name>_A4.pdf`.
   * With "Remove hidden content" on (as it stands when Download is pressed)
   * each file is written whole, in pieces, its pages counted in the
   * notification.
   */
  async save(): Promise<void> {
    const { notify, page } = this.uses;
    if (this.saving !== null) return;
    const unsaved = this.entries.filter((entry) => entry.hasSplit && entry.progress !== "saved");
    const todo = unsaved.length > 0 ? unsaved : this.entries.filter((entry) => entry.hasSplit || entry.progress === "saved");
    if (todo.length === 0) {
      notify.error(messages.notCropped);
      return;
    }
    const run = new AbortController();
    this.saving = run;
    this.uses.changed();
    const { removeHiddenContent } = this.uses.settings();
    // A single file's download is its own notice; its pages, when counted, show meanwhile.
    let loadingId = this.single ? null : notify.loading(messages.savingFile(1, todo.length));
    try {
      for (const [done, entry] of todo.entries()) {
        if (run.signal.aborted) return;
        if (loadingId !== null && done > 0) notify.loading(messages.savingFile(done + 1, todo.length), loadingId);
        if (!entry.hasSplit && entry.progress === "saved") {
          try {
            await entry.crop(run.signal);
          } catch {
            // Marked on its row; the others go on.
            if (run.signal.aborted) return;
          }
        }
        if (!entry.hasSplit) continue;
        const name = outputFileName(entry.file.name);
        const download = fileDownload(page, entry.file, name, run.signal, !removeHiddenContent ? null : {
          progress: (pages, total) => {
            if (run.signal.aborted) return;
            loadingId = notify.loading(messages.removingHiddenContent(pages, total), loadingId ?? undefined);
          },
        });
        try {
          await entry.save(name, (saved, afresh) => download.deliver(saved, afresh), run.signal, download.request);
        } catch (error) {
          // A download started has the file; anything else of it goes.
          download.abandon();
          if (run.signal.aborted) return;
          await this.tellSaveFailed(name, failureReason(error));
        } finally {
          if (this.single && loadingId !== null) notify.dismiss(loadingId);
          if (this.single) loadingId = null;
        }
      }
    } finally {
      if (loadingId !== null) notify.dismiss(loadingId);
      if (this.saving === run) this.saving = null;
      this.uses.changed();
    }
  }

  // A failure to save is told where a download that failed is told: in the
  // desktop window in the shell's bar, a stack's files as one file's (the
  // bar gathers them); in a browser, which tells the page nothing of its
  // downloads, a single file's in a notice that stays until dismissed (a
  // stack's rows tell theirs). The same words either way.
  private async tellSaveFailed(name: string, reason: string): Promise<void> {
    const { page, notify } = this.uses;
    if (await page.tellSaveFailed(name, reason).catch(() => false)) return;
    if (!this.single) return;
    const message = messages.couldNotSave(name, reason);
    if (notify.failure) notify.failure(message);
    else notify.error(message);
  }

  /**
   * The common options or the find flag changed: Crop and Download in hand
   * stop (a save in hand completes unheard), and every file whose split was
   * made otherwise waits for the next Crop.
   */
  settingsChanged(): void {
    this.cropping?.abort();
    this.saving?.abort();
    this.cropping = this.saving = null;
    const { findCuts } = this.uses.settings();
    for (const entry of this.entries) {
      entry.findCutsChanged(findCuts);
      entry.settingsChanged();
    }
  }

  /** Ends every run and lets every file go. */
  dispose(): void {
    for (const run of [this.loading, this.cropping, this.saving]) run?.abort();
    this.loading = this.cropping = this.saving = null;
    for (const entry of this.entries) entry.dispose();
  }
}

