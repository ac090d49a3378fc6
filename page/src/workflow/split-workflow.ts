import { failureReason, isAbortError } from "../engine/engine-protocol";
import type { ChosenFile } from "../model/handed-file";
import { messages } from "../model/messages";
import { DEFAULT_SPLIT_OPTIONS, sameSplitOptions, type CommonOptions, type SplitOptions } from "../model/split-options";
import type { WorkflowDependencies } from "./dependencies";
import type { FileEntry } from "./file-entry";
import type { CropSettings, FileRow } from "./file-row";
import { FileStack } from "./file-stack";
import type { PreviewSet } from "./preview-set";
import type { BlankState } from "./blank-halves";
import type { HalfAngleState } from "./half-angle-states";
import { NO_SHEET_CUTS, splitOptionsOf, type SheetCuts } from "./sheet-cuts";

// What the split panel works with: the options row's settings, the files
// chosen (a stack, of one or more: file-stack.ts, one entry each:
// file-entry.ts), and the state the panel renders, with a subscribe
// function. It lives apart from the view so that every guard, refusal and
// failure can be exercised without React and without the PDF library. The
// page makes one workflow with the document engine, the notifications and
// the browser facilities, and gives it to the panel, which renders its state
// and reports the user's moves.
//
// Every document step runs in the engine, off the page's thread, so every
// step is asynchronous. While one runs, the user may choose other files (or
// close the panel): the latest choice wins, the earlier stack is disposed,
// and whatever its work still produces is let go and never shown.

/** The list of files chosen together, as the panel shows it. */
export interface StackView {
  readonly rows: readonly FileRow[];
  /** The row whose sheets are shown. */
  readonly shown: number;
}

/** What the panel shows, as the workflow has it; a new record whenever anything in it changes. */
export interface WorkflowState {
  readonly sheetPreviews: PreviewSet | null;
  readonly halfPreviews: PreviewSet | null;
  /** Download is going through the files. */
  readonly saving: boolean;
  /** The options the shown file would be split with: the common ones, with each sheet's own cut. */
  readonly options: SplitOptions;
  /** Whether the cut of each sheet is put in the gap found between its pages. */
  readonly findCuts: boolean;
  /** Whether Download takes out of each half what lies outside it. */
  readonly removeHiddenContent: boolean;
  /** The cuts of the shown file's sheets, moved by hand or found; a new file starts without any. */
  readonly cuts: SheetCuts;
  /** Whether Download leaves out the halves that hold no ink. */
  readonly leaveOutBlankPages: boolean;
  /** Each half of the shown file's split, judged blank or not, while blank halves are left out; null otherwise. */
  readonly blankHalves: readonly BlankState[] | null;
  /** Each half's angle, while the shown file's split straightens them; null otherwise. */
  readonly halfAngles: readonly HalfAngleState[] | null;
  /** The shown file's sheets (from 0), in order, whose cut crosses text or a drawing, as far as their ink is read. */
  readonly throughText: readonly number[];
  /** The shown file's sheets, in order, where looking for the gap found none and the common cut stands. */
  readonly noGap: readonly number[];
  /** Crop asks whether to cut these sheets (of this file, in a stack) through text; null while it asks nothing. */
  readonly confirming: { readonly sheets: readonly number[]; readonly file: string | null } | null;
  /** The files chosen together; null when one file (or none) was chosen. */
  readonly stack: StackView | null;
  /** The name of the file shown; null before one is chosen. */
  readonly shownName: string | null;
  /** The buttons offered. */
  readonly canCrop: boolean;
  readonly canDownload: boolean;
  /** The button of the step that comes next, kept in view; null when none does. */
  readonly next: "crop" | "download" | null;
}

export class SplitWorkflow {
  private stack: FileStack | null = null;
  private settings: CropSettings = { common: DEFAULT_SPLIT_OPTIONS, findCuts: false, removeHiddenContent: false };
  private current: WorkflowState = stateOf(null, this.settings, null);
  // The question Crop asks before cutting through text, while it waits for the answer.
  private question: { sheets: readonly number[]; file: string | null; answer(go: boolean): void } | null = null;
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
   * over): they replace the files chosen before. Returns when every file has
   * been opened (or refused), which only tests wait for.
   */
  async chooseFiles(files: ArrayLike<ChosenFile> | null | undefined): Promise<void> {
    const { notify } = this.uses;
    const chosen = Array.from(files ?? []);
    if (chosen.length === 0) {
      notify.dismiss(notify.loading(messages.loading));
      notify.error(messages.noFile);
      return;
    }
    this.clear();
    const stack = new FileStack(chosen, {
      ...this.uses,
      settings: () => this.settings,
      changed: () => {
        if (this.stack === stack) this.publish();
      },
    });
    this.stack = stack;
    this.publish();
    await stack.load();
  }

  /** Shows file `index` of the stack; the file shown until now keeps its cuts and its split. */
  showFile(index: number): void {
    this.stack?.show(index);
  }

  /**
   * Crop: each file's cuts are checked against its sheets' ink first (once
   * every cut is found and every sheet read), and where some cross text
   * Crop asks, once for the whole stack (see answerCrop), before it goes on.
   */
  async crop(): Promise<void> {
    if (this.stack === null) {
      this.uses.notify.error(messages.noSource);
      return;
    }
    let asked = false;
    await this.stack.crop(async (entry, signal) => {
      if (asked) return true;
      const sheets = await this.sheetsCutThroughText(entry, signal);
      if (sheets === null) return false;
      if (sheets.length === 0) return true;
      asked = true;
      return new Promise<boolean>((answer) => {
        this.question = { sheets, file: this.stack?.single ? null : entry.file.name, answer };
        this.publish();
      });
    });
  }

  /** The user's answer to Crop's question: go ahead and cut through text, or not. */
  answerCrop(go: boolean): void {
    const question = this.question;
    if (question === null) return;
    this.question = null;
    question.answer(go);
    this.publish();
  }

  // The file's sheets cut through text once all its cuts are known and its
  // ink read; null when Crop was abandoned meanwhile. A file that cannot be
  // opened has none (its row says why, and Crop tells the rest).
  private async sheetsCutThroughText(entry: FileEntry, signal: AbortSignal): Promise<number[] | null> {
    try {
      await entry.cutsChecked(signal);
    } catch {
      return signal.aborted ? null : [];
    }
    if (signal.aborted) return null;
    this.publish();
    return entry.throughText;
  }

  async download(): Promise<void> {
    if (this.stack === null) {
      this.uses.notify.error(messages.notCropped);
      return;
    }
    await this.stack.save();
  }

  /**
   * Looks for the gap between the pages on every sheet of the shown file
   * (and of every file at Crop), or stops looking. Each sheet's answer comes
   * into the state as it comes, and is asked only once per file; found cuts
   * count for the split only while looking is on.
   */
  setFindCuts(on: boolean): void {
    if (on === this.settings.findCuts) return;
    this.changeSettings({ ...this.settings, findCuts: on });
  }

  /**
   * Download is to take out of each half what lies outside it, or not. It
   * changes nothing that is shown, so the halves stay; the next Download
   * (not one in hand) saves every file of the stack so.
   */
  setRemoveHiddenContent(on: boolean): void {
    if (on === this.settings.removeHiddenContent) return;
    this.settings = { ...this.settings, removeHiddenContent: on };
    this.publish();
  }

  /** Leaving out blank halves was switched; it changes nothing Crop makes. */
  setLeaveOutBlankPages(on: boolean): void {
    if (on === (this.settings.leaveOutBlankPages ?? false)) return;
    this.settings = { ...this.settings, leaveOutBlankPages: on };
    // The halves are judged only while it is on.
    for (const entry of this.stack?.entries ?? []) {
      if (on) entry.madeSplit?.blanks.start();
      else entry.madeSplit?.blanks.stop();
    }
    this.publish();
  }

  /** The user keeps blank half `page` of the shown file (`kept`), or leaves it out again. */
  keepBlankHalf(page: number, kept: boolean): void {
    this.stack?.shown.madeSplit?.blanks.keep(page, kept);
  }

  /** The user turns half `page` of the shown file by `degrees`, or back to the angle found (null). */
  setHalfAngle(page: number, degrees: number | null): void {
    const shown = this.stack?.shown;
    void shown?.madeSplit?.angles?.set(page, degrees).then(() => shown.halfPreviews?.redraw(page));
  }

  /** The options of the row changed; each sheet's own cut stays. */
  setOptions(options: CommonOptions): void {
    const { common } = this.settings;
    const same = sameSplitOptions(
      { ...common, sheetCutOffsetsMm: {}, sheetsKeptWhole: [] },
      { ...options, sheetCutOffsetsMm: {}, sheetsKeptWhole: [] },
    );
    if (same) return;
    this.changeSettings({ ...this.settings, common: options });
  }

  /** The user moved sheet `sheet`'s line of the shown file to `offsetMm`, or back to the common cut (null). */
  moveCut(sheet: number, offsetMm: number | null): void {
    this.stack?.shown.moveCut(sheet, offsetMm);
  }

  /** The user keeps sheets `sheets` of the shown file whole (`on`), or cuts them again. */
  keepWhole(sheets: readonly number[], on: boolean): void {
    this.stack?.shown.keepWhole(sheets, on);
  }

  /** The panel is going away: work in hand ends quietly, and everything held is let go. */
  dispose(): void {
    this.clear();
  }

  private changeSettings(settings: CropSettings): void {
    this.settings = settings;
    this.stack?.settingsChanged();
    this.publish();
  }

  // Ends the stack's work and lets everything it holds go. Work the engine
  // has started for it may never end (the library cannot be interrupted,
  // and some files take it minutes), so then the engine is ended and starts
  // afresh, which takes the documents with it.
  private clear(): void {
    const stack = this.stack;
    if (stack === null) return;
    this.stack = null;
    this.answerCrop(false);
    if (this.uses.engine.busy) this.uses.engine.abandon();
    stack.dispose();
    this.publish();
  }

  private publish(): void {
    this.current = stateOf(this.stack, this.settings, this.question);
    for (const listener of [...this.listeners]) listener();
  }
}

function stateOf(
  stack: FileStack | null,
  settings: CropSettings,
  question: { sheets: readonly number[]; file: string | null } | null,
): WorkflowState {
  const entries = stack?.entries ?? [];
  const shown = stack?.shown ?? null;
  const cuts = shown?.cuts ?? NO_SHEET_CUTS;
  const options = splitOptionsOf(settings.common, cuts, settings.findCuts);
  const noGap = settings.findCuts
    ? Object.entries(cuts.found).flatMap(([sheet, found]) => (found === null && cuts.moved[Number(sheet)] === undefined ? [Number(sheet)] : []))
    : [];
  const canCrop = entries.some((entry) => entry.hasSheets);
  const cropping = entries.some((entry) => entry.progress === "cropping");
  const canDownload = !cropping && entries.some((entry) => entry.hasSplit || entry.progress === "saving" || entry.progress === "saved");
  const toSave = entries.some((entry) => (entry.hasSplit && entry.progress !== "saved") || entry.progress === "saving");
  const next =
    canDownload && (toSave || stack?.single) ? "download" : entries.some((entry) => entry.wantsCrop) ? "crop" : null;
  return {
    sheetPreviews: shown?.sheetPreviews ?? null,
    halfPreviews: shown?.halfPreviews ?? null,
    saving: stack?.isSaving ?? false,
    options,
    findCuts: settings.findCuts,
    removeHiddenContent: settings.removeHiddenContent,
    cuts,
    leaveOutBlankPages: settings.leaveOutBlankPages ?? false,
    blankHalves: settings.leaveOutBlankPages ? (shown?.madeSplit?.blanks.states ?? null) : null,
    halfAngles: shown?.madeSplit?.angles?.states ?? null,
    throughText: shown?.throughText ?? [],
    noGap: noGap.sort((a, b) => a - b),
    confirming: question && { sheets: question.sheets, file: question.file },
    stack: stack === null || stack.single ? null : { rows: entries.map((entry) => entry.row), shown: stack.shownIndex },
    shownName: shown?.file.name ?? null,
    canCrop,
    canDownload,
    next,
  };
}
